/*
 * Splits the first tab field of a view-type-1 line into three entries held until the next call.
 * Entry returns them by index.
 */
#include "qmtview/ViewTypeManager1.h"

#include "qmtview/ControlError.h"

namespace qmtview {
namespace {

std::string TrimSpaces(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

void ViewTypeManager1::Separate(const std::string& text) {
  const std::string first = text.substr(0, text.find('\t'));
  const size_t semicolon = first.find(';');
  if (semicolon == std::string::npos) {
    for (auto& e : entries_) e.clear();
    return;
  }
  // The first entry runs up to this space. For "A;B C D" the space sits at 3, entry 0 is "A;B",
  // and rest is "C D".
  const size_t space = first.find(' ', semicolon);
  if (space == std::string::npos) Raise(kErrInvalidCall);
  entries_[0] = TrimSpaces(first.substr(0, space + 1));
  const std::string rest = TrimSpaces(first.substr(space));
  const size_t word = rest.find(' ');
  // Without a space the word is the first 12 characters.
  const size_t q = word == std::string::npos ? 12 : word;
  entries_[1] = rest.substr(0, q);
  const std::string after = q < rest.size() ? rest.substr(q + 1) : std::string();
  // "On" is tested first and may appear anywhere after the word, so a rest holding both gives
  // "On".
  if (after.find("On") != std::string::npos) {
    entries_[2] = "On";
  } else if (after.find("Off") != std::string::npos) {
    entries_[2] = "Off";
  } else {
    entries_[2].clear();
  }
}

std::string ViewTypeManager1::Entry(long index) const {
  return index >= 0 && index <= 2 ? entries_[index] : std::string();
}

}  // namespace qmtview
