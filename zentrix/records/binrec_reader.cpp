// Reading binary recorder recordings and their naming file.
#include "zentrix/records/binrec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_time.h"

namespace {

// Base rates, in samples per second, chosen by the low three bits of a rate byte.
constexpr int kBaseRates[8] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr float kRecordScale = 0.005f;
constexpr double kNamedScale = 0.0625;


// Appends one read to the debug dump: a heading naming the encoding and one
// line per value with its index and its undecoded field.
void DumpRead(int code, const std::vector<unsigned>& fields) {
  // One heading per encoding, indexed by its code 0..5.
  static const char* const kNames[6] = {"1-byte value",
                                        "2-byte value",
                                        "12-bit value linear, 2 byte, bit 0-4 ignored",
                                        "8-bit value linear, 1 byte",
                                        "3-byte packed format",
                                        "2-byte value, 2048 as base, used by  Pomra"};
  if (code < 0 || code > 5) return;
  ZXpath dump;
  // The dump file lives in the start folder and is appended to, never truncated.
  ZXpathMake(dump, "raw_ana.txt", ZXdirStart(), ZX_FMT_BINREC);
  std::FILE* f = ZXpathAppendOwn(dump);
  if (!f) return;
  std::fprintf(f, "Sample number   Sample value   %s\n", kNames[code]);
  for (size_t i = 0; i < fields.size(); ++i) std::fprintf(f, "%d                   %X\n", static_cast<int>(i), fields[i]);
  std::fclose(f);
}

// Rounds halves upward: 12.5 gives 13 and 720.4 gives 720.
int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Text after a ":" as the naming file has it: leading blanks skipped, tabs
// dropped, up to a "/" or the line end, at most max characters, trailing
// blanks removed.
std::string FieldText(std::string_view s, size_t max) {
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') ++p;
  std::string out;
  for (; p < s.size() && s[p] != '/'; ++p)
    if (s[p] != '\t' && s[p] != '\r') out += s[p];
  out = ZXstrCutText(out, max);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The first run of digits; -1 when there is none.
int FirstNumber(std::string_view s) {
  // Only the first run counts: "A12: x" gives 12. Digits stop being added once the value reaches
  // 100000000, so it cannot overflow.
  size_t p = s.find_first_of("0123456789");
  if (p == std::string_view::npos) return -1;
  long v = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
    if (v < 100000000) v = v * 10 + (s[p] - '0');
  return static_cast<int>(v);
}

// Case-insensitive search for what; returns its first position, or npos.
size_t FindNoCase(std::string_view s, std::string_view what) {
  for (size_t i = 0; i + what.size() <= s.size(); ++i) {
    bool eq = true;
    for (size_t k = 0; k < what.size() && eq; ++k)
      eq = std::toupper(static_cast<unsigned char>(s[i + k])) == std::toupper(static_cast<unsigned char>(what[k]));
    if (eq) return i;
  }
  return std::string_view::npos;
}

// A zero-length read succeeds without touching the file.
bool ReadExact(std::FILE* f, void* buf, size_t n) { return n == 0 || std::fread(buf, 1, n, f) == n; }

// The head of a channel's next sample block: its sample count (0 ends the
// channel) and its signed 16-bit repeat. False when the file ends early.
bool ReadBlockHead(std::FILE* f, unsigned char& count, int& repeat) {
  // A count of 0 ends the channel and has no repeat bytes after it, so repeat is left unchanged.
  if (!ReadExact(f, &count, 1)) return false;
  if (count == 0) return true;
  unsigned char rep[2];
  if (!ReadExact(f, rep, 2)) return false;
  // Little-endian and signed: bytes FE FF give -2.
  repeat = static_cast<std::int16_t>(rep[0] | rep[1] << 8);
  return true;
}

// Applies the naming file's block of the recording's station.
void ApplyNames(int setNumber, int id, ZXrecord& rec, int station) {
  // Without a naming file the recording keeps its own labels.
  std::string plot = ZXplotFind(rec.path.directory);
  if (plot.empty()) return;
  std::string text;
  if (!ZXreadFile(plot, text, ZX_TEXT_FILE_BOUND)) return;
  // Only the first block whose number matches the station is applied; the return below stops the
  // search.
  for (const auto& block : ZXplotParse(text)) {
    if (block.number != station) continue;
    ZXsetSetStationNr(setNumber, std::to_string(station));
    for (const auto& a : block.analogue) {
      int index = 0;
      ZXanaChan* chan = nullptr;
      // Channels the naming file lists but the recording lacks are skipped.
      if (ZXanaIndexOf(id, a.number, index) != 0 || ZXanaLookup(id, index, chan) != 0 || !chan) continue;
      chan->name = a.name;
      // Without a transducer factor 1 is used: factor 2 gives 2 * 0.0625 = 0.125.
      chan->scale = static_cast<float>((a.hasFactor ? a.factor : 1.0) * kNamedScale);
      chan->unit = a.unit;
    }
    for (const auto& d : block.digital) {
      int index = 0;
      ZXdigChan* chan = nullptr;
      if (ZXdigIndexOf(id, d.number, index) != 0 || ZXdigLookup(id, index, chan) != 0 || !chan) continue;
      chan->name = d.name;
    }
    if (block.hasName) {
      auto* data = dynamic_cast<ZXbinData*>(rec.formatData.get());
      // The handler keeps at most 15 characters, while the set receives the block's full name.
      if (data) data->station = block.name.substr(0, 15);
      ZXsetSetStation(setNumber, block.name);
    }
    return;
  }
}

// What the channel records of a file hold.
struct ChannelTally {
  int analogue = 0;          // analogue channel records
  int digital = 0;           // digital channels (8 per group record)
  std::int64_t longest = 0;  // most positions one channel's blocks stand for (samples x repeat)
};

// Reads the blocks of one channel record up to its empty block, handing
// each block's sample count and repeat to take (0, or the error to stop
// with); the positions they stand for count towards tally.longest.
// The file ends within `what` (a reason: where it ends).
int EndsWithin(std::FILE* f, const std::string& what) {
  // Records the reason with the file offset reached, which is where the data ran out.
  return ZXreasonSet(ZX_ERR_FILE, ZXwhy::binEnds, static_cast<long long>(std::ftell(f)), what.c_str());
}

template <typename Take>
int ReadBlocks(std::FILE* f, ChannelTally& tally, const std::string& what, Take take) {
  // Positions this channel covers: blocks of 10 samples with repeat 3 and 5 with repeat 0 give 30
  // + 5 = 35, since a repeat below 1 counts as 1.
  std::int64_t covered = 0;
  for (;;) {
    unsigned char n = 0;
    int repeat = 0;
    if (!ReadBlockHead(f, n, repeat)) return EndsWithin(f, what);
    if (n == 0) break;
    if (const int error = take(n, repeat); error != 0) return error;
    covered += static_cast<std::int64_t>(n) * std::max(1, repeat);
  }
  // Only the longest channel is kept, which the open then compares with the header's sample count.
  tally.longest = std::max(tally.longest, covered);
  return 0;
}

// Reads the channel records up to the end byte. Every block is allocated
// for exactly the samples it holds.
int ReadChannels(std::FILE* f, int id, const ZXrecord& rec, ChannelTally& tally) {
  // Holds one digital block of bytes; a block count is one byte, so at most 255 values.
  std::vector<std::int32_t> values(256);
  for (;;) {
    unsigned char kind = 0;
    // Offset of the record's kind byte, reported if the kind is unknown.
    const long at = std::ftell(f);
    if (!ReadExact(f, &kind, 1)) return EndsWithin(f, "the channel records (no end byte 0xFF)");
    if (kind == 0xFF) return 0;
    unsigned char head[2];
    if (!ReadExact(f, head, 2)) return EndsWithin(f, "the head of a channel record");
    // The first head byte is the channel number, or the group number for digital records.
    const int number = head[0];
    if (kind == 1) {
      int code = 0;
      // The second head byte picks the encoding: 0 gives 12-bit for even numbers and offset 16-bit
      // for odd ones, 1 gives 8-bit, and any other value ends the read.
      if (head[1] == 0)
        code = number % 2 == 0 ? ZX_RAW_12BIT : ZX_RAW_OFFSET16;
      else if (head[1] == 1)
        code = ZX_RAW_8BIT;
      else
        return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::binEncoding, number, static_cast<int>(head[1]));
      ZXanaChan* chan = nullptr;
      if (ZXanaNew(id, number, chan) != 0 || !chan) return ZX_ERR_MEMORY;
      ++tally.analogue;
      // Range units of 16 for 12-bit values, whose readings are scaled by 16.
      if (code == ZX_RAW_12BIT) chan->rangeUnit = 16;
      chan->range = 0;
      // Largest absolute sample of the channel, collected across all of its blocks.
      long long range = 0;
      const std::string what = "the samples of analogue channel " + std::to_string(number);
      const int read = ReadBlocks(f, tally, what, [&](unsigned char n, int repeat) -> int {
        std::int32_t* data = nullptr;
        if (ZXanaAddBlock(chan, rec.recordedRate, n, repeat, 1, data, 0) != 0) return ZX_ERR_MEMORY;
        if (ZXrawReadWords(f, code, n, data) != n) return EndsWithin(f, what);
        for (int i = 0; i < n; ++i) range = std::max<long long>(range, std::llabs(data[i]));
        return 0;
      });
      if (read != 0) return read;
      // The range is widened by the channel's margin in percent: a peak of 2000 with a margin of
      // 10 gives 2200.
      chan->range = static_cast<int>(static_cast<double>(range) * (1 + chan->margin / 100.0));
    } else if (kind == 0) {
      // Group g becomes digital channels 8g to 8g+7; all eight are created before any block is
      // read.
      ZXdigChan* chans[8] = {};
      for (int b = 0; b < 8; ++b)
        if (ZXdigNew(id, 8 * number + b, chans[b]) != 0 || !chans[b]) return ZX_ERR_MEMORY;
      tally.digital += 8;
      const std::string what = "the samples of digital group " + std::to_string(number);
      const int read = ReadBlocks(f, tally, what, [&](unsigned char n, int repeat) -> int {
        if (ZXrawReadWords(f, ZX_RAW_BYTE, n, values.data()) != n) return EndsWithin(f, what);
        for (int b = 0; b < 8; ++b) {
          std::int32_t* data = nullptr;
          if (ZXdigAddBlock(chans[b], rec.recordedRate, n, repeat, 1, data, 0) != 0) return ZX_ERR_MEMORY;
          // Bit b of each byte goes to channel 8g+b: byte 0x05 sets channels 8g and 8g+2 to 1.
          for (int i = 0; i < n; ++i) data[i] = (values[i] >> b) & 1;
        }
        return 0;
      });
      if (read != 0) return read;
    } else {
      return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::binRecordKind, static_cast<int>(kind), static_cast<long long>(at));
    }
  }
}

}  // namespace


