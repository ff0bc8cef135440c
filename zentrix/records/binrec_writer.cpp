// Saving display sets as binary recorder recordings.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/binrec.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

bool IsBinaryName(const std::string& name) {
  if (name.empty() || (name[0] != 'R' && name[0] != 'r')) return false;
  std::string ext = ZXextOf(name);
  return ext.size() == 3 && std::isdigit(static_cast<unsigned char>(ext[0])) &&
         std::isdigit(static_cast<unsigned char>(ext[1])) && std::isdigit(static_cast<unsigned char>(ext[2]));
}

void Put8(std::string& b, int v) { b += static_cast<char>(v & 0xFF); }
void Put16(std::string& b, int v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
void Put24(std::string& b, long v) {
  Put8(b, static_cast<int>(v));
  Put8(b, static_cast<int>(v >> 8));
  Put8(b, static_cast<int>(v >> 16));
}

std::string NativeDir(const std::string& dir) {
  auto n = tqv::fs::ToNative(dir.empty() ? "." : dir);
  return n ? *n : dir;  // ToNative resolves "." and ".." itself
}

// The station number of the set in the naming file of the target's folder
// (or the Pomra folder): the number of a block whose station line names the
// set's station, else the set's station number label with a new block
// (returned in addition, to be appended once the recording is written).
int SettleStation(int setNumber, const ZXpath& target, int anaCount, int digCount, std::string& plotPath,
                  std::string& newBlock) {
  plotPath = ZXplotFind(target.directory);
  if (plotPath.empty()) {
    ZXpath p;
    ZXpathMake(p, "plot.txt", target.directory, ZX_FMT_BINREC);
    plotPath = ZXpathFull(p);
  }
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  std::string station;
  if (ZXsetGetStation(labelSet, station) != 0) return ZX_ERR_VALUE;
  std::string text;
  ZXreadFile(plotPath, text, ZX_TEXT_FILE_BOUND);
  if (!station.empty()) {
    for (const auto& block : ZXplotParse(text))
      if (block.name == station) return block.number;
  }
  std::string numberText;
  ZXsetGetStationNr(labelSet, numberText);
  const int number = tqv::text::AtoI(numberText);
  newBlock = tqv::text::Format("N: %d\r\nS: %s\r\n", number, station.c_str());
  for (int j = 1; j <= digCount; ++j) {
    std::string name;
    ZXdigGetName(setNumber, j, name);
    newBlock += tqv::text::Format("D %d : %-8.8s\r\n", j - 1, name.c_str());
  }
  for (int j = 1; j <= anaCount; ++j) {
    std::string name, unit;
    float factor = 0;
    ZXanaGetName(setNumber, j, name);
    ZXanaGetUnit(setNumber, j, unit);
    ZXanaGetFactor(setNumber, j, factor);
    newBlock += tqv::text::Format("A %d : %-8.8s /TR:%f /UN:%s \r\n", j - 1, name.c_str(),
                                  static_cast<double>(factor) * 3200.0, unit.c_str());
  }
  return number;
}

int CopyRecording(const ZXrecord& rec, const ZXpath& target) {
  std::string data;
  if (!tqv::fs::ReadFileBytes(ZXpathFull(rec.path), data)) return ZX_ERR_NOFILE;
  ZXatomicFile out(target, "wb");
  if (!out.ok()) return ZX_ERR_FILE;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out.file()) != data.size()) return ZX_ERR_FILE;
  std::unique_ptr<ZXatomicFile> companion;
  ZXpath fromC, toC;
  if (ZXbinCompanionOf(rec.path, fromC) && ZXpathExists(fromC) && ZXbinCompanionOf(target, toC)) {
    std::string text;
    if (!ZXreadFile(ZXpathFull(fromC), text, ZX_TEXT_FILE_BOUND)) return ZX_ERR_FILE;
    companion = std::make_unique<ZXatomicFile>(toC, "wb");
    if (!companion->ok()) return ZX_ERR_FILE;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), companion->file()) != text.size()) return ZX_ERR_FILE;
  }
  if (!out.Commit()) return ZX_ERR_FILE;
  if (companion && !companion->Commit()) return ZX_ERR_FILE;
  if (NativeDir(rec.path.directory) != NativeDir(target.directory)) {
    ZXpath fromPlot, toPlot;
    ZXpathMake(fromPlot, "plot.txt", rec.path.directory, ZX_FMT_BINREC);
    ZXpathMake(toPlot, "plot.txt", target.directory, ZX_FMT_BINREC);
    if (ZXpathExists(fromPlot)) {
      // A target naming file that is there but cannot be read is not
      // replaced by the source's blocks alone.
      std::string add, old;
      bool none = false;
      if (!ZXreadFile(ZXpathFull(fromPlot), add, ZX_TEXT_FILE_BOUND)) return ZX_ERR_FILE;
      if (!ZXreadFile(ZXpathFull(toPlot), old, ZX_TEXT_FILE_BOUND, &none) && !none) return ZX_ERR_FILE;
      if (!tqv::fs::WriteFileAtomic(ZXpathFull(toPlot), old + add)) return ZX_ERR_FILE;
    }
  }
  return 0;
}

