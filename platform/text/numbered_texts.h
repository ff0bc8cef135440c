#pragma once
// Files of numbered texts, the form in which the suite keeps its texts: one
// "number TAB text" line per text in UTF-8, "#" starting a comment line and
// empty lines skipped. The text server's database is built from such files,
// and a program that compiles its own texts in reads the same form. A text
// writes a line feed and a TAB as the two characters backslash-n and
// backslash-t; they stay so in the database and are expanded where a text
// is shown.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// The texts of a file by number (0 to 0x7FFFFFFF). A line without a number
// and a TAB, and a number given twice (the first text stays), are reported
// in errors ("line 4: ..."), when given, and otherwise skipped.
std::map<long, std::string> ParseNumberedTexts(std::string_view content, std::vector<std::string>* errors);

// Turns the two-character sequences backslash-n and backslash-t into a line
// feed and a TAB; any other backslash stays.
std::u16string ExpandTextEscapes(std::u16string_view text);

}  // namespace tqv::text
