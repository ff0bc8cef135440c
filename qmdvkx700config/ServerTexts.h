#pragma once
// Texts of the resource text server by number, with every backslash-n pair
// turned into a line feed.
#include <string>

struct IDispatch;

namespace qmd {

// False when there is no server or it cannot give the text.
bool ServerText(IDispatch* server, long number, std::string& text);

}  // namespace qmd
