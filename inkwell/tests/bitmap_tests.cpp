// Bitmaps of the page frame: pictures that draw, and files that are skipped
// because what they claim does not fit the bytes that are there.
#include "bmp_files.h"
#include "inkwell/LayoutBitmap.h"
#include "inkwell_fixture.h"
#include "platform/gdi/record.h"

namespace {

using namespace inkwell;
using inktest::BmpSpec;
using inktest::InkwellTest;
using inktest::MakeBmp;
using inktest::PutLe;

// Every test gets a recording device context, made after the base setup and deleted before the
// base teardown, so Draw can read the drawing operations a file produced.
class BitmapTest : public InkwellTest {
 protected:
  void SetUp() override {
    InkwellTest::SetUp();
    dc_ = tqv::gdi::CreateRecordingDC(tqv::gdi::DeviceInfo{});
  }
  void TearDown() override {
    DeleteDC(dc_);
    InkwellTest::TearDown();
  }
  // Draws the file as a 40 x 20 item at (10, 30); the image drawn, if any.
  const tqv::gdi::Record* Draw(const std::string& bytes) {
    Write("C:\\Logo.bmp", bytes);
    // Clearing first keeps an image recorded by an earlier call from being returned for this file.
    tqv::gdi::ClearRecords(dc_);
    // A false return counts as skipped and gives nullptr without reading the records; the
    // rectangle is left 10, top 30, right 50, bottom 50.
    if (!DrawLayoutBitmap(dc_, LayoutBitmap{10, 30, 40, 20, "C:\\Logo.bmp"})) return nullptr;
    for (const auto& r : tqv::gdi::Records(dc_))
      if (r.op == tqv::gdi::Op::Image) return &r;
    return nullptr;
  }
  HDC dc_ = nullptr;
};

TEST_F(BitmapTest, PicturesOfEveryDepthAreStretchedIntoTheirRectangle) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    BmpSpec b;
    b.bits = bits;
    // Nine pixels need padding at every depth: 9 bits, 36 bits, 9 bytes and 27 bytes are stored in
    // rows of 4, 8, 12 and 28 bytes.
    b.width = 9;
    b.height = 3;
    b.palette = {0x000000, 0xFFFFFF, 0x00FF00, 0x0000FF};
    b.pixel = [bits](int x, int y) -> std::uint32_t {
      // At palette depths pixel (0, 0) is index 0, black, and (1, 0) is index 1, white.
      if (bits == 24) return y == 0 ? 0x102030u : 0xFFFFFFu;
      return (x + y) % (bits == 1 ? 2 : 4);
    };
    const tqv::gdi::Record* r = Draw(MakeBmp(b));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::vector<LONG>{r->rect.left, r->rect.top, r->rect.right, r->rect.bottom}),
              (std::vector<LONG>{10, 30, 50, 50}));
    ASSERT_TRUE(r->image);
    EXPECT_EQ(r->image->width, 9);
    EXPECT_EQ(r->image->height, 3);
    // MakeBmp stores row 0 last, so 0x102030 at (0, 0) shows the rows were turned back top-down;
    // only the low 24 bits are compared.
    const std::uint32_t first = r->image->at(0, 0) & 0xFFFFFF;
    EXPECT_EQ(first, bits == 24 ? 0x102030u : 0x000000u);
    if (bits != 24) {
      EXPECT_EQ(r->image->at(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    }
  }
}

TEST_F(BitmapTest, FilesThatDoNotFitTheirBytesAreSkipped) {
  // The default spec is 4 x 2 at 8 bits: 54 header bytes, a 1024-byte table and 8 pixel bytes.
  const std::string good = MakeBmp(BmpSpec{});
  auto spoiled = [&](size_t at, std::uint32_t v, int bytes) {
    std::string s = good;
    PutLe(s, at, v, bytes);
    return s;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"file header only", good.substr(0, 14)},
      {"info header cut", good.substr(0, 40)},
      {"not BM", "XY" + good.substr(2)},
      {"pixel bits cut", good.substr(0, good.size() - 1)},
      {"colour table cut", good.substr(0, 14 + 40 + 100)},
      {"huge colour count", spoiled(46, 0x7FFFFFFF, 4)},
      {"colour count one too many", spoiled(46, 257, 4)},
      {"huge width", spoiled(18, 1000000, 4)},
      {"width times height beyond the block", spoiled(22, 30000, 4)},
      {"negative width", spoiled(18, 0xFFFFFFF0u, 4)},
      {"zero height", spoiled(22, 0, 4)},
      {"odd depth", spoiled(28, 3, 2)},
      {"short info header size", spoiled(14, 12, 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(Draw(c.bytes), nullptr) << c.name;
  // The unspoiled file draws, so each nullptr above comes from its spoiled field.
  EXPECT_NE(Draw(good), nullptr);
  EXPECT_FALSE(DrawLayoutBitmap(dc_, LayoutBitmap{0, 0, 1, 1, "C:\\missing.bmp"}));
}

TEST_F(BitmapTest, TopDownRowsAndBitFieldMasksAreMeasured) {
  BmpSpec b;
  b.bits = 24;
  std::string top = MakeBmp(b);
  PutLe(top, 22, static_cast<std::uint32_t>(-2), 4);  // top-down rows
  EXPECT_NE(Draw(top), nullptr);
  BitmapBlock block;
  Write("C:\\b.bmp", top);
  ASSERT_TRUE(ReadLayoutBitmap("C:\\b.bmp", block));
  // Offsets count from the info header: bits at file byte 54 give 40, and height -2 still gives 2
  // rows of 4 x 3 bytes.
  EXPECT_EQ(block.bitsOffset, 40u);
  EXPECT_EQ(block.bitsSize, 2u * 12u);
  // 32 bits with bit fields: three masks before the bits.
  BmpSpec m;
  m.bits = 32;
  std::string masked = MakeBmp(m);
  PutLe(masked, 30, 3, 4);
  masked.insert(14 + 40, std::string(12, '\xff'));
  Write("C:\\m.bmp", masked);
  ASSERT_TRUE(ReadLayoutBitmap("C:\\m.bmp", block));
  EXPECT_EQ(block.colorCount, 3u);
  // The insert leaves the file header's offset at 54, so 52 is the 40 header bytes plus the three
  // masks, counted as colour entries.
  EXPECT_EQ(block.bitsOffset, 52u);
}

}  // namespace