int ZXrawReadWords(std::FILE* f, int code, int count, std::int32_t* out) {
  // The packed encoding is never decoded, so only an empty dump heading is written for it.
  if (ZXdebugSwitch() && code == ZX_RAW_PACKED3) DumpRead(code, {});
  if (count <= 0 || f == nullptr) return 0;
  int width = 0;
  switch (code) {
    case ZX_RAW_BYTE:
    case ZX_RAW_8BIT:
      width = 1;
      break;
    case ZX_RAW_S16:
    case ZX_RAW_12BIT:
    case ZX_RAW_OFFSET16:
      width = 2;
      break;
    default:
      return 0;
  }
  std::vector<unsigned char> buf(static_cast<size_t>(count) * width);
  // Counts whole values only; a short read near the end of the file returns fewer than count.
  size_t got = std::fread(buf.data(), 1, buf.size(), f) / width;
  std::vector<unsigned> fields;
  for (size_t i = 0; i < got; ++i) {
    const unsigned char* p = &buf[i * width];
    // Two-byte values are little-endian.
    unsigned u16 = width == 2 ? (p[0] | p[1] << 8) : p[0];
    if (ZXdebugSwitch()) fields.push_back(u16);
    switch (code) {
      case ZX_RAW_BYTE: out[i] = p[0]; break;
      case ZX_RAW_8BIT: out[i] = p[0] - 128; break;
      case ZX_RAW_S16: out[i] = static_cast<std::int16_t>(u16); break;
      // Bits 4..15 as offset binary scaled by 16: 0x8000 gives 0, 0xFFF0 gives 32752 and 0x0000
      // gives -32768.
      case ZX_RAW_12BIT: out[i] = static_cast<std::int32_t>((u16 / 16) % 4096) * 16 - 2048 * 16; break;
      case ZX_RAW_OFFSET16: out[i] = static_cast<std::int32_t>(u16) - 32768; break;
    }
  }
  if (ZXdebugSwitch()) DumpRead(code, fields);
  return static_cast<int>(got);
}

