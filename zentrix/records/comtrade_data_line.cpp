// Reading the values of ASCII data lines.
#include "zentrix/records/comtrade_data_line.h"

#include <climits>
#include <cstring>

namespace {

// The values of a line one after another.
struct ValuesSink {
  std::int32_t* values;
  void Put(int k, std::int32_t v) { values[k] = v; }
  void PutFourBits(int k, std::uint64_t w) { zx_com_fields::PutFourBits(w, values + k); }
};

}  // namespace

bool ZXcomNextDataLine(ZXcomLines& lines, int count, std::int32_t* values) {
  ValuesSink sink{values};
  return zx_com_lines::NextDataLine(lines, count, sink, values);
}

bool ZXcomParseDataLine(std::string_view line, int count, std::int32_t* values) {
  const char* const begin = line.data();
  const size_t size = line.size();
  size_t pos = 0;
  for (int skip = 0; skip < 2; ++skip) {
    const void* comma = size > pos ? std::memchr(begin + pos, ',', size - pos) : nullptr;
    if (comma == nullptr) return count == 0 && skip == 1;
    pos = static_cast<size_t>(static_cast<const char*>(comma) - begin) + 1;
  }
  for (int k = 0; k < count; ++k) {
    if (pos > size) return false;
    size_t p = pos;
    while (p < size && (begin[p] == ' ' || begin[p] == '\t')) ++p;
    bool negative = false;
    if (p < size && (begin[p] == '-' || begin[p] == '+')) negative = begin[p++] == '-';
    // Nine digits cannot pass the 32-bit range; past them the value stops
    // growing once it has.
    std::uint32_t small = 0;
    int digits = 0;
    unsigned d = 0;
    while (digits < 9 && p < size && (d = static_cast<unsigned>(begin[p] - '0')) <= 9) {
      small = small * 10 + d;
      ++p;
      ++digits;
    }
    long long v = small;
    if (digits == 9)
      while (p < size && (d = static_cast<unsigned>(begin[p] - '0')) <= 9) {
        if (v <= INT_MAX) v = v * 10 + d;
        ++p;
      }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    values[k] = static_cast<std::int32_t>(v);
    // The field ends at the next comma: most often right after the number.
    if (p < size && begin[p] == ',') {
      pos = p + 1;
    } else {
      const void* comma = p < size ? std::memchr(begin + p, ',', size - p) : nullptr;
      pos = comma == nullptr ? size + 1 : static_cast<size_t>(static_cast<const char*>(comma) - begin) + 1;
    }
  }
  return true;
}
