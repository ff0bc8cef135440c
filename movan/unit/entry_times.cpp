/*
 * Turns a recording's times into fixed-width text and fills an entry's date, time, trigger, record
 * number and fault fields. The fields come from a native header or from a COMTRADE configuration
 * and its .hdr companion. MVEntry_TimesOfKey picks the source among the entries in a range by kind
 * priority, so one entry's data stands for the group. Date and time text are built with
 * AppendPadded, and MVEntry_Comparable strips them down to digits.
 */
#include "movan/unit/entry_times.h"

#include "movan/dolv/dolv.h"
#include "movan/header/header_file.h"
#include "movan/tree/choices.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoI;

// Replaces everything from the last dot, so "A.B.DAT" becomes "A.B.ZTH"; a name without a dot gets
// the extension appended.
std::string WithExtension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

// ",," in a line, or a revision year in its third field: day/month/year.
bool DayFirst(const std::string& firstLine) {
  // ",," anywhere in the first line is enough; otherwise a non-empty third field decides.
  if (firstLine.find(",,") != std::string::npos) return true;
  return !MVChoices_Field(firstLine, 2).empty();
}

std::string UpToBang(const std::string& text) { return text.substr(0, text.find('!')); }

void AppendPadded(std::string& out, int value, int width) {
  // The magnitude is taken in unsigned arithmetic, so the most negative int does not overflow. The
  // width counts the minus sign, so (-5, 3) gives "-05", and a number longer than the width is
  // never cut.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out += '-';
  for (int i = n + (value < 0 ? 1 : 0); i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

}  // namespace

std::string MVEntry_ZeroPadded(int value, int width) {
  std::string out;
  AppendPadded(out, value, width);
  return out;
}

std::string MVEntry_DateText(int year, int month, int day) {
  std::string out;
  AppendPadded(out, year, 2);
  AppendPadded(out, month, 2);
  AppendPadded(out, day, 2);
  return out;
}

// (7, 5, 3, 42) gives "07:05:03.042".
std::string MVEntry_TimeText(int hour, int minute, int second, int millisecond) {
  std::string out;
  AppendPadded(out, hour, 2);
  out += ':';
  AppendPadded(out, minute, 2);
  out += ':';
  AppendPadded(out, second, 2);
  out += '.';
  AppendPadded(out, millisecond, 3);
  return out;
}

// Only digits are kept. With fields of their usual widths, two results compare as strings in
// date-then-time order.
std::string MVEntry_Comparable(const std::string& date, const std::string& time) {
  std::string out;
  for (char c : date + time) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

bool MVEntry_FromNativeHeader(const std::string& headerName, MVEntry& entry) {
  MVHdrRecord* h = MVHdr_ReadHeaderFile(headerName);
  if (!h) return false;
  // The header's date array is read as day, month, year; the year is cut to two digits.
  entry.date = MVEntry_DateText(h->date[2] % 100, h->date[1], h->date[0]);
  entry.time = MVEntry_TimeText(h->hour, h->minute, h->second, h->millisecond);
  entry.trigger = h->trig;
  entry.recordNumber = h->recording;
  entry.faultDistance = h->faultLocDist;
  entry.faultLoop = h->faultLocLoop;
  // Every field is copied out before the header is freed.
  MVHdr_FreeHeader(h);
  return true;
}

// Tried in order over [begin, end): a kind 2 header, the .ZTH beside a kind 1 entry, a kind 9
// configuration, the .CFG beside a kind 11 entry, then kind 3's own fields, then the first entry
// of kind 5 or above other than 9 and 11. A failed read falls through to the next source. With no
// match, a default entry is returned.
MVEntry MVEntry_TimesOfKey(const std::vector<MVEntry>& list, size_t begin, size_t end) {
  MVEntry out;
  auto find = [&](short kind) -> const MVEntry* {
    for (size_t i = begin; i < end; ++i) {
      if (list[i].kind == kind) return &list[i];
    }
    return nullptr;
  };
  if (const MVEntry* e = find(2); e && MVEntry_FromNativeHeader(e->fileName, out)) return out;
  if (const MVEntry* e = find(1); e && MVEntry_FromNativeHeader(WithExtension(e->fileName, ".ZTH"), out)) return out;
  if (const MVEntry* e = find(9); e && MVUnit_ReadComtradeTimes(e->fileName, out)) return out;
  if (const MVEntry* e = find(11); e && MVUnit_ReadComtradeTimes(WithExtension(e->fileName, ".CFG"), out))
    return out;
  if (const MVEntry* e = find(3)) {
    out.date = e->date;
    out.time = e->time;
    out.trigger = e->trigger;
    out.recordNumber = e->recordNumber;
    return out;
  }
  for (size_t i = begin; i < end; ++i) {
    const MVEntry& e = list[i];
    if (e.kind < 5 || e.kind == 9 || e.kind == 11) continue;
    out.date = e.date;
    out.time = e.time;
    out.trigger = e.trigger;
    out.recordNumber = e.recordNumber;
    return out;
  }
  return out;
}

bool MVUnit_ReadComtradeTimes(const std::string& cfgName, MVEntry& entry) {
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(cfgName, lines) || lines.size() < 2) return false;
  const bool dayFirst = DayFirst(lines[0].text);
  const size_t at = static_cast<size_t>(AtoI(MVChoices_Field(lines[1].text, 0))) + 7;
  if (at < 1 || at > lines.size()) return false;
  const std::string stamp = lines[at - 1].text;
  const std::string date = MVChoices_Field(stamp, 0);
  const std::string time = MVChoices_Field(stamp, 1);
  int d[3] = {0, 0, 0};
  size_t start = 0;
  // At most three '/' parts are read; missing parts stay 0.
  for (int i = 0; i < 3; ++i) {
    size_t slash = date.find('/', start);
    d[i] = AtoI(date.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const int day = dayFirst ? d[0] : d[1];
  const int month = dayFirst ? d[1] : d[0];
  entry.date = MVEntry_DateText(d[2] % 100, month, day);
  // Fixed positions are assumed: hour at 0-1, minute at 3-4, second at 6-7, fraction from 9. A
  // fraction of "7" pads to 700 ms, and "123456" is cut to 123.
  int hour = AtoI(time.substr(0, 2 < time.size() ? 2 : time.size()));
  int minute = time.size() > 4 ? AtoI(time.substr(3, 2)) : 0;
  int second = time.size() > 7 ? AtoI(time.substr(6, 2)) : 0;
  std::string fraction = time.size() > 9 ? time.substr(9) : "";
  fraction = (fraction + "000").substr(0, 3);
  entry.time = MVEntry_TimeText(hour, minute, second, AtoI(fraction));
  std::vector<MVListLine> hdr;
  const size_t dot = cfgName.rfind('.');
  const std::string hdrName = (dot == std::string::npos ? cfgName : cfgName.substr(0, dot)) + ".hdr";
  // The .hdr is used only when its first line contains "Time="; its keys must start a line, and
  // each value ends at a '!'. Without it the fields from earlier reads stay.
  if (MVFile_ReadLines(hdrName, hdr) && !hdr.empty() && hdr[0].text.find("Time=") != std::string::npos) {
    for (const MVListLine& l : hdr) {
      const std::string& t = l.text;
      if (t.rfind("Trig=", 0) == 0) entry.trigger = UpToBang(t.substr(5));
      else if (t.rfind("Recording=", 0) == 0) entry.recordNumber = AtoI(UpToBang(t.substr(10)));
      else if (t.rfind("FaultLocLoop=", 0) == 0) entry.faultLoop = UpToBang(t.substr(13));
      else if (t.rfind("FaultLocDist=", 0) == 0) entry.faultDistance = UpToBang(t.substr(13));
    }
  }
  return true;
}