int ZXbinRateOfCode(int code) {
  // Bit 0x80 and bit 0x40 each multiply by 1.2 and round, and 0x20 divides by 10: 0xC2 gives 500,
  // 600 and then 720, while 0x20 gives 12.5 rounded to 13. Bits 0x08 and 0x10 are ignored.
  double r = kBaseRates[code & 7];
  if (code & 0x80) r = RoundHalfUp(r * 1.2);
  if (code & 0x40) r = RoundHalfUp(r * 1.2);
  if (code & 0x20) r = RoundHalfUp(r * 0.1);
  return static_cast<int>(r);
}

int ZXbinCodeOfRate(int rate) {
  // Modifier sets are tried in this order and bases in ascending order, so the first match wins:
  // 1000 gives code 3 and 720 gives 0xC2. Bit 0x40 is never tried on its own.
  for (int modifiers : {0x00, 0x80, 0xC0, 0x20, 0xA0, 0xE0})
    for (int base = 0; base < 8; ++base)
      if (ZXbinRateOfCode(modifiers | base) == rate) return modifiers | base;
  return -1;
}

bool ZXbinCompanionOf(const ZXpath& path, ZXpath& out) {
  // "R0012.001" gives "C0012.001"; a lower-case "r" also becomes an upper-case "C".
  if (path.fileName.empty() || (path.fileName[0] != 'R' && path.fileName[0] != 'r')) return false;
  out = path;
  out.fileName[0] = 'C';
  return true;
}

