// Opening COMTRADE recordings: configuration, channels, ASCII samples.
#include "zentrix/records/comtrade_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/pages.h"
#include "platform/base/thread_pool.h"
#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "platform/fs/read_only_file.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_fields.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

bool ReadWhole(const ZXpath& path, std::string& out) { return tqv::fs::ReadFileBytes(ZXpathFull(path), out); }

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
// Bytes a buffered reader holds: lines longer than that are read from the
// mapped file instead.
constexpr size_t kBufferBytes = size_t{64} << 10;
// The pieces read side by side share this much buffer room among the
// threads that read them, each at least kLeastShare: on few cores each
// keeps the whole kBufferBytes (fewer reads), on many the room stays
// bounded.
constexpr size_t kSharedBufferBytes = size_t{128} << 10;
constexpr size_t kLeastShare = size_t{16} << 10;

size_t BufferShare() {
  const size_t threads = static_cast<size_t>(std::max(1, tqv::base::UsableCores()));
  return std::clamp(kSharedBufferBytes / threads, kLeastShare, kBufferBytes);
}
// Lines read side by side before their values are stored (a digital
// channel's word).
constexpr size_t kTileLines = 64;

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

// The lines of the bytes begin .. end of a data file (begin at a line
// start, end at a line start or the file's end), read into a buffer of its
// own a stretch of whole lines at a time: the lines and values are those
// of ZXcomLines and ZXcomNextDataLine on the whole text. A line that does
// not fit the buffer, or a read error, stops it (failed()).
class BufferedLines {
 public:
  BufferedLines(const tqv::fs::ReadOnlyFile& file, size_t begin, size_t end, size_t room = kBufferBytes)
      : file_(file), at_(begin), end_(std::min(end, file.size())), room_(room), buf_(new char[room]) {}

