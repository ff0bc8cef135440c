#pragma once
// The upload program's message catalog: numbered texts in a file of the
// home folder ("MESSAGE." + language code, "MESSAGE.044" when that cannot
// be opened). A message line begins with its number as three digits and a
// blank ("012 " for 12); a "!" line is a comment; a line beginning "999"
// ends the search and is the text of every number not found before it.
// Nine looked-up texts are cached with their use counts.
#include <optional>
#include <string>

// Opens folder + "\MESSAGE." + language (then "044"); 1 when a file is open.
int MVMsg_OpenCatalog(const std::string& language, const std::string& folder);
// The text of a number (at most 159 characters, without its line end);
// nothing when no catalog is open or it cannot be read from the start.
std::optional<std::string> MVMsg_Text(int number);
void MVMsg_CloseCatalog();