std::vector<ZXplotStation> ZXplotParse(std::string_view text) {
  std::vector<ZXplotStation> blocks;
  // A line starting with "N" opens a station block; lines before the first such line, and lines
  // starting with any other letter, are ignored.
  for (const auto& line : tqv::text::SplitLines(text)) {
    if (line.empty()) continue;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    if (first == 'N') {
      ZXplotStation s;
      s.number = FirstNumber(line);
      blocks.push_back(std::move(s));
      continue;
    }
    if (blocks.empty()) continue;
    ZXplotStation& s = blocks.back();
    const size_t colon = line.find(':');
    // A line without a colon gives an empty field, for example an empty name.
    const std::string_view after = colon == std::string::npos ? std::string_view{} : std::string_view(line).substr(colon + 1);
    if (first == 'S') {
      s.name = FieldText(after, 16);
      s.hasName = true;
    } else if (first == 'A' || first == 'I' || first == 'U') {
      ZXplotChannel c;
      // Example: "A3: Ua L1 /TR: 200 /UN: kV" gives number 3, name "Ua L1", factor 200 and unit
      // "kV". The number is read after the first letter, and the name ends at the first "/".
      c.number = FirstNumber(std::string_view(line).substr(1));
      c.name = FieldText(after, 8);
      size_t tr = FindNoCase(line, "/TR");
      if (tr != std::string::npos) {
        // The factor is read after the first colon that follows "/TR"; without such a colon the
        // channel has no factor.
        size_t c2 = line.find(':', tr);
        if (c2 != std::string::npos) {
          c.hasFactor = true;
          c.factor = tqv::text::AtoF(std::string_view(line).substr(c2 + 1));
        }
      }
      size_t un = FindNoCase(line, "/UN");
      if (un != std::string::npos) {
        size_t c2 = line.find(':', un);
        if (c2 != std::string::npos) c.unit = FieldText(std::string_view(line).substr(c2 + 1), 2);
      }
      s.analogue.push_back(std::move(c));
    } else if (first == 'D') {
      ZXplotChannel c;
      c.number = FirstNumber(std::string_view(line).substr(1));
      c.name = FieldText(after, 8);
      s.digital.push_back(std::move(c));
    }
  }
  return blocks;
}

