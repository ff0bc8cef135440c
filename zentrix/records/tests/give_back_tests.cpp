// A native save that gives the samples' memory back as it writes them
// writes the same bytes as one that keeps them, and the memory does go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/tests/comtrade_maker.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class GiveBackTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXdirStartSet(ZxTestStartFolder());
    dir_ = machine_.driveC() / "REC";
    fsys::create_directories(dir_ / "OUT");
  }
  void TearDown() override {
    ZXsetGiveBackWhenSaved(false);
    ZXsetConverterMode(false);
    ZXstoreReset();
  }
  void Make(const zx_testing::ComtradeShape& shape) {
    WriteFile(dir_ / "R.CFG", zx_testing::ComtradeCfg(shape));
    WriteFile(dir_ / "R.DAT", zx_testing::ComtradeDat(shape));
  }
  // Opens the recording as set 0 and saves it as native NAME.
  int OpenAndSave(const std::string& name, bool giveBack) {
    ZXsetConverterMode(true);
    int rc = ZXsetOpen(0, "R.CFG", "C:\\REC\\", 2, 0);
    ZXsetGiveBackWhenSaved(giveBack);
    if (rc == 0) rc = ZXsetSaveAs(0, name + ".ZTH", "C:\\REC\\OUT\\", 1);
    ZXsetGiveBackWhenSaved(false);
    return rc;
  }
  fsys::path dir_;
};

TEST_F(GiveBackTest, SavedBytesAreThoseOfASaveThatKeepsTheSamples) {
  struct Case {
    const char* name;
    int analogue, digital;
    std::vector<std::pair<int, long>> segments;
    bool spikes;  // values beyond 16 bits: wide blocks
  } cases[] = {
      {"one rate", 3, 18, {{4000, 90000}}, false},
      {"halved rates between", 2, 17, {{2000, 40000}, {1000, 25001}, {2000, 30000}}, false},
      {"wide values", 2, 1, {{2000, 30000}, {1000, 20000}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zx_testing::ComtradeShape shape;
    shape.analogue = c.analogue;
    shape.digital = c.digital;
    shape.segments = c.segments;
    shape.spikes = c.spikes;
    Make(shape);
    ASSERT_EQ(OpenAndSave("KEPT", false), 0);
    ZXsetClose(0);
    ASSERT_EQ(OpenAndSave("GIVEN", true), 0);
    ZXsetClose(0);
    for (const char* ext : {".ZTH", ".ZTX"})
      EXPECT_EQ(ReadFile(dir_ / "OUT" / (std::string("GIVEN") + ext)), ReadFile(dir_ / "OUT" / (std::string("KEPT") + ext)))
          << ext;
  }
}

TEST_F(GiveBackTest, WrittenSamplesAreGoneAndTheSetIsOtherwiseKept) {
  zx_testing::ComtradeShape shape;
  shape.analogue = 1;
  shape.digital = 1;
  shape.segments = {{4000, 100000}};
  Make(shape);
  // Set positions whose values are not 0 in the recording: an analogue one
  // and a run of digital ones, well inside whole pages of their blocks.
  const int position = 50001;
  const int ana = zx_testing::ComtradeAnalogue(shape, 0, position - 1, 4000);
  ASSERT_NE(ana, 0);
  std::vector<int> ones;
  for (int p = 50001; p < 60000 && ones.size() < 64; ++p)
    if (zx_testing::ComtradeDigital(0, p - 1)) ones.push_back(p);
  ASSERT_FALSE(ones.empty());

  ASSERT_EQ(OpenAndSave("KEPT", false), 0);
  int value = 0, delivered = 0;
  ASSERT_EQ(ZXanaGetRaw(0, 1, position, 1, 1, delivered, &value, nullptr), 0);
  EXPECT_EQ(value, ana);  // a save alone keeps every sample
  ZXsetClose(0);

  ASSERT_EQ(OpenAndSave("GIVEN", true), 0);
  ASSERT_EQ(ZXanaGetRaw(0, 1, position, 1, 1, delivered, &value, nullptr), 0);
  EXPECT_EQ(value, 0);
  int digitalSum = 0;
  for (int p : ones) {
    ASSERT_EQ(ZXdigGetRaw(0, 1, p, 1, 1, delivered, &value, nullptr), 0);
    digitalSum += value;
  }
  EXPECT_EQ(digitalSum, 0);
  // What the set knows besides its samples stays.
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  ASSERT_EQ(ZXsetGetCounts(0, recorded, samples, lead, trail, total), 0);
  EXPECT_EQ(samples, 100000);
  ZXsetClose(0);
}

}  // namespace