  bool NextData(int count, std::int32_t* values) {
    if (lines_.position() >= lines_.text().size() && !Fill()) return false;
    return ZXcomNextDataLine(lines_, count, values);
  }
  // Adds the number of lines to n; false when failed.
  bool Count(std::int64_t& n) {
    while (Fill()) n += static_cast<std::int64_t>(CountLines(lines_.text()));
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  // The next stretch of whole lines; false at the end or on failure.
  bool Fill() {
    std::memmove(buf_.get(), buf_.get() + used_, have_ - used_);
    have_ -= used_;
    used_ = 0;
    const size_t want = std::min(room_ - have_, end_ - at_);
    if (want > 0) {
      const long long got = file_.ReadAt(at_, buf_.get() + have_, want);
      if (got < 0) {
        failed_ = true;
        return false;
      }
      // A file that became shorter ends where its bytes end.
      if (static_cast<size_t>(got) < want) end_ = at_ + static_cast<size_t>(got);
      at_ += static_cast<size_t>(got);
      have_ += static_cast<size_t>(got);
    }
    if (have_ == 0) return false;
    if (at_ == end_) {
      used_ = have_;
    } else {
      const void* nl = ::memrchr(buf_.get(), '\n', have_);
      if (nl == nullptr) {
        failed_ = true;
        return false;
      }
      used_ = static_cast<size_t>(static_cast<const char*>(nl) - buf_.get()) + 1;
    }
    lines_ = ZXcomLines(std::string_view(buf_.get(), used_));
    return true;
  }

  const tqv::fs::ReadOnlyFile& file_;
  size_t at_, end_;
  size_t room_;
  std::unique_ptr<char[]> buf_;
  size_t have_ = 0, used_ = 0;
  ZXcomLines lines_{std::string_view()};
  bool failed_ = false;
};

// Where the line after offset at starts (the file's size when none does);
// npos on a read error.
size_t LineStartAfter(const tqv::fs::ReadOnlyFile& file, size_t at) {
  char window[4096];
  while (at < file.size()) {
    const long long got = file.ReadAt(at, window, sizeof window);
    if (got <= 0) return got < 0 ? std::string_view::npos : file.size();
    const void* nl = std::memchr(window, '\n', static_cast<size_t>(got));
    if (nl) return at + static_cast<size_t>(static_cast<const char*>(nl) - window) + 1;
    at += static_cast<size_t>(got);
  }
  return file.size();
}

// Reads the data lines in pieces side by side into the compact blocks of
// every segment (writers: per segment, per channel). False when a line is
// missing or short or a value needs the wide form (or a line is too long
// for a buffer): nothing is certain then.
bool ReadSideBySide(const ZXcomConfig& cfg, const tqv::fs::ReadOnlyFile& file,
                    std::vector<std::vector<ZXblockWriter>>& writers,
                    const std::vector<std::vector<std::int16_t*>>& narrowOf) {
  const size_t size = file.size();
  const int channels = cfg.anaCount + cfg.digCount;
  // Pieces start right after a line end.
  const size_t wanted = static_cast<size_t>(tqv::base::UsableCores()) * 4;
  std::vector<size_t> bounds{0};
  for (size_t k = 1; k < wanted; ++k) {
    size_t at = LineStartAfter(file, std::max(size / wanted * k, bounds.back()));
    if (at == std::string_view::npos) return false;
    if (at > bounds.back() && at < size) bounds.push_back(at);
  }
  bounds.push_back(size);
  const size_t pieces = bounds.size() - 1;
  std::vector<std::int64_t> first(pieces + 1, 0);
  const size_t share = BufferShare();
  std::atomic<bool> failed{false};
  tqv::base::ParallelFor(pieces, [&](size_t k) {
    std::int64_t n = 0;
    if (!BufferedLines(file, bounds[k], bounds[k + 1], share).Count(n)) failed = true;
    first[k + 1] = n;
  });
  if (failed.load()) return false;
  for (size_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
  // First line of each segment.
  std::vector<std::int64_t> segFirst{0};
  for (const auto& seg : cfg.segments) segFirst.push_back(segFirst.back() + seg.count);
  if (first[pieces] < segFirst.back()) return false;

  tqv::base::ParallelFor(pieces, [&](size_t k) {
    BufferedLines lines(file, bounds[k], bounds[k + 1], share);
    // Up to 64 lines are read into a tile and then stored a channel at a
    // time: a channel's values go to its block one after another (the
    // blocks of the channels often lie a whole number of pages apart, so
    // storing a line across them would keep evicting their cache lines),
    // and a digital channel's 64-value word is made in a register.
    const auto width = static_cast<size_t>(channels);
    std::vector<std::int32_t> tile(kTileLines * width);
    std::int64_t g = first[k];
    const std::int64_t end = std::min(first[k + 1], segFirst.back());
    size_t seg = 0;
    while (g < end) {
      while (g >= segFirst[seg + 1]) ++seg;
      // Values of this piece in this segment; the 64-value stretches at
      // its two ends may be shared with the pieces beside it.
      const std::int64_t from = g - segFirst[seg];
      const std::int64_t to = std::min(end, segFirst[seg + 1]) - segFirst[seg];
      const std::int64_t sharedLow = from >> 6, sharedHigh = (to - 1) >> 6;
      std::vector<ZXblockWriter>& w = writers[seg];
      for (std::int16_t* narrow : narrowOf[seg]) tqv::base::MakePagesPresent(narrow + from, narrow + to);
      for (std::int64_t j = from; j < to;) {
        // The lines up to the next 64-value stretch (tiles hold whole words).
        const std::int64_t tileEnd = std::min(to, (j | 63) + 1);
        const auto n = static_cast<size_t>(tileEnd - j);
        for (size_t r = 0; r < n; ++r)
          if (!lines.NextData(channels, tile.data() + r * width)) {
            failed = true;
            return;
          }
        const auto i = static_cast<size_t>(j);
        bool fits = true;
        for (size_t c = 0; c < static_cast<size_t>(cfg.anaCount); ++c)
          for (size_t r = 0; r < n; ++r) fits &= w[c].PutNarrow(i + r, tile[r * width + c]);
        const bool shared = (j >> 6) == sharedLow || (j >> 6) == sharedHigh;
        for (size_t c = static_cast<size_t>(cfg.anaCount); c < width; ++c) {
          std::uint64_t ones = 0;
          for (size_t r = 0; r < n; ++r) {
            const std::int32_t v = tile[r * width + c];
            fits &= v == 0 || v == 1;
            ones |= static_cast<std::uint64_t>(v & 1) << r;
          }
          // Only the ones are stored: the words start as zeros.
          for (; ones != 0; ones &= ones - 1) w[c].PutBit(i + static_cast<size_t>(__builtin_ctzll(ones)), 1, shared);
        }
        if (!fits) {
          failed = true;
          return;
        }
        g += tileEnd - j;
        j = tileEnd;
        if (failed.load(std::memory_order_relaxed)) return;
      }
    }
  });
  return !failed.load();
}

// Adds a block for each channel of one segment and the writers that fill
// them (writers[c], analogue channels first); 1 when one cannot be had.
int AddSegmentBlocks(int id, const ZXcomConfig& cfg, const ZXsegment& seg, std::vector<ZXblockWriter>& writers) {
  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaLookup(id, i + 1, chan) != 0 || !chan) return ZX_ERR_VALUE;
    if (ZXanaAddCompactBlock(chan, seg.rate, seg.count, writers[static_cast<size_t>(i)]) != 0) return ZX_ERR_MEMORY;
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    if (ZXdigLookup(id, i + 1, chan) != 0 || !chan) return ZX_ERR_VALUE;
    if (ZXdigAddCompactBlock(chan, seg.rate, seg.count, writers[static_cast<size_t>(cfg.anaCount + i)]) != 0)
      return ZX_ERR_MEMORY;
  }
  return 0;
}

