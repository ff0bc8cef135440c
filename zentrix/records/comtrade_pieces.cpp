// Reading the lines of an ASCII data file through buffers of whole lines,
// and a large one in pieces side by side.
#include "zentrix/records/comtrade_pieces.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/base/pages.h"
#include "platform/base/thread_pool.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/comtrade_reader.h"

namespace {

// The pieces read side by side share buffer room among the threads that
// read them: kSharedBufferBytes, or for a larger text a thousandth of its
// size (each read is a system call, which costs most in a virtual machine:
// a 1 GB text read 16 KiB at a time took three times the processor time of
// 256 KiB reads). Each thread has at least kLeastShare and at most
// kLargestShare (its reads then stay in the core's cache for the parsing):
// on few cores each keeps more (fewer reads), on many the room stays
// bounded, and the peak of a small conversion does not grow.
constexpr size_t kSharedBufferBytes = size_t{128} << 10;
constexpr size_t kLeastShare = size_t{16} << 10;
constexpr size_t kLargestShare = size_t{256} << 10;

size_t BufferShare(size_t textBytes) {
  const size_t threads = static_cast<size_t>(std::max(1, tqv::base::UsableCores()));
  return std::clamp(std::max(kSharedBufferBytes, textBytes / 1024) / threads, kLeastShare, kLargestShare);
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

// The number the line at offset at begins with (its sample number); -1
// when it begins with no digit or cannot be read.
std::int64_t LeadingNumberAt(const tqv::fs::ReadOnlyFile& file, size_t at) {
  char head[20];
  const long long got = file.ReadAt(at, head, sizeof head);
  std::int64_t n = 0;
  long long i = 0;
  for (; i < got && i < 18 && head[i] >= '0' && head[i] <= '9'; ++i) n = n * 10 + (head[i] - '0');
  return i == 0 ? -1 : n;
}

// Up to kTileLines lines' values, each channel's together: analogue ones
// as read, digital ones as bytes 0 and 1. A digital value other than 0
// or 1 is noted; an analogue one beyond 16 bits is found when stored.
class Tile {
 public:
  Tile(int anaCount, int digCount)
      : ana_(anaCount),
        channels_(anaCount + digCount),
        analogue_(kTileLines * static_cast<size_t>(anaCount)),
        digital_(kTileLines * static_cast<size_t>(digCount)),
        line_(static_cast<size_t>(channels_) + 1) {}

  // The next data line of lines as row r; false when it holds fewer values.
  bool Read(ZXcomLines& lines, size_t r) {
    row_ = r;
    return zx_com_lines::NextDataLine(lines, channels_, *this, line_.data());
  }
  // Whether the digital values fit their form (0 or 1); the analogue ones
  // are found out as they are stored.
  bool fits() const { return outside_ == 0; }
  // The first `rows` rows of analogue channel c into `into`, low and high
  // taking in their extremes (a whole tile as one loop of fixed length,
  // which the compiler turns into vector instructions); false when one of
  // them does not fit 16 bits (what was stored is then not to be used).
  bool StoreAnalogue(size_t c, size_t rows, std::int16_t* __restrict into, std::int16_t& low,
                     std::int16_t& high) const {
    const std::int32_t* __restrict from = analogue_.data() + c * kTileLines;
    std::int16_t l = low, h = high;
    std::uint32_t outside = 0;
    const auto store = [&](size_t r) {
      const auto v = static_cast<std::int16_t>(from[r]);
      into[r] = v;
      l = std::min(l, v);
      h = std::max(h, v);
      outside |= (static_cast<std::uint32_t>(from[r]) + 32768u) >> 16;
    };
    if (rows == kTileLines) {
      for (size_t r = 0; r < kTileLines; ++r) store(r);
    } else {
      for (size_t r = 0; r < rows; ++r) store(r);
    }
    low = l;
    high = h;
    return outside == 0;
  }
  // The first `rows` rows of digital channel c, row r in bit r.
  std::uint64_t DigitalWord(size_t c, size_t rows) const {
    const std::uint8_t* bytes = digital_.data() + c * kTileLines;
    std::uint64_t word = 0;
    for (size_t q = 0; q < kTileLines / 8; ++q) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes + 8 * q, sizeof eight);
      if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
      // Eight bytes of 0 or 1 into eight bits, the first byte lowest.
      word |= ((eight * 0x0102040810204080u) >> 56) << (8 * q);
    }
    return rows < kTileLines ? word & ((std::uint64_t{1} << rows) - 1) : word;
  }

