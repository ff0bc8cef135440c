#pragma once
// The zone plotter's texts by number. Every user-visible text is asked for
// through GetText: the resource text server's text when there is a server
// and it has one (its "\t" and "\n" pairs turned into TAB and line feed),
// else the program's own string table entry of the same number. Texts are
// Windows-1252 bytes.
//
// The own string table (OwnTexts.h) holds the English texts; it is compiled
// from the plotter's English file of the text database, so the two never
// drift apart.
#include <string>

#include "hexmire/OwnTexts.h"

namespace hexmire {

// The text of number id (empty when neither the server nor the own table
// has one).
std::string GetText(long id);

// Texts of commands hold up to three parts separated by TAB or line feed
// (status prompt, tool tip, menu text). This gives what follows the second
// separator: the menu text ("" when the text has fewer parts).
std::string MenuPart(const std::string& text);

}  // namespace hexmire