// The number of blocks of each channel (analogue first), and going back to them.
std::vector<size_t> BlockCounts(int id, const ZXcomConfig& cfg) {
  std::vector<size_t> had;
  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    had.push_back(ZXanaLookup(id, i + 1, chan) == 0 && chan ? chan->blocks.size() : 0);
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    had.push_back(ZXdigLookup(id, i + 1, chan) == 0 && chan ? chan->blocks.size() : 0);
  }
  return had;
}

void DropBlocksAfter(int id, const ZXcomConfig& cfg, const std::vector<size_t>& had) {
  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaLookup(id, i + 1, chan) == 0 && chan) chan->blocks.resize(had[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    if (ZXdigLookup(id, i + 1, chan) == 0 && chan) chan->blocks.resize(had[static_cast<size_t>(cfg.anaCount + i)]);
  }
}

// Reads the samples line by line: next(values) gives the values of the
// next data line (false when it is missing or short), done(n) is told how
// far it has come (lines read so far are not needed again).
template <class Next>
int ReadPlain(int id, const ZXcomConfig& cfg, Next&& next) {
  const int channels = cfg.anaCount + cfg.digCount;
  std::vector<std::int32_t> values(static_cast<size_t>(channels) + 1);
  std::vector<ZXblockWriter> blocks(static_cast<size_t>(channels));
  for (const auto& seg : cfg.segments) {
    if (AddSegmentBlocks(id, cfg, seg, blocks) != 0) return ZX_ERR_MEMORY;
    for (int j = 0; j < seg.count; ++j) {
      if (!next(values.data())) return ZX_ERR_VALUE;
      for (int c = 0; c < channels; ++c)
        if (!blocks[static_cast<size_t>(c)].Put(static_cast<size_t>(j), values[static_cast<size_t>(c)])) return ZX_ERR_MEMORY;
    }
  }
  return 0;
}

