/*
 * Turns a recorder's S-record text dump into a binary recorder file, and reads such a file's
 * header back. MVDolv_Convert reads the input and checks the parameters. ReadRecords then splits
 * the text into twelve per-channel sample lists. BuildFile lays out a fixed header followed by one
 * block of length-prefixed runs per channel, and that is written in one call before the input is
 * deleted. MVDolv_ConvertRecording fills the parameters from an upload and picks the file number
 * with MVDolv_NextNumber, while MVDolv_ReadBinaryHeader decodes the first 32 bytes of a written
 * file.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/logs/event_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoI;

constexpr int kChannels = 12;  // ten analogue values and two status bytes

// The value of two digit characters at a position (1-based), 0..99.
int Pair(const std::string& text, size_t position) {
  // Positions are 1-based: Pair("12:34:56.78", 10) reads "78", and a text that is too short or
  // holds a non-digit gives 0.
  if (text.size() < position + 1) return 0;
  const char a = text[position - 1], b = text[position];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  return (a - '0') * 10 + (b - '0');
}

// Mirrors the low eight bits: 0x01 becomes 0x80 and 0x03 becomes 0xC0.
unsigned char Reversed(unsigned value) {
  unsigned char out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (value & (1u << bit)) out |= static_cast<unsigned char>(1u << (7 - bit));
  }
  return out;
}

// Writes the low byte first and drops higher bits: 0x012345 gives 45 23 01.
void Put24(std::string& out, long value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>((value >> 16) & 0xFF);
}

int ConfigurationCode(int configuration) {
  switch (configuration) {
    case 0: return 8;
    case 1: return 4;
    case 2: return 1;
    default: return 0;
  }
}

// The parameters' first fault as its message number; 0 when none.
int ParameterFault(const MVDolvParameters& p) {
  // The first fault in this order is the one reported. The configuration is not checked here, and
  // ConfigurationCode gives 0 for values outside 0 to 2.
  if (p.recorderId < 0 || p.recorderId > 255) return 312;
  if (p.number < 1 || p.number > 999) return 313;
  if (MVDolv_RateCode(p.interval) < 0) return 314;
  if (p.bytesPerSample != 2) return 315;
  if (p.groups != 10) return 316;
  return 0;
}

struct Samples {
  std::vector<unsigned> channel[kChannels];
  long records = 0;
  long firstAddress = 0, lastAddress = 0;
};

// Reads the S-records; false when a data record is short or no end record
// comes.
bool ReadRecords(const std::string& text, const MVDolvParameters& p, Samples& s) {
  // Tokens are split at whitespace. S0 is skipped and S9 ends with success; any other type, or
  // text that ends with no S9, fails the reading.
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) break;
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string token = text.substr(at, end - at);
    at = end;
    const char type = token.size() > 1 && (token[0] == 'S' || token[0] == 's') ? token[1] : '\0';
    if (type == '0') continue;
    if (type == '9') return true;
    if (type != '1' && type != '2') return false;
    unsigned count = 0, values[10] = {}, status[2] = {};
    unsigned long address = 0;
    // The count is read but not checked, and the checksum is not read at all; all 14 fields must
    // parse or the reading fails.
    const int fields = std::sscanf(token.c_str() + 2, "%2x%4lx%4x%4x%4x%4x%4x%4x%4x%4x%4x%4x%2x%2x", &count, &address,
                                   &values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                                   &values[7], &values[8], &values[9], &status[0], &status[1]);
    if (fields != 14) return false;
    for (int c = 0; c < 10; ++c) {
      const double factor = c % 2 == 0 ? p.scaleEven : p.scaleOdd;
      // Each value is scaled, rounded, offset by 0x8000 and cut to 16 bits: 0x0100 with factor 2
      // gives 0x8200, and 0xFFFF with factor 1 wraps to 0x7FFF.
      const long scaled = static_cast<long>(std::lround(values[c] * factor)) + 0x8000;
      s.channel[c].push_back(static_cast<unsigned>(scaled) & 0xFFFF);
    }
    s.channel[10].push_back(Reversed(status[0]));
    s.channel[11].push_back(Reversed(status[1]));
    if (s.records == 0) s.firstAddress = static_cast<long>(address);
    s.lastAddress = static_cast<long>(address);
    ++s.records;
  }
  return false;
}

std::string BuildFile(const MVDolvParameters& p, const Samples& s) {
  std::string out;
  const long perChannel = s.records;
  // The default pre-fault count is half the address span, not half the record count: addresses
  // 0x0001 to 0x0801 give 1024.
  long preFault = p.preFault < 0 ? (s.lastAddress - s.firstAddress) / 2 : p.preFault;
  out += static_cast<char>(p.recorderId);
  out += static_cast<char>(p.number & 0xFF);
  out += static_cast<char>((p.number >> 8) & 0xFF);
  out += static_cast<char>(MVDolv_RateCode(p.interval));
  Put24(out, 0);
  // The last sample's number, so that a reader sees every sample.
  Put24(out, perChannel > 0 ? perChannel - 1 : 0);
  Put24(out, preFault);
  out += static_cast<char>(2);
  out += static_cast<char>(10);
  out += static_cast<char>(0);
  Put24(out, 4);
  out += static_cast<char>(ConfigurationCode(p.configuration));
  const int stamp[7] = {Pair(p.time, 10), Pair(p.time, 7), Pair(p.time, 4), Pair(p.time, 1),
                        Pair(p.date, 5), Pair(p.date, 3), Pair(p.date, 1)};
  for (int v : stamp) out += static_cast<char>(v);
  Put24(out, 0);
  out += static_cast<char>(1);
  out += static_cast<char>(0);
  // Each block opens with three bytes: (1, index, 0) for analogue, (0, index from 0, 1) for
  // status. Then come runs of at most 255 samples, each behind a count byte and two zero bytes,
  // with analogue samples two bytes low first and status samples one byte. A zero byte closes the
  // block, and 600 samples give runs of 255, 255 and 90.
  for (int c = 0; c < kChannels; ++c) {
    const bool analogue = c < 10;
    out += static_cast<char>(analogue ? 1 : 0);
    out += static_cast<char>(analogue ? c : c - 10);
    out += static_cast<char>(analogue ? 0 : 1);
    const std::vector<unsigned>& v = s.channel[c];
    for (size_t i = 0; i < v.size();) {
      const size_t run = std::min<size_t>(255, v.size() - i);
      out += static_cast<char>(run);
      out += '\0';
      out += '\0';
      for (size_t k = i; k < i + run; ++k) {
        out += static_cast<char>(v[k] & 0xFF);
        if (analogue) out += static_cast<char>((v[k] >> 8) & 0xFF);
      }
      i += run;
    }
    out += '\0';
  }
  out += static_cast<char>(0xFF);
  out += '\0';
  out += static_cast<char>(0x80);
  return out;
}

}  // namespace

int MVDolv_RateCode(double interval) {
  const double known[] = {8, 4, 2, 1, 0.5, 0.25, 0.125};  // 125 to 8000 samples per second
  for (int code = 0; code < 7; ++code) {
    // The interval is compared exactly: 8 gives 0, 0.125 gives 6 and 0.3 gives -1.
    if (interval == known[code]) return code;
  }
  return -1;
}

void MVDolv_DefaultParameters(MVDolvParameters& p) { p = MVDolvParameters(); }

int MVDolv_Convert(const MVDolvParameters& p) {
  std::string input = p.input;
  std::string text;
  if (!tqv::fs::ReadFileBytes(input, text)) {
    // Only a name without a dot is retried with ".dat". input then holds that name, so the file
    // deleted below is the one that was read.
    if (input.find('.') != std::string::npos || !tqv::fs::ReadFileBytes(input + ".dat", text)) {
      MVLog_FileError(p.input.c_str());
      return 0;
    }
    input += ".dat";
  }
  if (const int fault = ParameterFault(p)) {
    MVLog_EventNumber(fault);
    return 0;
  }
  Samples samples;
  if (!ReadRecords(text, p, samples)) return 0;
  std::string output = p.output;
  if (output.find('.') == std::string::npos) output += ".111";
  if (!tqv::fs::WriteFileAtomic(output, BuildFile(p, samples))) {
    MVLog_FileError(output.c_str());
    return 0;
  }
  DeleteFileA(input.c_str());
  return 1;
}

int MVDolv_NextNumber(const std::vector<MVDolvListed>& listed, const std::string& prefix, const std::string& time) {
  int highest = 0;
  for (const MVDolvListed& e : listed) {
    char head[8] = {};
    int number = 0;
    // The first seven characters must match the prefix, and times compare as "hh:mm:ss.cc", so the
    // upload's extra digit is ignored. A matching time returns that entry's number at once;
    // otherwise listed numbers 3 and 7 give 8.
    if (std::sscanf(e.fileName.c_str(), "%7c.%d", head, &number) != 2) continue;
    if (prefix.compare(0, 7, head, 7) != 0) continue;
    if (e.time.substr(0, 11) == time.substr(0, 11)) return number;
    if (number > highest) highest = number;
  }
  return highest + 1;
}

int MVDolv_ConvertRecording(const MVDolvUpload& upload) {
  MVDolvParameters p;
  MVDolv_DefaultParameters(p);
  p.recorderId = upload.recorderId;
  p.number = upload.number;
  p.interval = upload.interval;
  p.configuration = upload.configuration;
  p.date = upload.date;
  p.time = upload.time;
  p.input = "DIST.DAT";
  const std::string prefix = "R" + upload.date.substr(0, 6);
  char number[16];
  // The header keeps upload.number, while the name uses this computed number padded to three
  // digits: 8 gives "008".
  std::snprintf(number, sizeof number, "%03i", MVDolv_NextNumber(upload.listed, prefix, upload.time));
  p.output = prefix + "." + number;
  return MVDolv_Convert(p);
}

MVDolvHeader* MVDolv_ReadBinaryHeader(const std::string& fileName) {
  std::FILE* f = tqv::fs::OpenFile(fileName, "rb");
  if (!f) return nullptr;
  unsigned char h[32];
  const size_t got = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (got != sizeof h) return nullptr;
  // Fields are little-endian, as BuildFile wrote them. Bytes 20 to 26 run from hundredths up to
  // the year, so hundredths 78 read as 780 ms. The caller frees the result with
  // MVDolv_FreeBinaryHeader.
  auto u24 = [&](int at) { return static_cast<long>(h[at] | (h[at + 1] << 8) | (h[at + 2] << 16)); };
  auto* header = new MVDolvHeader;
  header->recorderId = h[0];
  header->number = static_cast<short>(h[1] | (h[2] << 8));
  header->rateCode = h[3];
  header->firstSample = u24(4);
  header->lastSample = u24(7);
  header->triggerSample = u24(10);
  header->millisecond = h[20] * 10;
  header->second = h[21];
  header->minute = h[22];
  header->hour = h[23];
  header->day = h[24];
  header->month = h[25];
  header->year = h[26];
  return header;
}

void MVDolv_FreeBinaryHeader(MVDolvHeader* header) { delete header; }
