// COMTRADE configuration parser of the evaluator.
#include "zentrix/records/comtrade_cfg.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/text/codepage.h"
#include "platform/text/textfile.h"
#include "zentrix/records/comtrade_number.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_str.h"

namespace {

// Matches a literal character of a scan pattern, blanks before it allowed
// when the pattern has a blank there.
bool ScanChar(std::string_view s, size_t& pos, char c) {
  size_t p = pos;
  while (p < s.size() && ZXcomIsBlank(s[p])) ++p;
  if (p >= s.size() || s[p] != c) return false;
  pos = p + 1;
  return true;
}

std::string Cut(std::string_view s, size_t size) { return ZXstrCutText(s, size - 1); }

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
    if (!ZXcomScanWhole(line, pos, n[i])) break;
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

// A rate line "%d, %ld": rate and last sample number, each a number field
// (what follows the second field is not read). A rate written as a real
// with a zero fraction ("1200.000000", the 1999 form's type) is taken as
// the whole number; any other fraction is not read.
enum class RateLine { ok, formatError, notNumber, unsupported };
RateLine ParseRate(std::string_view line, std::int64_t& rate, std::int64_t& last) {
  const auto fields = ZXcomFields(line);
  if (fields.size() < 2) return RateLine::formatError;
  double r = 0;
  if (!ZXcomRealField(fields[0], r) || !ZXcomWholeField(fields[1], last)) return RateLine::notNumber;
  if (r != std::floor(r)) return RateLine::unsupported;  // non-integral rate
  rate = std::fabs(r) < 1e15 ? static_cast<std::int64_t>(r) : -1;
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
  // A byte-order mark that an editor put first is no part of the station.
  ZXcomLines lines(tqv::text::WithoutByteOrderMark(text));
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
        if (!year.empty() && ZXcomScanWhole(year, p, y) && p == year.size() && y == 2013) return ZX_ERR_UNSUPPORTED;
      }
    }
  } else {
    out.formatError = true;
  }

  // Line 2: total, analogue count with "A", digital count with "D" (each
  // count read up to its first character that is no digit; the total is
  // not read).
  if (lines.Next(line)) {
    size_t c1 = line.find(',');
    size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string_view::npos) {
      out.formatError = true;
    } else {
      std::int64_t a = 0, d = 0;
      size_t p = c1 + 1;
      if (!ZXcomScanWhole(line, p, a)) return ZX_ERR_FORMAT;
      p = c2 + 1;
      if (!ZXcomScanWhole(line, p, d)) return ZX_ERR_FORMAT;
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
    double a = 0;
    if (!ZXcomRealField(f[5], a) || !ZXcomRealField(f[6], def.dcOffset)) return ZX_ERR_FORMAT;
    def.scale = static_cast<float>(a);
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
    double frequency = 0;
    if (!ZXcomRealField(line, frequency)) return ZX_ERR_FORMAT;
    out.hasFrequency = true;
    out.frequency = static_cast<float>(frequency);
    std::int64_t nrates = 0;
    if (!lines.Next(line)) {
      out.formatError = true;
    } else if (!ZXcomWholeField(line, nrates)) {
      return ZX_ERR_FORMAT;
    } else {
      if (nrates < 0 || nrates > ZX_MAX_SEGMENTS) return ZX_ERR_FORMAT;
      if (nrates == 0) return ZX_ERR_UNSUPPORTED;  // time stamps only, no rate
      std::int64_t previous = 0;
      for (std::int64_t k = 0; k < nrates; ++k) {
        std::int64_t rate = 0, last = 0;
        RateLine r = lines.Next(line) ? ParseRate(line, rate, last) : RateLine::formatError;
        if (r == RateLine::unsupported) return ZX_ERR_UNSUPPORTED;
        if (r == RateLine::notNumber) return ZX_ERR_FORMAT;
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
