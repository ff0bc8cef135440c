// COMTRADE configuration parser of the evaluator.
#include "zentrix/records/comtrade_cfg.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_str.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// sscanf-style integer: blanks, an optional sign, digits. Values beyond
// +-10^15 are held there (the callers refuse them as out of range).
bool ScanInt(std::string_view s, size_t& pos, std::int64_t& out) {
  size_t p = pos;
  while (p < s.size() && IsBlank(s[p])) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  size_t digits = p;
  std::int64_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    if (v < 1000000000000000LL) v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p == digits) return false;
  out = negative ? -v : v;
  pos = p;
  return true;
}

// Matches a literal character of a scan pattern, blanks before it allowed
// when the pattern has a blank there.
bool ScanChar(std::string_view s, size_t& pos, char c) {
  size_t p = pos;
  while (p < s.size() && IsBlank(s[p])) ++p;
  if (p >= s.size() || s[p] != c) return false;
  pos = p + 1;
  return true;
}

std::string Cut(std::string_view s, size_t size) {
  return std::string(s.substr(0, size - 1));
}

// Revision flag of line 1: 2 when the line split at runs of commas has a
// third piece (the line end after a trailing comma is one) or holds ",,".
int RevisionOf(std::string_view line) {
  if (line.find(",,") != std::string_view::npos) return 2;
  std::string withEnd(line);
  withEnd += '\n';
  int pieces = 0;
  bool inPiece = false;
  for (char c : withEnd) {
    if (c == ',') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++pieces;
    }
  }
  return pieces >= 3 ? 2 : 1;
}

// A date line "%d / %d / %d , %d : %d : %d . %ld" (the fraction in
// microseconds). 1 when the line cannot be a time.
int ParseDate(std::string_view line, int revision, ZXcomDate& out) {
  std::int64_t n[7] = {};
  const char seps[6] = {'/', '/', ',', ':', ':', '.'};
  size_t pos = 0;
  int got = 0;
  for (int i = 0; i < 7; ++i) {
    if (i > 0 && !ScanChar(line, pos, seps[i - 1])) break;
    if (!ScanInt(line, pos, n[i])) break;
    got = i + 1;
  }
  if (got < 6) return ZX_ERR_VALUE;
  std::int64_t first = revision == 2 ? n[1] : n[0];   // month
  std::int64_t second = revision == 2 ? n[0] : n[1];  // day
  std::int64_t micro = got == 7 ? n[6] : 0;
  if (first < 1 || first > 12 || second < 1 || second > 31 || n[2] < 0 || n[2] > 9999 || n[3] < 0 || n[3] > 23 ||
      n[4] < 0 || n[4] > 59 || n[5] < 0 || n[5] > 59 || micro < 0 || micro > 999999)
    return ZX_ERR_VALUE;
  out.month = static_cast<int>(first);
  out.day = static_cast<int>(second);
  out.year = static_cast<int>(n[2]);
  out.hour = static_cast<int>(n[3]);
  out.minute = static_cast<int>(n[4]);
  out.second = static_cast<int>(n[5]);
  out.ms = static_cast<int>(micro / 1000);
  return 0;
}

// A rate line "%d, %ld": rate and last sample number. A rate written with a
// zero fraction ("1200.000000") is taken as the whole number.
enum class RateLine { ok, formatError, bad, unsupported };
RateLine ParseRate(std::string_view line, std::int64_t& rate, std::int64_t& last) {
  size_t pos = 0;
  if (!ScanInt(line, pos, rate)) return RateLine::formatError;
  if (pos < line.size() && line[pos] == '.') {
    ++pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
      if (line[pos] != '0') return RateLine::unsupported;  // non-integral rate
      ++pos;
    }
  }
  if (!ScanChar(line, pos, ',')) return RateLine::formatError;
  if (!ScanInt(line, pos, last)) return RateLine::formatError;
  return RateLine::ok;
}

}  // namespace

bool ZXcomLines::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  size_t stop = end == std::string_view::npos ? text_.size() : end;
  if (stop - pos_ > max_ - 1) {
    line = text_.substr(pos_, max_ - 1);
    pos_ += max_ - 1;
    return true;
  }
  line = text_.substr(pos_, stop - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  return true;
}

std::vector<std::string_view> ZXcomFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

int ZXcomRevision() { return ZXstore().comtradeRevision; }

