#pragma once
// The zone plotter's own string table: its English text file of the text
// database, compiled in by the build (own_strings.cpp), with the "\t" and
// "\n" pairs turned into TAB and line feed. Texts are Windows-1252 bytes.
// It answers where the text server has no text, and captions the message
// boxes.
#include <string>

namespace hexmire {

// The program's own string table entry (empty when there is none).
std::string OwnText(long id);

}  // namespace hexmire
