// Opening COMTRADE recordings: configuration, channels, ASCII samples.
#include "zentrix/records/comtrade_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

bool ReadWhole(const ZXpath& path, std::string& out) { return tqv::fs::ReadFileBytes(ZXpathFull(path), out); }

ZXpath WithExtension(const ZXpath& path, std::string_view ext) {
  ZXpath p = path;
  ZXextSet(p.fileName, ext);
  return p;
}

int MakeTime(const ZXcomDate& d, ZXtime& out) {
  return ZXtimeMake(d.year, d.month - 1, d.day, d.hour, d.minute, d.second, d.ms, out) ? 0 : 1;
}

int HighestRate(const ZXcomConfig& cfg) {
  int rate = 0;
  for (const auto& s : cfg.segments) rate = std::max(rate, s.rate);
  return rate;
}

// Reads the samples of every segment from the ASCII data text into one block
// per channel and segment. 1 when a line is missing or short or a block
// cannot be had; 7 when the time axis of the channels is more than the
// data justify. The text is read once, front to back; what has been read
// is given back to the mapping as the reading goes on.
int ReadSamples(int id, const ZXcomConfig& cfg, tqv::fs::MappedFile& file) {
  const std::string_view data = file.view();
  const int channels = cfg.anaCount + cfg.digCount;
  // Every data line holds at least a comma per field and its line end: a
  // recording claiming more lines than the data can hold is refused before
  // anything is allocated for it.
  long long total = 0;
  for (const auto& s : cfg.segments) total += s.count;
  const long long minLine = channels + 2;
  if (total * minLine > static_cast<long long>(data.size()) + minLine) return 1;
  // The time axis at the highest rate (slower segments stand for several
  // positions each) times the channels must be justified by the data too.
  const std::int64_t positions = ZXrecPositionsAt(cfg.segments.data(), static_cast<int>(cfg.segments.size()),
                                                  HighestRate(cfg));
  if (positions < 0 || !ZXrecValuesJustified(positions * std::max(1, channels), static_cast<std::int64_t>(data.size())))
    return ZX_ERR_FORMAT;

  constexpr size_t kReleaseStep = size_t{4} << 20;
  size_t released = 0;
  ZXcomLines lines(data);
  std::vector<std::int32_t> values(static_cast<size_t>(channels) + 1);
  std::vector<ZXblockWriter> blocks(static_cast<size_t>(channels));
  for (const auto& seg : cfg.segments) {
    for (int i = 0; i < cfg.anaCount; ++i) {
      ZXanaChan* chan = nullptr;
      if (ZXanaLookup(id, i + 1, chan) != 0 || !chan) return 1;
      if (ZXanaAddCompactBlock(chan, seg.rate, seg.count, blocks[static_cast<size_t>(i)]) != 0) return 1;
    }
    for (int i = 0; i < cfg.digCount; ++i) {
      ZXdigChan* chan = nullptr;
      if (ZXdigLookup(id, i + 1, chan) != 0 || !chan) return 1;
      if (ZXdigAddCompactBlock(chan, seg.rate, seg.count, blocks[static_cast<size_t>(cfg.anaCount + i)]) != 0)
        return 1;
    }
    for (int j = 0; j < seg.count; ++j) {
      std::string_view line;
      if (!lines.Next(line)) return 1;
      if (!ZXcomParseDataLine(line, channels, values.data())) return 1;
      for (int c = 0; c < channels; ++c)
        if (!blocks[static_cast<size_t>(c)].Put(static_cast<size_t>(j), values[static_cast<size_t>(c)])) return 1;
      const size_t at = static_cast<size_t>(line.data() - data.data());
      if (at >= released + kReleaseStep) {
        released = at;
        file.Release(at);
      }
    }
  }
  return 0;
}

}  // namespace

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
    long long v = 0;
    while (p < size && static_cast<unsigned>(begin[p] - '0') <= 9) {
      if (v <= INT_MAX) v = v * 10 + (begin[p] - '0');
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

int ZXcomOpen(int setNumber, ZXpath path, int id, ZXrecord& rec) {
  // The single-file form (.CFF) is not read.
  std::string ext = path.fileName.substr(path.fileName.rfind('.') == std::string::npos ? path.fileName.size()
                                                                                        : path.fileName.rfind('.') + 1);
  for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "CFF") return ZX_ERR_UNSUPPORTED;
  ZXpath cfgPath = WithExtension(path, "CFG");
  if (!ZXpathExists(cfgPath)) return ZX_ERR_NOFILE;
  std::string text;
  if (!ReadWhole(cfgPath, text)) return ZX_ERR_NOFILE;

  ZXcomConfig cfg;
  int rc = ZXcomParseConfig(text, cfg);
  if (rc != 0) return rc;
  if (cfg.formatError && ZXconverterMode()) return ZX_ERR_FORMAT;

  // Display set 0 keeps its labels in those of set 1.
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  if (cfg.hasStation) ZXsetSetStation(labelSet, cfg.station);
  ZXsetSetObject(labelSet, "");

  ZXtime start, trigger;
  if (MakeTime(cfg.start, start) != 0 || MakeTime(cfg.trigger, trigger) != 0) return 1;

  rec.hasFrequency = cfg.hasFrequency ? 1 : 0;
  rec.nominalFrequency = cfg.frequency;
  rec.segmentCount = static_cast<int>(cfg.segments.size());
  rec.recordedCount = 0;
  rec.recordedRate = HighestRate(cfg);
  for (size_t k = 0; k < cfg.segments.size(); ++k) {
    rec.segments[k] = cfg.segments[k];
    rec.recordedCount += cfg.segments[k].count;
  }
  rec.anaCount = cfg.anaCount;
  rec.digCount = cfg.digCount;
  rec.leadPad = 0;
  rec.trailPad = 0;
  rec.startTime = start;
  rec.triggerTime = trigger;
  rec.scale = 1.0;

  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaNew(id, i + 1, chan) != 0 || !chan) {
      ZXchanFreeRecord(id);
      return 1;
    }
    chan->name = cfg.analogue[i].name;
    chan->unit = cfg.analogue[i].unit;
    chan->scale = cfg.analogue[i].scale;
    chan->dcOffset = cfg.analogue[i].dcOffset;
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    if (ZXdigNew(id, i + 1, chan) != 0 || !chan) {
      ZXchanFreeRecord(id);
      return 1;
    }
    chan->name = cfg.digital[i];
  }
  if (rec.recordedRate > 0) ZXrecApplyRate(id, rec.recordedRate);

  if (!cfg.formatError) {
    ZXpath datPath = WithExtension(path, "DAT");
    // The samples of an ASCII data file, where it is or as Bundlex made it.
    auto read = [&](std::string_view asciiPath) {
      tqv::fs::MappedFile file;
      if (!file.Open(asciiPath)) return 1;
      return ReadSamples(id, cfg, file);
    };
    if (ZXpathExists(datPath)) {
      rc = cfg.binary ? ZXcomToAscii(ZXpathFull(cfgPath), read) : read(ZXpathFull(datPath));
      if (rc != 0) {
        ZXchanFreeRecord(id);
        return rc;
      }
      ZXrecCalcRanges(id);
    }
  }

  rec.secondPath = WithExtension(path, "HDR");
  rec.hasSecondPath = ZXpathExists(rec.secondPath) ? 1 : 0;
  return 0;
}