  // The sink of the line readers: the analogue channels are its plain
  // values.
  int Plain() const { return ana_; }
  void PutPlain(int k, std::int32_t v) { analogue_[static_cast<size_t>(k) * kTileLines + row_] = v; }
  void Put(int k, std::int32_t v) {
    if (k < ana_) {
      PutPlain(k, v);
    } else {
      digital_[static_cast<size_t>(k - ana_) * kTileLines + row_] = static_cast<std::uint8_t>(v & 1);
      outside_ |= static_cast<std::uint32_t>(v) & ~1u;
    }
  }
  void PutFourBits(int k, std::uint64_t w) {
    if (k < ana_) {
      for (int t = 0; t < 4; ++t) Put(k + t, static_cast<std::int32_t>((w >> (16 * t)) & 1));
      return;
    }
    std::uint8_t* at = digital_.data() + static_cast<size_t>(k - ana_) * kTileLines + row_;
    at[0] = static_cast<std::uint8_t>(w & 1);
    at[kTileLines] = static_cast<std::uint8_t>((w >> 16) & 1);
    at[2 * kTileLines] = static_cast<std::uint8_t>((w >> 32) & 1);
    at[3 * kTileLines] = static_cast<std::uint8_t>((w >> 48) & 1);
  }

 private:
  int ana_, channels_;
  size_t row_ = 0;
  std::uint32_t outside_ = 0;
  std::vector<std::int32_t> analogue_;
  std::vector<std::uint8_t> digital_;
  std::vector<std::int32_t> line_;  // a line read the general way
};

// Where the pieces lie: piece k is the bytes bounds[k] .. bounds[k + 1] and
// holds lines first[k] .. first[k + 1] of the file (the last piece: to the
// file's end). `guessed`: first was taken from the sample numbers that
// begin the pieces, so each piece must be found to hold exactly its lines.
struct Layout {
  std::vector<size_t> bounds;
  std::vector<std::int64_t> first;
  bool guessed = false;
  size_t pieces() const { return bounds.size() - 1; }
};

enum class Outcome { read, miscounted, failed };

// The first lines of the pieces as their sample numbers say (a data file's
// samples are numbered from 1 line by line); false when one does not begin
// with a number or they do not grow.
bool GuessFirstLines(const tqv::fs::ReadOnlyFile& file, Layout& layout) {
  layout.first.assign(1, 0);
  for (size_t k = 1; k < layout.pieces(); ++k) {
    const std::int64_t number = LeadingNumberAt(file, layout.bounds[k]);
    if (number <= layout.first.back() + 1) return false;
    layout.first.push_back(number - 1);
  }
  layout.first.push_back(LLONG_MAX);
  layout.guessed = true;
  return true;
}

// The first lines of the pieces, each piece's lines counted.
bool CountFirstLines(const tqv::fs::ReadOnlyFile& file, size_t share, Layout& layout) {
  const size_t pieces = layout.pieces();
  layout.first.assign(pieces + 1, 0);
  layout.guessed = false;
  std::atomic<bool> failed{false};
  tqv::base::ParallelFor(pieces, [&](size_t k) {
    std::int64_t n = 0;
    if (!ZXcomBufferedLines(file, layout.bounds[k], layout.bounds[k + 1], share).Count(n)) failed = true;
    layout.first[k + 1] = n;
  });
  for (size_t k = 0; k < pieces; ++k) layout.first[k + 1] += layout.first[k];
  return !failed.load();
}

// Reading the pieces into the blocks.
class PieceReader {
 public:
  PieceReader(const ZXcomConfig& cfg, const tqv::fs::ReadOnlyFile& file, std::vector<std::vector<ZXblockWriter>>& writers,
              const std::vector<std::vector<std::int16_t*>>& narrowOf, ZXcomStampWatch& watch)
      : cfg_(cfg), file_(file), writers_(writers), narrowOf_(narrowOf), watch_(watch), share_(BufferShare(file.size())) {
    segFirst_.push_back(0);
    for (const auto& seg : cfg.segments) segFirst_.push_back(segFirst_.back() + seg.count);
  }
  size_t share() const { return share_; }
  std::int64_t needed() const { return segFirst_.back(); }
  // Where the line after the last one needed starts, once all were read.
  size_t after() const { return after_.load(std::memory_order_relaxed); }