// Reads the samples of every segment from the ASCII data text into one block
// per channel and segment. 1 when a line is missing or short or a block
// cannot be had; 7 when the time axis of the channels is more than the
// data justify. The text goes through a buffer of whole lines; only a file
// with lines too long for it is mapped instead (and what has been read is
// given back to the mapping as the reading goes on).
int ReadSamples(int id, const ZXcomConfig& cfg, std::string_view asciiPath) {
  tqv::fs::ReadOnlyFile file;
  if (!file.Open(asciiPath)) return ZX_ERR_FILE;
  const size_t size = file.size();
  const int channels = cfg.anaCount + cfg.digCount;
  // Every data line holds at least a comma per field and its line end: a
  // recording claiming more lines than the data can hold is refused before
  // anything is allocated for it.
  long long total = 0;
  for (const auto& s : cfg.segments) total += s.count;
  const long long minLine = channels + 2;
  if (total * minLine > static_cast<long long>(size) + minLine) return ZX_ERR_VALUE;
  // The time axis at the highest rate (slower segments stand for several
  // positions each) times the channels must be justified by the data too.
  const std::int64_t positions = ZXrecPositionsAt(cfg.segments.data(), static_cast<int>(cfg.segments.size()),
                                                  HighestRate(cfg));
  if (positions < 0 || !ZXrecValuesJustified(positions * std::max(1, channels), static_cast<std::int64_t>(size)))
    return ZX_ERR_FORMAT;

  const std::vector<size_t> had = BlockCounts(id, cfg);
  // Large texts are read in pieces side by side when more than one core
  // can work; anything out of the ordinary there leaves the reading to the
  // plain way below.
  if (size >= kSideBySideBytes && tqv::base::UsableCores() > 1) {
    std::vector<std::vector<ZXblockWriter>> writers(cfg.segments.size(),
                                                    std::vector<ZXblockWriter>(static_cast<size_t>(channels)));
    bool made = true;
    // Each segment's analogue values, as the writers store them.
    std::vector<std::vector<std::int16_t*>> narrowOf(cfg.segments.size());
    for (size_t k = 0; k < cfg.segments.size() && made; ++k) made = AddSegmentBlocks(id, cfg, cfg.segments[k], writers[k]) == 0;
    // Blocks move as a channel's list grows: the writers are made once
    // all are there.
    for (size_t k = 0; k < cfg.segments.size() && made; ++k) {
      for (int i = 0; i < cfg.anaCount; ++i) {
        ZXanaChan* chan = nullptr;
        ZXanaLookup(id, i + 1, chan);
        writers[k][static_cast<size_t>(i)] = ZXblockWriter(&chan->blocks[had[static_cast<size_t>(i)] + k]);
        narrowOf[k].push_back(chan->blocks[had[static_cast<size_t>(i)] + k].narrow.data());
      }
      for (int i = 0; i < cfg.digCount; ++i) {
        ZXdigChan* chan = nullptr;
        ZXdigLookup(id, i + 1, chan);
        const size_t c = static_cast<size_t>(cfg.anaCount + i);
        writers[k][c] = ZXblockWriter(&chan->blocks[had[c] + k]);
      }
    }
    if (made && ReadSideBySide(cfg, file, writers, narrowOf)) return 0;
    DropBlocksAfter(id, cfg, had);
  }

  {
    BufferedLines lines(file, 0, size);
    const int rc = ReadPlain(id, cfg, [&](std::int32_t* values) { return lines.NextData(channels, values); });
    if (!lines.failed()) return rc;
    DropBlocksAfter(id, cfg, had);
  }
  tqv::fs::MappedFile mapped;
  if (!mapped.Open(asciiPath)) return ZX_ERR_FILE;
  ZXcomLines lines(mapped.view());
  size_t released = 0;
  return ReadPlain(id, cfg, [&](std::int32_t* values) {
    if (!ZXcomNextDataLine(lines, channels, values)) return false;
    if (lines.position() >= released + kReleaseStep) {
      released = lines.position();
      mapped.Release(released);
    }
    return true;
  });
}

