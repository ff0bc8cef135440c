// An ASCII data text read ahead while its writer still writes it, and the
// rest side by side: wherever the writer's pieces are cut and whenever it
// ends, the blocks hold what the finished text's lines say, with their
// extremes noted.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/read_only_file.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/comtrade_pieces.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/zx_channel.h"

namespace {

constexpr int kRecord = 1;
constexpr int kAnalogue = 3, kDigital = 5, kChannels = kAnalogue + kDigital;
constexpr int kFirst = 40000, kSamples = 100000;

// The text as its writer writes it: Wait() adds its next piece to the
// file, Ended() once `endAfter` pieces are there (whatever is left goes
// with Finish(), as a writer's last piece that nobody waited for).
class WrittenInPieces : public ZXcomGrowingText {
 public:
  WrittenInPieces(std::filesystem::path file, const std::string& text, size_t piece, size_t endAfter)
      : file_(std::move(file)), text_(text), piece_(piece), endAfter_(endAfter) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc);
  }
  bool Ended() const override { return added_ >= endAfter_ || at_ >= text_.size(); }
  void Wait() const override {
    if (Ended()) return;
    Add(std::min(piece_, text_.size() - at_));
    ++added_;
  }
  void Finish() const { Add(text_.size() - at_); }

 private:
  void Add(size_t n) const {
    std::ofstream(file_, std::ios::binary | std::ios::app).write(text_.data() + at_, static_cast<std::streamsize>(n));
    at_ += n;
  }
  std::filesystem::path file_;
  const std::string& text_;
  size_t piece_, endAfter_;
  mutable size_t at_ = 0, added_ = 0;
};

// Compact blocks of every segment, as the reader makes them.
struct Blocks {
  std::vector<std::vector<ZXblockWriter>> writers;  // [segment][channel]
  std::vector<std::vector<std::int16_t*>> narrowOf;
  std::vector<ZXanaChan*> analogue;
  std::vector<ZXdigChan*> digital;
};

Blocks Make(const ZXcomConfig& cfg) {
  Blocks b;
  for (int i = 0; i < kAnalogue; ++i) {
    ZXanaChan* chan = nullptr;
    EXPECT_EQ(ZXanaNew(kRecord, i + 1, chan), 0);
    b.analogue.push_back(chan);
  }
  for (int i = 0; i < kDigital; ++i) {
    ZXdigChan* chan = nullptr;
    EXPECT_EQ(ZXdigNew(kRecord, i + 1, chan), 0);
    b.digital.push_back(chan);
  }
  ZXblockWriter unused;
  for (const auto& seg : cfg.segments) {
    for (ZXanaChan* chan : b.analogue) EXPECT_EQ(ZXanaAddCompactBlock(chan, seg.rate, seg.count, unused), 0);
    for (ZXdigChan* chan : b.digital) EXPECT_EQ(ZXdigAddCompactBlock(chan, seg.rate, seg.count, unused), 0);
  }
  // Writers once every block is there (a channel's list moves as it grows).
  for (size_t k = 0; k < cfg.segments.size(); ++k) {
    b.writers.emplace_back();
    b.narrowOf.emplace_back();
    for (ZXanaChan* chan : b.analogue) {
      b.writers[k].emplace_back(&chan->blocks[k]);
      b.narrowOf[k].push_back(chan->blocks[k].narrow.data());
    }
    for (ZXdigChan* chan : b.digital) b.writers[k].emplace_back(&chan->blocks[k]);
  }
  return b;
}

class ComtradeReadAhead : public zxtest::RecordsTest {
 protected:
  void TearDown() override {
    ZXchanFreeRecord(kRecord);
    RecordsTest::TearDown();
  }
};