  // Reads every piece side by side: read when all were, miscounted when a
  // guessed piece was found to hold other lines than its own. The analogue
  // blocks of a reading that was read have their extremes noted.
  Outcome ReadAll(const Layout& layout) {
    std::atomic<int> worst{static_cast<int>(Outcome::read)};
    const size_t perPiece = segFirst_.size() - 1;
    const size_t ana = static_cast<size_t>(cfg_.anaCount);
    extremes_.assign(layout.pieces() * perPiece * ana, {INT16_MAX, INT16_MIN});
    tqv::base::ParallelFor(layout.pieces(), [&](size_t k) {
      if (worst.load(std::memory_order_relaxed) != static_cast<int>(Outcome::read)) return;
      const Outcome o = ReadPiece(layout, k, worst);
      int seen = worst.load();
      while (static_cast<int>(o) > seen && !worst.compare_exchange_weak(seen, static_cast<int>(o))) {
      }
    });
    const auto outcome = static_cast<Outcome>(worst.load());
    if (outcome == Outcome::read)
      for (size_t seg = 0; seg < perPiece; ++seg)
        for (size_t c = 0; c < ana; ++c) {
          Extremes both{INT16_MAX, INT16_MIN};
          for (size_t k = 0; k < layout.pieces(); ++k) {
            const Extremes& e = extremes_[(k * perPiece + seg) * ana + c];
            both = {std::min(both.low, e.low), std::max(both.high, e.high)};
          }
          if (both.low <= both.high) writers_[seg][c].NoteExtremes(both.low, both.high);
        }
    return outcome;
  }

 private:
  // Piece k's lines; the values of lines before needed() go into the
  // blocks, never those of lines outside the piece's own.
  Outcome ReadPiece(const Layout& layout, size_t k, const std::atomic<int>& worst) {
    ZXcomBufferedLines lines(file_, layout.bounds[k], layout.bounds[k + 1], share_);
    Tile tile(cfg_.anaCount, cfg_.digCount);
    const size_t ana = static_cast<size_t>(cfg_.anaCount);
    const size_t channels = ana + static_cast<size_t>(cfg_.digCount);
    std::int64_t g = layout.first[k];
    const std::int64_t end = std::min(layout.first[k + 1], needed());
    std::int64_t wanted = watch_.NextWanted(g);
    size_t seg = 0;
    while (g < end) {
      while (g >= segFirst_[seg + 1]) ++seg;
      // Values of this piece in this segment; the 64-value words at its
      // two ends may be shared with the pieces beside it.
      const std::int64_t from = g - segFirst_[seg];
      const std::int64_t to = std::min(end, segFirst_[seg + 1]) - segFirst_[seg];
      const std::int64_t sharedLow = from >> 6, sharedHigh = (to - 1) >> 6;
      std::vector<ZXblockWriter>& w = writers_[seg];
      const std::vector<std::int16_t*>& narrow = narrowOf_[seg];
      for (std::int16_t* values : narrow) tqv::base::MakePagesPresent(values + from, values + to);
      for (size_t c = ana; c < channels; ++c) w[c].MakeBitsPresent(static_cast<size_t>(from), static_cast<size_t>(to));
      // Up to 64 lines are read into a tile and then stored a channel at a
      // time: a channel's values go to its block one after another (the
      // blocks of the channels often lie a whole number of pages apart, so
      // storing a line across them would keep evicting their cache lines),
      // and a digital channel's 64-value word is made whole.
      for (std::int64_t j = from; j < to;) {
        const std::int64_t tileEnd = std::min(to, (j | 63) + 1);
        const auto n = static_cast<size_t>(tileEnd - j);
        for (size_t r = 0; r < n; ++r) {
          ZXcomLines* ahead = lines.Ahead();
          // A guessed piece that runs out of lines is not the piece it was
          // taken for.
          if (ahead == nullptr) return layout.guessed && !lines.failed() ? Outcome::miscounted : Outcome::failed;
          if (g + static_cast<std::int64_t>(r) == wanted) {
            watch_.Take(wanted, ahead->text().substr(ahead->position()));
            wanted = watch_.NextWanted(wanted + 1);
          }
          if (!tile.Read(*ahead, r)) return Outcome::failed;
        }
        if (!tile.fits()) return Outcome::failed;
        const auto i = static_cast<size_t>(j);
        Extremes* seen = extremes_.data() + (k * (segFirst_.size() - 1) + seg) * ana;
        for (size_t c = 0; c < ana; ++c)
          if (!tile.StoreAnalogue(c, n, narrow[c] + i, seen[c].low, seen[c].high)) return Outcome::failed;
        const bool shared = (j >> 6) == sharedLow || (j >> 6) == sharedHigh;
        for (size_t c = ana; c < channels; ++c) {
          const std::uint64_t ones = tile.DigitalWord(c - ana, n) << (i & 63);
          // The words start as zeros: only the ones are stored.
          if (ones != 0) w[c].PutBits(i >> 6, ones, shared);
        }
        g += tileEnd - j;
        j = tileEnd;
        // Another piece has decided the outcome.
        if (worst.load(std::memory_order_relaxed) != static_cast<int>(Outcome::read)) return Outcome::read;
      }
    }
    // The piece that holds the last line needed knows where the rest of
    // the file starts.
    if (g == needed() && layout.first[k] < g) after_.store(lines.Offset(), std::memory_order_relaxed);
    if (!layout.guessed || k + 1 == layout.pieces()) return Outcome::read;
    // A guessed piece ends where the next one begins.
    std::int64_t rest = 0;
    if (!lines.Count(rest)) return Outcome::failed;
    return g + rest == layout.first[k + 1] ? Outcome::read : Outcome::miscounted;
  }