// The values of the usual data line at t[p]: two fields skipped, then
// count numbers of at most nine digits (blanks and a sign before them),
// each after one comma. p is left after the last value; false for any
// other line. FeedAtEnd: the text's last byte is a line feed.
template <bool FeedAtEnd>
bool ReadUsualValues(const char* t, size_t size, size_t& pos, int count, std::int32_t* values) {
  const auto in = [size](size_t p) { return FeedAtEnd || p < size; };
  size_t p = pos;
  if (count <= 0 || p >= size) return false;
  for (int skip = 0; skip < 2; ++skip) {
    while (in(p) && t[p] != ',' && t[p] != '\n') ++p;
    if (!in(p) || t[p] != ',') return false;
    ++p;
  }
  for (int k = 0; k < count; ++k) {
    // Four fields of one digit 0 or 1 at once (what digital channels
    // mostly hold), with the comma to the next value or the line's end.
    while (k + 4 <= count && p + 8 <= size) {
      const std::uint64_t w = zx_com_fields::Load8(t + p);
      if (k + 4 < count ? !zx_com_fields::FourBits(w) : !zx_com_fields::LastFourBits(w)) break;
      zx_com_fields::PutFourBits(w, values + k);
      k += 4;
      p += 8;
      if (k == count) {
        pos = p - 1;
        return true;
      }
    }
    while (in(p) && (t[p] == ' ' || t[p] == '\t')) ++p;
    bool negative = false;
    if (in(p) && (t[p] == '-' || t[p] == '+')) negative = t[p++] == '-';
    // More than nine digits is no usual value; the sum may wrap then.
    const size_t digitsFrom = p;
    std::uint32_t v = 0;
    unsigned d = 0;
    while (in(p) && (d = static_cast<unsigned>(t[p] - '0')) <= 9) {
      v = v * 10 + d;
      ++p;
    }
    if (p - digitsFrom > 9) return false;
    values[k] = negative ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
    if (k + 1 < count) {
      if (!in(p) || t[p] != ',') return false;
      ++p;
    }
  }
  pos = p;
  return true;
}

}  // namespace

bool ZXcomNextDataLine(ZXcomLines& lines, int count, std::int32_t* values) {
  const std::string_view text = lines.text();
  const char* const t = text.data();
  const size_t size = text.size();
  const size_t start = lines.position();
  size_t p = start;
  // A text that ends with a line feed needs no check of its end in the
  // scans of a line: each of them stops at a feed.
  const bool usual = size > 0 && t[size - 1] == '\n' ? ReadUsualValues<true>(t, size, p, count, values)
                                                      : ReadUsualValues<false>(t, size, p, count, values);
  if (usual) {
    // The line ends here: text end, line feed, or carriage return and feed.
    size_t end = p;
    bool ends = true;
    if (end < size && t[end] == '\r') ++end;
    if (end < size && t[end] != '\n') ends = false;
    if (ends && end == size && end > p) ends = false;  // a lone carriage return at the text's end
    if (ends && end - start <= lines.longest()) {
      lines.MoveTo(end < size ? end + 1 : size);
      return start < size;
    }
  }
  std::string_view line;
  return lines.Next(line) && ZXcomParseDataLine(line, count, values);
}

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
  ZXpath cfgPath = ZXpathWithExt(path, "CFG");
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
  if (MakeTime(cfg.start, start) != 0 || MakeTime(cfg.trigger, trigger) != 0) return ZX_ERR_VALUE;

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
      return ZX_ERR_MEMORY;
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
      return ZX_ERR_MEMORY;
    }
    chan->name = cfg.digital[i];
  }
  if (rec.recordedRate > 0) ZXrecApplyRate(id, rec.recordedRate);

  if (!cfg.formatError) {
    ZXpath datPath = ZXpathWithExt(path, "DAT");
    // The samples of an ASCII data file, where it is or as Bundlex made it.
    auto read = [&](std::string_view asciiPath) { return ReadSamples(id, cfg, asciiPath); };
    if (ZXpathExists(datPath)) {
      rc = cfg.binary ? ZXcomToAscii(ZXpathFull(cfgPath), read) : read(ZXpathFull(datPath));
      if (rc != 0) {
        ZXchanFreeRecord(id);
        return rc;
      }
      ZXrecCalcRanges(id);
    }
  }

  rec.secondPath = ZXpathWithExt(path, "HDR");
  rec.hasSecondPath = ZXpathExists(rec.secondPath) ? 1 : 0;
  return 0;
}
