#pragma once
// CExtractor: splits the delimited texts the module hands over (information
// streams, lists) into an ordered list of texts. Text and delimiter are
// taken in the 8-bit Windows code page; a part is everything up to the next
// occurrence of the whole delimiter. An empty text gives no part, a text that
// ends with the delimiter no empty last part, two delimiters in a row an
// empty part between them. Letter case counts everywhere.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"

namespace qmt {

class CExtractor {
 public:
  virtual ~CExtractor() = default;

  // Empties the list and splits text; an empty delimiter means a line feed.
  void Extract(std::u16string_view text, std::u16string_view delimiter = u"\n");
  int GetCount() const { return static_cast<int>(m_parts.size()); }
  // A new copy of the part at index; an empty text when index is not below the count.
  tqv::com::Bstr GetAt(int index) const;
  // The part as a plain text (empty past the end).
  std::u16string At(int index) const;
  // Index of the first part exactly equal to text, -1 when none.
  int Find(std::u16string_view text) const;

 private:
  std::vector<std::u16string> m_parts;
};

// The parts of text split at delimiter, as CExtractor::Extract makes them.
std::vector<std::u16string> SplitList(std::u16string_view text, std::u16string_view delimiter = u"\n");

}  // namespace qmt
