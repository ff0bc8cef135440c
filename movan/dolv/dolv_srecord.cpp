/*
 * Checks single S-record lines from a recorder, assembles the dump text from them and smooths that
 * text afterwards. MVDolvDump::Take is fed one received line per call and returns an Answer.
 * Between calls it keeps the last address, the line count, the bad and repeat counters and a
 * sticky overrun flag. MVDolv_Interpolate then reads the finished text up to its first non-data
 * line and inserts averaged lines inside S2 sections.
 */
#include "movan/dolv/dolv_srecord.h"

#include <cstdio>

#include "platform/text/hex_digits.h"

namespace {

using tqv::text::HexDigitValue;

// The byte of two hex digits at `at`; -1 when they are none.
int Byte(const std::string& text, size_t at) {
  if (at + 1 >= text.size()) return -1;
  const int high = HexDigitValue(text[at]);
  const int low = HexDigitValue(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

constexpr int kDataCount = 0x19;  // address 2, data 22, checksum 1
// Hence a data line is exactly 54 characters long.
constexpr size_t kDataLine = 4 + 2 * kDataCount;

// A data line's 16-bit group n (0 to 10) as a number.
unsigned Group(const std::string& line, int n) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<unsigned>(HexDigitValue(line[8 + 4 * n + i]));
  return value;
}

bool IsDataLine(const std::string& line) {
  if (line.size() != kDataLine || line[0] != 'S') return false;
  for (size_t i = 1; i < line.size(); ++i)
    if (HexDigitValue(line[i]) < 0) return false;
  return true;
}

std::string Averaged(const std::string& before, const std::string& after) {
  std::string line = "S1190000";
  char group[8];
  for (int n = 0; n < 10; ++n) {
    // Each value is halved before adding, so the sum fits 16 bits and odd values lose their half:
    // 0x0003 and 0x0005 give 0x0003.
    const unsigned value = (Group(before, n) / 2 + Group(after, n) / 2) & 0xFFFF;
    std::snprintf(group, sizeof group, "%04X", value);
    line += group;
  }
  std::snprintf(group, sizeof group, "%04X", Group(after, 10));
  return line + group + "CC";
}

}  // namespace

std::optional<MVSRecord> MVDolv_ParseSRecord(const std::string& line) {
  if (line.size() < 4 || line[0] != 'S' || HexDigitValue(line[1]) < 0) return std::nullopt;
  MVSRecord r;
  r.type = HexDigitValue(line[1]);
  r.count = Byte(line, 2);
  if (r.count != kDataCount && r.count != 3) return std::nullopt;
  if (line.size() < 4 + 2 * static_cast<size_t>(r.count)) return std::nullopt;
  unsigned sum = static_cast<unsigned>(r.count);
  std::vector<int> bytes;
  for (int i = 0; i < r.count; ++i) {
    const int b = Byte(line, 4 + 2 * static_cast<size_t>(i));
    if (b < 0) return std::nullopt;
    bytes.push_back(b);
  }
  // The checksum is the ones' complement of the low byte of the count plus every byte but the
  // last: count 3 with address 0000 needs FC.
  for (int i = 0; i + 1 < r.count; ++i) sum += static_cast<unsigned>(bytes[static_cast<size_t>(i)]);
  r.address = bytes[0] * 256 + bytes[1];
  for (int i = 2; i + 1 < r.count; ++i) r.data.push_back(static_cast<std::uint8_t>(bytes[static_cast<size_t>(i)]));
  r.checksumOk = ((~sum) & 0xFF) == static_cast<unsigned>(bytes.back());
  return r;
}

std::string MVDolv_FillerLine() { return "S119" + std::string(50, '0'); }

MVDolvDump::Answer MVDolvDump::Take(const std::string& line) {
  if (overrun_) return Answer::kOverrun;
  const std::optional<MVSRecord> r = MVDolv_ParseSRecord(line);
  // The first four bad lines in a row get kNak and the fifth gets kFailed; any good line resets
  // the count.
  if (!r || !r->checksumOk) return ++badInRow_ > 4 ? Answer::kFailed : Answer::kNak;
  badInRow_ = 0;
  const std::string record = line.substr(0, 4 + 2 * static_cast<size_t>(r->count));
  if (r->type == 9) {
    text_ += record + "\r\n";
    return Answer::kEnd;
  }
  // A repeated address other than 0 is acknowledged but not stored. Once more than
  // kMVDolvMaxRepeats come in a row, the sticky overrun is set.
  if (r->address == counter_ && r->address != 0) {  // a repeat
    overrun_ = ++repeatsInRow_ > kMVDolvMaxRepeats;
    return overrun_ ? Answer::kOverrun : Answer::kAck;
  }
  repeatsInRow_ = 0;
  // Gaps are filled with zero lines: counter 10 and address 14 give three fillers, and an address
  // at or below the counter gives none. If the total would pass kMVDolvMaxLines, the overrun is
  // set and nothing is added.
  const size_t fillers = r->address > counter_ + 1 ? static_cast<size_t>(r->address - counter_ - 1) : 0;
  overrun_ = lines_ + fillers + 1 > kMVDolvMaxLines;
  if (overrun_) return Answer::kOverrun;
  for (size_t n = 0; n < fillers; ++n) text_ += MVDolv_FillerLine() + "\r\n";
  lines_ += fillers + 1;
  counter_ = r->address;
  text_ += record + "\r\n";
  return Answer::kAck;
}

std::string MVDolv_Interpolate(const std::string& distText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < distText.size()) {
    size_t end = distText.find('\n', start);
    if (end == std::string::npos) end = distText.size();
    std::string line = distText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!IsDataLine(line)) break;  // the end line (or anything else) ends the reading
    lines.push_back(line);
    start = end + 1;
  }
  std::string out;
  bool section = false;
  // Two S2 lines in a row start a section. The second is copied once, then each line is preceded
  // by the average of it and the line before, until two S1 lines in a row end the section. S1 A,
  // S2 B, S2 C, S2 D, S1 E, S1 F give A B C avg(C,D) D avg(D,E) E avg(E,F) F.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (section) {
      const std::string& before = lines[i - 1];
      out += Averaged(before, line) + "\r\n";
      if (before.compare(0, 2, "S1") == 0 && line.compare(0, 2, "S1") == 0) section = false;
    } else if (i > 0 && lines[i - 1].compare(0, 2, "S2") == 0 && line.compare(0, 2, "S2") == 0) {
      out += line + "\r\n";
      section = true;
      continue;
    }
    out += line + "\r\n";
  }
  return out + kMVDolvEndLine + "\r\n";
}
