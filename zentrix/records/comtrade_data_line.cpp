// Reading the values of ASCII data lines.
#include "zentrix/records/comtrade_data_line.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "zentrix/records/comtrade_number.h"

namespace {

// The values of a line one after another.
struct ValuesSink {
  std::int32_t* values;
  int Plain() const { return 0; }
  void PutPlain(int k, std::int32_t v) { values[k] = v; }
  void Put(int k, std::int32_t v) { values[k] = v; }
  void PutFourBits(int k, std::uint64_t w) { zx_com_fields::PutFourBits(w, values + k); }
};

}  // namespace

bool ZXcomNextDataLine(ZXcomLines& lines, int count, std::int32_t* values, ZXcomLineFault* fault) {
  ValuesSink sink{values};
  return zx_com_lines::NextDataLine(lines, count, sink, values, fault);
}

bool ZXcomParseDataLine(std::string_view line, int count, std::int32_t* values, ZXcomLineFault* fault) {
  const auto fail = [fault](ZXcomLineFault why) {
    if (fault) *fault = why;
    return false;
  };
  const char* const begin = line.data();
  const size_t size = line.size();
  size_t pos = 0;
  for (int skip = 0; skip < 2; ++skip) {
    const void* comma = size > pos ? std::memchr(begin + pos, ',', size - pos) : nullptr;
    if (comma == nullptr) return count == 0 && skip == 1 ? true : fail(ZXcomLineFault::shortLine);
    pos = static_cast<size_t>(static_cast<const char*>(comma) - begin) + 1;
  }
  for (int k = 0; k < count; ++k) {
    if (pos > size) return fail(ZXcomLineFault::shortLine);
    // The field runs to the next comma or the line's end.
    const void* comma = std::memchr(begin + pos, ',', size - pos);
    const size_t end = comma == nullptr ? size : static_cast<size_t>(static_cast<const char*>(comma) - begin);
    const std::string_view field = line.substr(pos, end - pos);
    std::int64_t v = 0;
    if (!ZXcomWholeField(field, v)) {
      // A value left out (the 1999 form's empty field) reads 0.
      if (!ZXcomBlankField(field)) return fail(ZXcomLineFault::notNumber);
      v = 0;
    }
    values[k] = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    pos = end + 1;
  }
  return true;
}