std::string ZXplotFind(std::string_view directory) {
  ZXpath p;
  ZXpathMake(p, "plot.txt", directory, ZX_FMT_BINREC);
  if (ZXpathExists(p)) return ZXpathFull(p);
  // An unset or empty Pomra variable is skipped.
  if (const char* pomra = std::getenv("Pomra"); pomra && *pomra) {
    ZXpathMake(p, "plot.txt", pomra, ZX_FMT_BINREC);
    if (ZXpathExists(p)) return ZXpathFull(p);
  }
  return {};
}

int ZXbinOpen(int setNumber, ZXpath path, int id, ZXrecord& rec) {
  std::FILE* f = ZXpathOpenRead(path, "the recorder file");
  if (f == nullptr) return ZX_ERR_NOFILE;  // why said by the open
  auto data = std::make_unique<ZXbinData>();
  // Display set 0 keeps its labels in those of set 1.
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  ZXsetSetStation(labelSet, "");
  ZXsetSetObject(labelSet, "");

  unsigned char h[32];
  if (!ReadExact(f, h, sizeof h)) {
    const int rc = EndsWithin(f, "its head of 32 bytes");
    std::fclose(f);
    return rc;
  }
  // Three-byte little-endian unsigned value starting at a byte of the head.
  auto u24 = [&](int at) { return static_cast<long>(h[at] | h[at + 1] << 8 | h[at + 2] << 16); };
  const int station = h[0];
  const int recordingNumber = static_cast<std::int16_t>(h[1] | h[2] << 8);
  const int rate = ZXbinRateOfCode(h[3]);
  const long first = u24(4), last = u24(7), trigger = u24(10);
  const int hundredths = h[20], second = h[21], minute = h[22], hour = h[23], day = h[24], month = h[25], year = h[26];
  // Each field of the head that must lie in its range, with its name.
  const struct {
    const char* name;
    long value, low, high;
  } fields[] = {{"recording number", recordingNumber, 1, 999}, {"second", second, 0, 59}, {"minute", minute, 0, 59},
                {"hour", hour, 0, 23},  {"day", day, 1, 31}, {"month", month, 1, 12}, {"hundredth", hundredths, 0, 99},
                {"last sample number", last, first, 0xFFFFFF}};
  // The first field out of its range ends the open after the file is closed.
  for (const auto& field : fields) {
    if (field.value >= field.low && field.value <= field.high) continue;
    std::fclose(f);
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::binHeaderValue, field.name, static_cast<int>(field.value),
                       static_cast<int>(field.low), static_cast<int>(field.high));
  }
  data->recordingNumber = recordingNumber;
  rec.recordingNumber = recordingNumber;
  rec.formatData = std::move(data);
  // From here the record holds the file, and each later failure path decides whether to close it.
  rec.file = f;

  rec.scale = static_cast<double>(kRecordScale);
  rec.hasFrequency = 1;
  rec.nominalFrequency = 50;
  rec.recordedRate = rate;
  rec.rate = rate;
  rec.anaCount = h[14];
  rec.digCount = 8 * h[13];
  rec.recordedCount = static_cast<int>(last - first + 1);
  rec.sampleCount = rec.recordedCount;
  rec.leadPad = 0;
  rec.trailPad = 0;
  rec.triggerSample = static_cast<int>(trigger);
  // Months are passed from 0 and hundredths as milliseconds, so 25 hundredths become 250 ms.
  if (!ZXtimeMake(year, month - 1, day, hour, minute, second, hundredths * 10, rec.triggerTime))
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::binTime);
  ZXtime before = ZXtimeOfSample(trigger, rate);
  ZXtimeAdd(rec.startTime, rec.triggerTime, '-', before);
  // The microseconds the time before the trigger sample has past its
  // milliseconds (at 4000 per second 3 samples are 0.75 ms): the trigger
  // sample at another rate is placed with them (sample 7 at 8000 per
  // second, not 1).
  const std::int64_t k = static_cast<std::int64_t>(trigger) - 1;
  // Folds k into 0..rate-1, even when negative: at 1000 per second trigger 0 gives k = -1 and rest
  // 999. The whole milliseconds of the time before are subtracted to leave microseconds.
  const std::int64_t rest = ((k % rate) + rate) % rate;
  rec.preMicros = static_cast<int>(rest * 1000000 / rate - static_cast<std::int64_t>(before.ms) * 1000);
  rec.segmentCount = 1;
  rec.segments[0].rate = rate;
  rec.segments[0].count = rec.recordedCount;
  rec.segments[0].flag = 1;

  ZXpath companion;
  if (ZXbinCompanionOf(path, companion)) {
    rec.secondPath = companion;
    // A negative look result is a failure; otherwise its value records whether the companion
    // exists.
    const int there = ZXpathLook(companion, "the companion file");
    if (there < 0) return ZX_ERR_NOFILE;  // why said by the look
    rec.hasSecondPath = there;
  } else {
    rec.hasSecondPath = 0;
  }

  ChannelTally tally;
  if (ReadChannels(f, id, rec, tally) != 0) {
    std::fclose(f);
    rec.file = nullptr;
    ZXchanFreeRecord(id);
    // Every failure of the channel read is reported with this single code, and the channels read
    // so far are freed.
    return ZX_ERR_FILE;  // why said by the reading (all its codes are 1)
  }
  // The header's sample count decides how far every channel is read and
  // written later: it must be held by the blocks in the file (a header with
  // samples and no channels stands for one), and the time axis of all its
  // channels must be justified by the file's bytes.
  const std::int64_t channels = std::max<std::int64_t>(
      1, std::max(tally.analogue, rec.anaCount) + std::max(tally.digital, rec.digCount));
  // The header count must fit within the longest channel: 1000 samples against blocks that cover
  // 35 is rejected. The total values are also checked against the byte offset reached.
  if (rec.recordedCount > std::max<std::int64_t>(1, tally.longest) ||
      !ZXrecValuesJustified(rec.recordedCount * channels, std::ftell(f))) {
    const long long bytes = std::ftell(f);
    std::fclose(f);
    rec.file = nullptr;
    ZXchanFreeRecord(id);
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::binSamples, static_cast<long long>(rec.recordedCount), bytes);
  }
  // Names are applied only once the whole file has been accepted.
  ApplyNames(labelSet, id, rec, station);
  return 0;
}

