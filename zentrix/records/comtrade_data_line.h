#pragma once
// The usual ASCII data line read in one pass: its values handed to a sink
// as they are found, so that readers keep them in the form they need
// (the values of a line one after another, or the columns of a tile).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_fields.h"

// Why a data line gave no values: it holds fewer fields than values asked
// for (or there is none), or a value field that is not a number (the file
// has a format error).
enum class ZXcomLineFault { none, shortLine, notNumber };

// The sample values of one ASCII data line: the sample number and time
// stamp are skipped, then `count` values are read, each a whole number
// field (ZXcomWholeField, held at the 32-bit limits; a field of blanks or
// none at all is 0). false when the line holds fewer values or a value that
// is not a number; fault (when given) then says which.
bool ZXcomParseDataLine(std::string_view line, int count, std::int32_t* values, ZXcomLineFault* fault = nullptr);

// The next data line of lines read into values: what Next and
// ZXcomParseDataLine give, in one pass over the usual lines (numbers
// between single commas, the line end right after the last value); any
// other line is read by those two. false when there is no line, it holds
// fewer values or a value that is not a number (fault says which).
bool ZXcomNextDataLine(ZXcomLines& lines, int count, std::int32_t* values, ZXcomLineFault* fault = nullptr);

namespace zx_com_lines {

// A sink takes value k of a line (Put) and, where it wants them together,
// four one-digit fields 0 or 1 at once (PutFourBits, the eight bytes
// "d,d,d,d," or "d,d,d,d" and the line's end). Its first Plain() values
// (a tile's analogue channels, seldom runs of 0 and 1) are read as numbers
// without looking for such runs first, and given to PutPlain.

// One value of the usual form at t[p] (blanks and a sign before one to nine
// digits) into v, p left after its digits; false for any other field.
template <bool FeedAtEnd>
inline bool ReadUsualNumber(const char* t, size_t size, size_t& p, std::int32_t& v) {
  const auto in = [size](size_t q) { return FeedAtEnd || q < size; };
  bool negative = false;
  // Blanks and signs lie below the digits: one look where there are none.
  if (in(p) && static_cast<unsigned char>(t[p]) < '0') {
    while (in(p) && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (in(p) && (t[p] == '-' || t[p] == '+')) negative = t[p++] == '-';
  }
  // More than nine digits is no usual value; the sum may wrap then.
  const size_t digitsFrom = p;
  std::uint32_t u = 0;
  unsigned d = 0;
  while (in(p) && (d = static_cast<unsigned>(t[p] - '0')) <= 9) {
    u = u * 10 + d;
    ++p;
  }
  if (p == digitsFrom || p - digitsFrom > 9) return false;
  v = negative ? -static_cast<std::int32_t>(u) : static_cast<std::int32_t>(u);
  return true;
}

// The values of the usual data line at t[pos]: two fields skipped, then
// count numbers of one to nine digits (blanks and a sign before them),
// each after one comma. pos is left after the last value; false for any
// other line (an empty field or a lone sign too: the general reading tells
// a value left out from one that is not a number). FeedAtEnd: the text's
// last byte is a line feed.
template <bool FeedAtEnd, class Sink>
bool ReadUsualValues(const char* t, size_t size, size_t& pos, int count, Sink& sink) {
  const auto in = [size](size_t p) { return FeedAtEnd || p < size; };
  size_t p = pos;
  if (count <= 0 || p >= size) return false;
  for (int skip = 0; skip < 2; ++skip) {
    // Mostly digits only: one look at each.
    while (in(p) && static_cast<unsigned>(t[p] - '0') <= 9) ++p;
    while (in(p) && t[p] != ',' && t[p] != '\n') ++p;
    if (!in(p) || t[p] != ',') return false;
    ++p;
  }
  const int plain = std::min(count, sink.Plain());
  int k = 0;
  for (; k < plain; ++k) {
    std::int32_t v = 0;
    if (!ReadUsualNumber<FeedAtEnd>(t, size, p, v)) return false;
    sink.PutPlain(k, v);
    if (k + 1 < count) {
      if (!in(p) || t[p] != ',') return false;
      ++p;
    }
  }
  for (; k < count; ++k) {
    // Four fields of one digit 0 or 1 at once (what digital channels
    // mostly hold), with the comma to the next value or the line's end;
    // looked for only where a field of one character begins.
    while (k + 4 <= count && p + 8 <= size && t[p + 1] == ',') {
      const std::uint64_t w = zx_com_fields::Load8(t + p);
      if (k + 4 < count ? !zx_com_fields::FourBits(w) : !zx_com_fields::LastFourBits(w)) break;
      sink.PutFourBits(k, w);
      k += 4;
      p += 8;
      if (k == count) {
        pos = p - 1;
        return true;
      }
    }
    std::int32_t v = 0;
    if (!ReadUsualNumber<FeedAtEnd>(t, size, p, v)) return false;
    sink.Put(k, v);
    if (k + 1 < count) {
      if (!in(p) || t[p] != ',') return false;
      ++p;
    }
  }
  pos = p;
  return true;
}

// Reads the next line of lines into the sink when it is a usual data line
// (numbers between single commas, the line's end right after the last
// value, no longer than a line may be) and moves past it; false, with
// lines where they were, for any other line (the sink may have been given
// some of its values).
template <class Sink>
bool NextUsualLine(ZXcomLines& lines, int count, Sink& sink) {
  const std::string_view text = lines.text();
  const char* const t = text.data();
  const size_t size = text.size();
  const size_t start = lines.position();
  size_t p = start;
  // A text that ends with a line feed needs no check of its end in the
  // scans of a line: each of them stops at a feed.
  const bool usual = size > 0 && t[size - 1] == '\n' ? ReadUsualValues<true>(t, size, p, count, sink)
                                                      : ReadUsualValues<false>(t, size, p, count, sink);
  if (!usual) return false;
  // The line ends here: text end, line feed, or carriage return and feed.
  size_t end = p;
  if (end < size && t[end] == '\r') ++end;
  if (end < size && t[end] != '\n') return false;
  if (end == size && end > p) return false;  // a lone carriage return at the text's end
  if (end - start > lines.longest()) return false;
  lines.MoveTo(end < size ? end + 1 : size);
  return start < size;
}

// What ZXcomNextDataLine reads, into the sink: the general way goes
// through values (room for count values) first.
template <class Sink>
bool NextDataLine(ZXcomLines& lines, int count, Sink& sink, std::int32_t* values, ZXcomLineFault* fault = nullptr) {
  if (NextUsualLine(lines, count, sink)) return true;
  std::string_view line;
  if (!lines.Next(line)) {
    if (fault) *fault = ZXcomLineFault::shortLine;
    return false;
  }
  if (!ZXcomParseDataLine(line, count, values, fault)) return false;
  for (int k = 0; k < count; ++k) sink.Put(k, values[k]);
  return true;
}

}  // namespace zx_com_lines
