#pragma once
// Fields of a line separated by one character (a comma, a tab).
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// The fields between separators, empty ones included: one field for a text
// without a separator (an empty text too), n + 1 for n separators.
std::vector<std::string> SplitFields(std::string_view text, char separator);

}  // namespace tqv::text
