/*
 * Splits page layout bytes into lines and lines into blank-separated fields, and reads number
 * fields. LayoutLineReader walks its own copy of the bytes from m_pos, so each Next call yields
 * the following line.
 */
#include "inkwell/LayoutLines.h"

namespace inkwell {

bool LayoutLineReader::Next(std::string& line) {
  if (m_pos >= m_bytes.size()) return false;
  size_t end = m_bytes.find('\n', m_pos);
  const size_t next = end == std::string::npos ? m_bytes.size() : end + 1;
  if (end == std::string::npos) end = m_bytes.size();
  std::string_view raw(m_bytes.data() + m_pos, end - m_pos);
  m_pos = next;
  // The CR is dropped before the NUL cut and the length limit, so "ab\0c\r" gives "ab".
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  size_t nul = raw.find('\0');
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  if (raw.size() > kMaxLayoutLine) raw = raw.substr(0, kMaxLayoutLine);
  line.assign(raw);
  return true;
}

std::vector<std::string> SplitLayoutFields(std::string_view line, size_t count) {
  std::vector<std::string> fields(count);
  size_t start = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    // For example, "10 20 30" with count 5 gives "10", "20", "30", "", "": the loop returns when
    // no blank is left.
    if (start > line.size()) return fields;
    size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) {
      fields[i] = std::string(line.substr(start));
      return fields;
    }
    fields[i] = std::string(line.substr(start, blank - start));
    start = blank + 1;
  }
  // The last field keeps any further blanks: "1 2 3 4 a b.bmp" with count 5 gives "a b.bmp".
  if (count > 0 && start <= line.size()) fields[count - 1] = std::string(line.substr(start));
  return fields;
}

long long LayoutNumber(std::string_view field) {
  // At most nine digits are read, so the value cannot overflow. "1234567890" gives 123456789, and
  // "-12abc" gives -12.
  field = field.substr(0, 9);
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  long long v = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) v = v * 10 + (field[i] - '0');
  return negative ? -v : v;
}

}  // namespace inkwell
