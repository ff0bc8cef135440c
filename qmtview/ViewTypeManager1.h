#pragma once
// Takes apart the entry a list line of view type "1" shows: a text of the
// form "A;B C D" (its first TAB field) gives entry 0 "A;B" (up to the first
// space after the ";"), entry 1 "C" (the next word, or its first 12
// characters when no space follows it) and entry 2 "On" or "Off" when the
// rest names one, else "". Without ";" all three are empty. A ";" with no
// space after it fails with error 5 (ControlFailure).
#include <string>

namespace qmtview {

class ViewTypeManager1 {
 public:
  void Separate(const std::string& text);
  // Entry 0, 1 or 2; "" for any other index.
  std::string Entry(long index) const;

 private:
  std::string entries_[3];
};

}  // namespace qmtview