  const ZXcomConfig& cfg_;
  const tqv::fs::ReadOnlyFile& file_;
  std::vector<std::vector<ZXblockWriter>>& writers_;
  const std::vector<std::vector<std::int16_t*>>& narrowOf_;
  ZXcomStampWatch& watch_;  // each piece gives it its own lines
  const size_t share_;
  std::vector<std::int64_t> segFirst_;  // first line of each segment, and the lines needed
  std::atomic<size_t> after_{0};         // set by the piece that holds the last line needed
  // The extremes of each analogue channel's values in each piece and
  // segment ([piece][segment][channel]; none: low above high).
  struct Extremes {
    std::int16_t low, high;
  };
  std::vector<Extremes> extremes_;
};

}  // namespace

ZXcomBufferedLines::ZXcomBufferedLines(const tqv::fs::ReadOnlyFile& file, size_t begin, size_t end, size_t room)
    : file_(file), at_(begin), end_(std::min(end, file.size())), room_(room), buf_(new char[room]) {}

ZXcomLines* ZXcomBufferedLines::Ahead() {
  if (lines_.position() < lines_.text().size()) return &lines_;
  return Fill() ? &lines_ : nullptr;
}

bool ZXcomBufferedLines::NextData(int count, std::int32_t* values, ZXcomLineFault* fault) {
  ZXcomLines* lines = Ahead();
  return lines != nullptr && ZXcomNextDataLine(*lines, count, values, fault);
}

bool ZXcomBufferedLines::Count(std::int64_t& n) {
  while (ZXcomLines* lines = Ahead()) {
    n += static_cast<std::int64_t>(CountLines(lines->text().substr(lines->position())));
    lines->MoveTo(lines->text().size());
  }
  return !failed_;
}

bool ZXcomBufferedLines::Fill() {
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

bool ZXcomReadSideBySide(const ZXcomConfig& cfg, const tqv::fs::ReadOnlyFile& file,
                         std::vector<std::vector<ZXblockWriter>>& writers,
                         const std::vector<std::vector<std::int16_t*>>& narrowOf, ZXcomStampWatch& watch,
                         size_t& after) {
  const size_t size = file.size();
  // Pieces start right after a line end.
  Layout layout;
  const size_t wanted = static_cast<size_t>(tqv::base::UsableCores()) * 4;
  layout.bounds.push_back(0);
  for (size_t k = 1; k < wanted; ++k) {
    size_t at = LineStartAfter(file, std::max(size / wanted * k, layout.bounds.back()));
    if (at == std::string_view::npos) return false;
    if (at > layout.bounds.back() && at < size) layout.bounds.push_back(at);
  }
  layout.bounds.push_back(size);
  PieceReader reader(cfg, file, writers, narrowOf, watch);
  // The pieces' first lines are taken from their sample numbers and found
  // right as they are read (saving a pass that counts the lines); where
  // they are not, the lines are counted and read again.
  if (GuessFirstLines(file, layout)) {
    const Outcome o = reader.ReadAll(layout);
    after = reader.after();
    if (o != Outcome::miscounted) return o == Outcome::read;
    for (auto& segment : writers)
      for (size_t c = static_cast<size_t>(cfg.anaCount); c < segment.size(); ++c) segment[c].ZeroBits();
  }
  if (!CountFirstLines(file, reader.share(), layout) || layout.first.back() < reader.needed()) return false;
  const bool read = reader.ReadAll(layout) == Outcome::read;
  after = reader.after();
  return read;
}