int ZXcomParseConfig(std::string_view text, ZXcomConfig& out) {
  out = ZXcomConfig{};
  ZXcomLines lines(text);
  std::string_view line;

  // Line 1: station name, recording device and, in the 1999 form, the year.
  if (lines.Next(line)) {
    out.revision = RevisionOf(line);
    ZXstore().comtradeRevision = out.revision;
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      out.formatError = true;
    } else {
      out.hasStation = true;
      out.station = std::string(line.substr(0, comma));
      // Any third field is read as the 1999 form; only the 2013 revision,
      // whose files this reader does not take, is refused.
      auto fields = ZXcomFields(line);
      if (fields.size() >= 3) {
        std::string_view year = ZXstrTrim(fields[2]);
        size_t p = 0;
        std::int64_t y = 0;
        if (!year.empty() && ScanInt(year, p, y) && p == year.size() && y == 2013) return ZX_ERR_UNSUPPORTED;
      }
    }
  } else {
    out.formatError = true;
  }

  // Line 2: total, analogue count with "A", digital count with "D".
  if (lines.Next(line)) {
    size_t c1 = line.find(',');
    size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string_view::npos) {
      out.formatError = true;
    } else {
      std::int64_t a = 0, d = 0;
      size_t p = c1 + 1;
      if (!ScanInt(line, p, a)) a = 0;
      p = c2 + 1;
      if (!ScanInt(line, p, d)) d = 0;
      if (a < 0 || d < 0) return ZX_ERR_FORMAT;
      if (a > ZX_COM_MAX_ANALOGUE || d > ZX_COM_MAX_DIGITAL) return ZX_ERR_CHANNELS;
      out.anaCount = static_cast<int>(a);
      out.digCount = static_cast<int>(d);
    }
  } else {
    out.formatError = true;
  }

  // Analogue channel lines: index, identifier, phase, component, unit, a, b, skew ...
  for (int i = 0; i < out.anaCount; ++i) {
    if (!lines.Next(line)) return ZX_ERR_VALUE;
    auto f = ZXcomFields(line);
    if (f.size() < 8) return ZX_ERR_VALUE;
    ZXcomAnaDef def;
    def.name = Cut(f[1], ZX_COM_NAME_SIZE);
    def.unit = Cut(f[4], ZX_COM_NAME_SIZE);
    def.scale = static_cast<float>(tqv::text::AtoF(f[5]));
    def.dcOffset = tqv::text::AtoF(f[6]);
    out.analogue.push_back(std::move(def));
  }
  // Digital channel lines: index, identifier, further fields.
  for (int i = 0; i < out.digCount; ++i) {
    if (!lines.Next(line)) return ZX_ERR_VALUE;
    auto f = ZXcomFields(line);
    if (f.size() < 3) return ZX_ERR_VALUE;
    out.digital.push_back(Cut(f[1], ZX_COM_NAME_SIZE));
  }

  // Line frequency, number of rates, rate lines.
  if (!lines.Next(line)) {
    out.formatError = true;
  } else {
    out.hasFrequency = true;
    out.frequency = static_cast<float>(tqv::text::AtoF(line));
    std::int64_t nrates = 0;
    size_t p = 0;
    if (!lines.Next(line) || !ScanInt(line, p, nrates)) {
      out.formatError = true;
    } else {
      if (nrates < 0 || nrates > ZX_MAX_SEGMENTS) return ZX_ERR_FORMAT;
      if (nrates == 0) return ZX_ERR_UNSUPPORTED;  // time stamps only, no rate
      std::int64_t previous = 0;
      for (std::int64_t k = 0; k < nrates; ++k) {
        std::int64_t rate = 0, last = 0;
        RateLine r = lines.Next(line) ? ParseRate(line, rate, last) : RateLine::formatError;
        if (r == RateLine::unsupported) return ZX_ERR_UNSUPPORTED;
        if (r == RateLine::formatError) {
          out.formatError = true;
          break;
        }
        if (rate <= 0 || rate > 65535 || last < previous || last - previous > INT_MAX / 2) return ZX_ERR_FORMAT;
        ZXsegment seg;
        seg.rate = static_cast<int>(rate);
        seg.count = static_cast<int>(last - previous);
        seg.flag = 1;
        out.segments.push_back(seg);
        previous = last;
      }
      if (previous > INT_MAX / 2) return ZX_ERR_FORMAT;
    }
  }

  // First sample time and trigger time.
  if (!lines.Next(line) || ParseDate(line, out.revision, out.start) != 0) return ZX_ERR_VALUE;
  if (!lines.Next(line) || ParseDate(line, out.revision, out.trigger) != 0) return ZX_ERR_VALUE;

  // Data file type.
  if (!lines.Next(line)) return ZX_ERR_VALUE;
  std::string type = tqv::text::UpperAnsi(line);
  if (type.find("BINARY32") != std::string::npos || type.find("FLOAT32") != std::string::npos) return ZX_ERR_UNSUPPORTED;
  out.binary = type.find("BINARY") != std::string::npos;
  return 0;
}