// The recording's 32-byte head: station, recording number, rate code,
// counts, trigger position and time; false for a time it cannot hold.
bool HeadBytes(int station, int recordingNumber, int rateCode, int total, int position, int anaCount, int digCount,
               ZXtime trigger, std::string& b) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ZXtimeSplit(trigger, year, month, day, hour, minute, second, ms)) return false;
  Put8(b, station);
  Put16(b, recordingNumber);
  Put8(b, rateCode);
  Put24(b, 0);
  Put24(b, total - 1);
  Put24(b, position);
  Put8(b, (digCount + 7) / 8);
  Put8(b, anaCount);
  Put8(b, 0);
  Put8(b, 0);
  Put16(b, 0);
  Put8(b, 0);
  Put8(b, ms / 10);
  Put8(b, second);
  Put8(b, minute);
  Put8(b, hour);
  Put8(b, day);
  Put8(b, month + 1);
  Put8(b, year);
  Put24(b, 0);
  Put8(b, 1);
  Put8(b, 0);
  return true;
}

// One channel record: its head (kind, number, code), the total samples in
// blocks of at most 255 (the count, a repeat of 0, then each sample as put
// writes it) and the empty block that ends it. ZX_ERR_VALUE when put refuses
// a sample.
template <typename Put>
int ChannelRecord(std::string& b, int kind, int number, int code, int total, Put put) {
  Put8(b, kind);
  Put8(b, number);
  Put8(b, code);
  for (int at = 0; at < total; at += 255) {
    const int n = std::min(255, total - at);
    Put8(b, n);
    Put16(b, 0);
    for (int k = 0; k < n; ++k)
      if (!put(at + k)) return ZX_ERR_VALUE;
  }
  Put8(b, 0);
  return ZX_OK;
}

// What the save says of an even analogue channel whose values are not all
// steps of 16 raw units.
void SayTwelveBits(int setNumber, int channel) {
  std::string name, unit;
  float factor = 0;
  ZXanaGetName(setNumber, channel, name);
  ZXanaGetUnit(setNumber, channel, unit);
  ZXanaGetFactor(setNumber, channel, factor);
  ZXsetSaveNote(tqv::text::Format("Channel %d \"%s\": a recorder file holds it in steps of 16 of its raw units (%s %s); "
                                  "each value written cut toward zero to its step",
                                  channel, name.c_str(), tqv::text::Format("%.6g", 16.0 * factor).c_str(),
                                  unit.c_str()));
}

// What the save says of a trigger time whose milliseconds lie between
// hundredths of a second, which a recorder file holds (cut to the
// hundredth).
void SayTriggerHundredths(ZXtime trigger) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ZXtimeSplit(trigger, year, month, day, hour, minute, second, ms) || ms % 10 == 0) return;
  ZXsetSaveNote(tqv::text::Format("the trigger time %02d:%02d:%02d.%03d is written as %02d:%02d:%02d.%02d: a recorder "
                                  "file holds it to the hundredth of a second",
                                  hour, minute, second, ms, hour, minute, second, ms / 10));
}

// One channel block per analogue channel, samples in runs of at most 255.
int AnalogueBlocks(int setNumber, int anaCount, int total, std::string& b) {
  std::vector<int> values(static_cast<size_t>(total) + 1), flags(static_cast<size_t>(total) + 1);
  for (int i = 0; i < anaCount; ++i) {
    int delivered = 0;
    if (ZXanaGetRaw(setNumber, i + 1, 1, total, 1, delivered, values.data(), flags.data()) != 0 || delivered < total)
      return ZX_ERR_VALUE;
    int beyond = -1;  // the sample whose value 16 bits cannot hold
    bool between = false;  // a value of an even channel between its steps
    const int rc = ChannelRecord(b, 1, i, 0, total, [&](int sample) {
      const int v = values[sample];
      if (v < -32768 || v > 32767) {  // beyond what 16 bits hold
        beyond = sample;
        return false;
      }
      if (i % 2 == 0) between = between || v % 16 != 0;
      Put16(b, i % 2 == 0 ? (v / 16 - 2048) * 16 : v - 32768);
      return true;
    });
    if (rc != ZX_OK && beyond >= 0) {
      std::string name;
      ZXanaGetName(setNumber, i + 1, name);
      return ZXreasonSet(rc, ZXwhy::writeValue16, i + 1, name.c_str(), values[static_cast<size_t>(beyond)], beyond + 1);
    }
    if (rc != ZX_OK) return rc;
    if (between) SayTwelveBits(setNumber, i + 1);
  }
  return ZX_OK;
}