TEST_F(ComtradeReadAhead, WhereverTheWriterEndsTheBlocksHoldWhatTheLinesSay) {
  std::string cfgText = "BIG,1\r\n8,3A,5D\r\n";
  for (int a = 1; a <= kAnalogue; ++a) cfgText += std::to_string(a) + ",I" + std::to_string(a) + ",,,A,1,0,0,-32767,32767\r\n";
  for (int d = 1; d <= kDigital; ++d) cfgText += std::to_string(d) + ",D" + std::to_string(d) + ",0\r\n";
  cfgText += "50\r\n2\r\n1000," + std::to_string(kFirst) + "\r\n2000," + std::to_string(kSamples) +
             "\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.100000\r\nASCII\r\n";
  ZXcomConfig cfg;
  ASSERT_EQ(ZXcomParseConfig(cfgText, cfg), 0);
  ASSERT_EQ(cfg.segments.size(), 2u);
  std::string dat;
  std::vector<size_t> lineStart;
  for (int i = 0; i < kSamples; ++i) {
    lineStart.push_back(dat.size());
    // Each segment's largest and smallest values of channel 1 early in it.
    const int a = i == 300 ? 32000 : i == kFirst + 10 ? -31999 : (i * 7) % 20001 - 10000;
    dat += std::to_string(i + 1) + "," + std::to_string(i * 500) + "," + std::to_string(a) + "," +
           std::to_string(-(i % 999)) + "," + std::to_string(i % 3);
    for (int d = 0; d < kDigital; ++d) dat += "," + std::to_string(((i / (d * 5 + 1)) + d) % 2);
    dat += i % 4 ? "\r\n" : "\n";
  }
  lineStart.push_back(dat.size());
  // What the lines say.
  std::vector<std::vector<std::int32_t>> want(kChannels);
  {
    ZXcomLines lines(dat);
    std::int32_t v[kChannels] = {};
    for (int i = 0; i < kSamples; ++i) {
      ASSERT_TRUE(ZXcomNextDataLine(lines, kChannels, v));
      for (int c = 0; c < kChannels; ++c) want[static_cast<size_t>(c)].push_back(v[c]);
    }
  }

  struct Case {
    const char* name;
    size_t piece;     // bytes the writer adds at a time
    size_t endAfter;  // pieces there when it ends
  } cases[] = {
      {"ends before it has begun", 100003, 0},
      {"ends early in the first segment, pieces cut within lines", 100003, 3},
      {"ends in the second segment", 100003, 30},
      {"ends with its last piece", 4099, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZXchanFreeRecord(kRecord);
    Blocks b = Make(cfg);
    const auto path = Path("ahead.dat");
    const WrittenInPieces text(path, dat, c.piece, c.endAfter);
    tqv::fs::ReadOnlyFile growing;
    ASSERT_TRUE(growing.Open(path.string()));
    ZXcomLead lead;
    ZXcomReadAhead(cfg, growing, text, b.writers, b.narrowOf, lead);
    ASSERT_TRUE(lead.ok);
    // It ends at a line's start, after whole tiles of a segment.
    ASSERT_LE(lead.lines, kSamples);
    EXPECT_EQ(lead.bytes, lineStart[static_cast<size_t>(lead.lines)]);
    EXPECT_TRUE(lead.lines == kSamples || lead.lines == kFirst || (lead.lines % kFirst) % 64 == 0) << lead.lines;
    // As far as the text was there (told of the end, it stops after the
    // tile at hand), past the extremes where those were there.
    if (c.endAfter == 0) {
      EXPECT_EQ(lead.lines, 0);
    } else if (c.endAfter == 3) {
      EXPECT_GT(lead.lines, 300);
    } else if (c.endAfter == 30) {
      EXPECT_GT(lead.lines, kFirst + 10);
    } else {
      EXPECT_GE(lead.lines, kSamples - 128);
    }

    text.Finish();
    tqv::fs::ReadOnlyFile whole;
    ASSERT_TRUE(whole.Open(path.string()));
    ASSERT_TRUE(ZXcomReadSideBySide(cfg, whole, b.writers, b.narrowOf, &lead));
    for (size_t k = 0; k < 2; ++k) {
      const size_t first = k == 0 ? 0 : kFirst, count = cfg.segments[k].count;
      for (int a = 0; a < kAnalogue; ++a) {
        const ZXblock& block = b.analogue[static_cast<size_t>(a)]->blocks[k];
        const auto& w = want[static_cast<size_t>(a)];
        const std::vector<std::int32_t> wanted(w.begin() + static_cast<long>(first),
                                               w.begin() + static_cast<long>(first + count));
        std::vector<std::int32_t> got;
        for (size_t i = 0; i < count; ++i) got.push_back(block.narrow[i]);
        EXPECT_TRUE(got == wanted) << "segment " << k << " analogue " << a;
        // The extremes of all its values, noted: those read ahead too.
        EXPECT_TRUE(block.extremes) << "segment " << k << " analogue " << a;
        EXPECT_EQ(block.low, *std::min_element(wanted.begin(), wanted.end())) << "segment " << k << " analogue " << a;
        EXPECT_EQ(block.high, *std::max_element(wanted.begin(), wanted.end())) << "segment " << k << " analogue " << a;
      }
      for (int d = 0; d < kDigital; ++d) {
        const ZXblock& block = b.digital[static_cast<size_t>(d)]->blocks[k];
        const auto& w = want[static_cast<size_t>(kAnalogue + d)];
        size_t wrong = 0;
        for (size_t i = 0; i < count; ++i)
          if (static_cast<std::int32_t>((block.bits[i >> 6] >> (i & 63)) & 1) != w[first + i]) ++wrong;
        EXPECT_EQ(wrong, 0u) << "segment " << k << " digital " << d;
      }
    }
  }
}

}  // namespace
