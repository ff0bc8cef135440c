// Opening COMTRADE recordings: configuration, channels, ASCII samples.
#include "zentrix/records/comtrade_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/base/thread_pool.h"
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

constexpr size_t kReleaseStep = size_t{4} << 20;
constexpr size_t kSideBySideBytes = size_t{4} << 20;
constexpr size_t kPieceReleaseStep = size_t{1} << 20;

// How many lines ZXcomLines gives for a piece of text that starts at a line
// start and ends after a line end or at the end of the text.
size_t CountLines(std::string_view piece) {
  constexpr size_t longest = ZX_COM_LINE_SIZE - 1;
  size_t n = 0, pos = 0;
  while (pos < piece.size()) {
    const void* nl = std::memchr(piece.data() + pos, '\n', piece.size() - pos);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - piece.data()) : piece.size();
    const size_t length = end - pos;
    n += length == 0 ? 1 : (length - 1) / longest + 1;
    pos = end + 1;
  }
  return n;
}

// Reads the data lines in pieces side by side into the compact blocks of
// every segment (writers: per segment, per channel). False when a line is
// missing or short or a value needs the wide form: nothing is certain then.
bool ReadSideBySide(const ZXcomConfig& cfg, tqv::fs::MappedFile& file,
                    std::vector<std::vector<ZXblockWriter>>& writers) {
  const std::string_view data = file.view();
  const int channels = cfg.anaCount + cfg.digCount;
  // Pieces start right after a line end.
  const size_t wanted = static_cast<size_t>(tqv::base::UsableCores()) * 4;
  std::vector<size_t> bounds{0};
  for (size_t k = 1; k < wanted; ++k) {
    size_t at = std::max(data.size() / wanted * k, bounds.back());
    const void* nl = at < data.size() ? std::memchr(data.data() + at, '\n', data.size() - at) : nullptr;
    at = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data.data()) + 1 : data.size();
    if (at > bounds.back() && at < data.size()) bounds.push_back(at);
  }
  bounds.push_back(data.size());
  const size_t pieces = bounds.size() - 1;
  std::vector<std::int64_t> first(pieces + 1, 0);
  // Counted in stretches, each given back at once: the whole text is never
  // held in memory.
  tqv::base::ParallelFor(pieces, [&](size_t k) {
    std::int64_t n = 0;
    for (size_t at = bounds[k]; at < bounds[k + 1];) {
      size_t stop = std::min(bounds[k + 1], at + kPieceReleaseStep);
      const void* nl = std::memchr(data.data() + stop - 1, '\n', bounds[k + 1] - stop + 1);
      stop = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data.data()) + 1 : bounds[k + 1];
      n += static_cast<std::int64_t>(CountLines(data.substr(at, stop - at)));
      file.ReleaseRange(at, stop);
      at = stop;
    }
    first[k + 1] = n;
  });
  for (size_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
  // First line of each segment.
  std::vector<std::int64_t> segFirst{0};
  for (const auto& seg : cfg.segments) segFirst.push_back(segFirst.back() + seg.count);
  if (first[pieces] < segFirst.back()) return false;

  std::atomic<bool> failed{false};
  tqv::base::ParallelFor(pieces, [&](size_t k) {
    const std::string_view piece = data.substr(bounds[k], bounds[k + 1] - bounds[k]);
    ZXcomLines lines(piece);
    std::vector<std::int32_t> values(static_cast<size_t>(channels) + 1);
    std::int64_t g = first[k];
    const std::int64_t end = std::min(first[k + 1], segFirst.back());
    size_t seg = 0;
    size_t released = 0;
    while (g < end) {
      while (g >= segFirst[seg + 1]) ++seg;
      // Values of this piece in this segment; the 64-value stretches at
      // its two ends may be shared with the pieces beside it.
      const std::int64_t from = g - segFirst[seg];
      const std::int64_t to = std::min(end, segFirst[seg + 1]) - segFirst[seg];
      const std::int64_t sharedLow = from >> 6, sharedHigh = (to - 1) >> 6;
      std::vector<ZXblockWriter>& w = writers[seg];
      for (std::int64_t j = from; j < to; ++j, ++g) {
        std::string_view line;
        if (!lines.Next(line) || !ZXcomParseDataLine(line, channels, values.data())) {
          failed = true;
          return;
        }
        const bool shared = (j >> 6) == sharedLow || (j >> 6) == sharedHigh;
        for (int c = 0; c < channels; ++c)
          if (!w[static_cast<size_t>(c)].PutCompact(static_cast<size_t>(j), values[static_cast<size_t>(c)], shared)) {
            failed = true;
            return;
          }
        const size_t at = static_cast<size_t>(line.data() - piece.data());
        if (at >= released + kPieceReleaseStep) {
          if (failed.load(std::memory_order_relaxed)) return;
          file.ReleaseRange(bounds[k] + released, bounds[k] + at);
          released = at;
        }
      }
    }
  });
  return !failed.load();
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

  // Large texts are read in pieces side by side when more than one core
  // can work; anything out of the ordinary there leaves the reading to the
  // plain way below.
  if (data.size() >= kSideBySideBytes && tqv::base::UsableCores() > 1) {
    std::vector<size_t> had;
    for (int i = 0; i < cfg.anaCount; ++i) {
      ZXanaChan* chan = nullptr;
      if (ZXanaLookup(id, i + 1, chan) != 0 || !chan) return 1;
      had.push_back(chan->blocks.size());
    }
    for (int i = 0; i < cfg.digCount; ++i) {
      ZXdigChan* chan = nullptr;
      if (ZXdigLookup(id, i + 1, chan) != 0 || !chan) return 1;
      had.push_back(chan->blocks.size());
    }
    std::vector<std::vector<ZXblockWriter>> writers(cfg.segments.size(),
                                                    std::vector<ZXblockWriter>(static_cast<size_t>(channels)));
    bool made = true;
    for (size_t k = 0; k < cfg.segments.size() && made; ++k) {
      const ZXsegment& seg = cfg.segments[k];
      for (int i = 0; i < cfg.anaCount && made; ++i) {
        ZXanaChan* chan = nullptr;
        made = ZXanaLookup(id, i + 1, chan) == 0 &&
               ZXanaAddCompactBlock(chan, seg.rate, seg.count, writers[k][static_cast<size_t>(i)]) == 0;
      }
      for (int i = 0; i < cfg.digCount && made; ++i) {
        ZXdigChan* chan = nullptr;
        made = ZXdigLookup(id, i + 1, chan) == 0 &&
               ZXdigAddCompactBlock(chan, seg.rate, seg.count, writers[k][static_cast<size_t>(cfg.anaCount + i)]) == 0;
      }
    }
    // Blocks move as a channel's list grows: the writers are made once
    // all are there.
    for (size_t k = 0; k < cfg.segments.size() && made; ++k) {
      for (int i = 0; i < cfg.anaCount; ++i) {
        ZXanaChan* chan = nullptr;
        ZXanaLookup(id, i + 1, chan);
        writers[k][static_cast<size_t>(i)] = ZXblockWriter(&chan->blocks[had[static_cast<size_t>(i)] + k]);
      }
      for (int i = 0; i < cfg.digCount; ++i) {
        ZXdigChan* chan = nullptr;
        ZXdigLookup(id, i + 1, chan);
        const size_t c = static_cast<size_t>(cfg.anaCount + i);
        writers[k][c] = ZXblockWriter(&chan->blocks[had[c] + k]);
      }
    }
    if (made && ReadSideBySide(cfg, file, writers)) return 0;
    for (int i = 0; i < cfg.anaCount; ++i) {
      ZXanaChan* chan = nullptr;
      ZXanaLookup(id, i + 1, chan);
      chan->blocks.resize(had[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < cfg.digCount; ++i) {
      ZXdigChan* chan = nullptr;
      ZXdigLookup(id, i + 1, chan);
      chan->blocks.resize(had[static_cast<size_t>(cfg.anaCount + i)]);
    }
  }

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
    // Nine digits cannot pass the 32-bit range; past them the value stops
    // growing once it has.
    std::uint32_t small = 0;
    int digits = 0;
    unsigned d = 0;
    while (digits < 9 && p < size && (d = static_cast<unsigned>(begin[p] - '0')) <= 9) {
      small = small * 10 + d;
      ++p;
      ++digits;
    }
    long long v = small;
    if (digits == 9)
      while (p < size && (d = static_cast<unsigned>(begin[p] - '0')) <= 9) {
        if (v <= INT_MAX) v = v * 10 + d;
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