int ZXbinClose(int id) {
  ZXrecord* rec = nullptr;
  // Unknown ids give a value error; setting the file to null afterwards makes a second close
  // harmless.
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_VALUE;
  if (rec->file) std::fclose(rec->file);
  rec->file = nullptr;
  return 0;
}

int ZXbinTextPath(int id, ZXpath& out) {
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec || rec->secondPath.fileName.empty()) return ZX_ERR_VALUE;
  // The companion file is created when it is missing, and is then marked as present.
  if (!ZXpathMakeWhenMissing(rec->secondPath)) return ZX_ERR_FILE;
  rec->hasSecondPath = 1;
  out = rec->secondPath;
  return 0;
}

int ZXbinDelete(ZXpath path) {
  if (!ZXpathDelete(path)) return ZX_ERR_FILE;
  ZXpath companion;
  // The companion is deleted when the name has one; failing to delete it does not change the
  // result.
  if (ZXbinCompanionOf(path, companion)) ZXpathDelete(companion);
  return 0;
}

int ZXbinRateRange(int id, int& low, int& high, int& step) {
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_VALUE;
  // A recording offers only its current rate: low and high are equal, with a step of 1.
  low = high = rec->rate;
  step = 1;
  return 0;
}

int ZXbinSetRate(int id, int rate) {
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_VALUE;
  // The rate is stored as given and is not checked against the rate byte.
  rec->rate = rate;
  return 0;
}