// One block per group of eight digital channels, a byte per sample.
int DigitalBlocks(int setNumber, int digCount, int total, std::string& b) {
  std::vector<int> flags(static_cast<size_t>(total) + 1);
  const int groups = (digCount + 7) / 8;
  std::vector<std::vector<int>> bits(8, std::vector<int>(static_cast<size_t>(total) + 1));
  for (int g = 0; g < groups; ++g) {
    for (int bit = 0; bit < 8; ++bit) {
      const int channel = 8 * g + bit + 1;
      std::fill(bits[bit].begin(), bits[bit].end(), 0);
      if (channel > digCount) continue;
      int delivered = 0;
      if (ZXdigGetRaw(setNumber, channel, 1, total, 1, delivered, bits[bit].data(), flags.data()) != 0 ||
          delivered < total)
        return ZX_ERR_VALUE;
    }
    ChannelRecord(b, 0, g, 1, total, [&](int sample) {
      int byte = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (bits[bit][sample]) byte |= 1 << bit;
      Put8(b, byte);
      return true;
    });
  }
  return ZX_OK;
}

}  // namespace

void ZXbinTargetFiles(const ZXpath& target, std::vector<ZXpath>& out) {
  out = {target};
  ZXpath companion;
  if (ZXbinCompanionOf(target, companion)) out.push_back(companion);
}

int ZXbinSave(int setNumber, ZXpath target) {
  if (!IsBinaryName(target.fileName)) return ZX_ERR_BINNAME;
  int count = 0;
  int ids[ZX_MAX_SET_RECORDS] = {};
  if (ZXsetGetRecords(setNumber, count, ids) != 0 || count < 1) return ZX_ERR_VALUE;
  ZXrecord* first = nullptr;
  if (ZXrecLookup(ids[0], first) != 1 || !first) return ZX_ERR_VALUE;

  ZXpath companion;
  ZXbinCompanionOf(target, companion);
  std::string commentDir, commentName;
  const bool hasComment = ZXsetGetHeaderPath(setNumber, 0, commentDir, commentName) == 0;

  if (count == 1 && first->path.format == ZX_FMT_BINREC) return CopyRecording(*first, target);
  // Positions no sample covers are not filled with zeros.
  if (const int held = ZXsetHoldsItsSamples(setNumber); held != ZX_OK) return held;

  int rate = 0, anaCount = 0, digCount = 0, position = 0;
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  ZXtime trigger;
  if (ZXsetGetRate(setNumber, rate) != 0 || ZXsetGetChannelCounts(setNumber, anaCount, digCount) != 0 ||
      ZXsetGetCounts(setNumber, recorded, samples, lead, trail, total) != 0 ||
      ZXsetGetTriggerPos(setNumber, position) != 0 || ZXsetGetTrigger(setNumber, trigger) != 0)
    return ZX_ERR_VALUE;
  // Only rates the rate byte can say exactly, and counts its fields can hold.
  const int rateCode = ZXbinCodeOfRate(rate);
  if (rateCode < 0) return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::writeRate, rate);
  const struct {
    const char* what;
    long long value, most;
  } counts[] = {{"samples", total, 0xFFFFFF}, {"the trigger's sample", position, 0xFFFFFF},
                {"analogue channels", anaCount, 255}, {"digital channels", digCount, 255 * 8}};
  for (const auto& c : counts)
    if (c.value > c.most) return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::writeCount, c.what, c.value, "a recorder file", c.most);
  if (total < 1) return ZX_ERR_VALUE;
  // The trigger field counts from the sample before the first.
  if (position < 0)
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::writeTriggerBefore, 1LL - position, "recorder file", 1);

  std::string plotPath, newBlock;
  const int station = SettleStation(setNumber, target, anaCount, digCount, plotPath, newBlock);

  int recordingNumber = count == 1 ? first->recordingNumber : 1;
  if (recordingNumber < 1 || recordingNumber > 999) recordingNumber = 1;

  std::string b;
  if (!HeadBytes(station, recordingNumber, rateCode, total, position, anaCount, digCount, trigger, b))
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::writeTime, "recorder file");
  int rc = AnalogueBlocks(setNumber, anaCount, total, b);
  if (rc == ZX_OK) rc = DigitalBlocks(setNumber, digCount, total, b);
  if (rc != ZX_OK) return rc;
  SayTriggerHundredths(trigger);
  Put8(b, 0xFF);
  Put8(b, 0);
  Put8(b, 0x80);

  ZXatomicFile out(target, "wb");
  if (!out.ok()) return ZX_ERR_FILE;
  if (std::fwrite(b.data(), 1, b.size(), out.file()) != b.size()) return ZX_ERR_FILE;
  std::unique_ptr<ZXatomicFile> comment;
  if (hasComment && !companion.fileName.empty()) {
    ZXpath source;
    ZXpathMake(source, commentName, commentDir, ZX_FMT_BINREC);
    comment = ZXatomicCopyOf(source, companion);
  }
  if (!newBlock.empty()) {
    // A naming file that is there but cannot be read keeps its blocks.
    std::string old;
    bool none = false;
    if (ZXreadFile(plotPath, old, ZX_TEXT_FILE_BOUND, &none) || none) {
      if (!old.empty() && old.back() != '\n') old += "\r\n";
      tqv::fs::WriteFileAtomic(plotPath, old + newBlock);
    }
  }
  if (!out.Commit()) return ZX_ERR_FILE;
  if (comment && comment->ok()) comment->Commit();
  return 0;
}
