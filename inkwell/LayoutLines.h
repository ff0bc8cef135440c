#pragma once
// Lines of the page layout file as its readers see them: a line ends at LF,
// a CR before the LF is dropped, a NUL ends the useful content, and a line
// holds at most kMaxLayoutLine characters (the rest of a longer line is
// dropped). Also the field splitting of item lines (single blanks).
#include <string>
#include <string_view>
#include <vector>

namespace inkwell {

inline constexpr size_t kMaxLayoutLine = 99;

class LayoutLineReader {
 public:
  explicit LayoutLineReader(std::string bytes) : m_bytes(std::move(bytes)) {}
  // The next line into line; false (line unchanged) at the end of the file.
  bool Next(std::string& line);

 private:
  std::string m_bytes;
  size_t m_pos = 0;
};

// The first count - 1 fields of line separated by single blanks, and the
// rest of the line after the blank that ends field count - 1 as the last
// one; fields the line does not have are empty.
std::vector<std::string> SplitLayoutFields(std::string_view line, size_t count);

// A number field: at most its first 9 characters, read as a decimal integer
// from its leading digits (an optional sign first); 0 when there are none.
long long LayoutNumber(std::string_view field);

}  // namespace inkwell
