// A DOLV dump converted by the upload program is a binary recorder file the
// evaluator's record store reads with every sample, the right rate, trigger
// time and values, and that Distmill converts to COMTRADE.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "distmill/distmill.h"
#include "movan/dolv/dolv.h"
#include "movan/dolv/dolv_upload.h"
#include "movan/dolv/tests/dolv_fixture.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/state/run_state.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanMachine;

// Two tests of DOLV recordings. The first writes a 300-record dump into the unit folder, converts
// it with MVDolv_Convert, and opens the result by set handle 1 through the ZX record store to
// check channel counts, rate, record count, trigger time and raw samples. For channel 4, record 2,
// the expected value is (2*16 + 3*256) & 0x7FF0 = 800. It then has Distmill write COMTRADE and
// checks the CFG text. The second uploads a recording from the simulator rig over the bus and
// checks the rate and trigger that Distmill writes.
TEST(MovanDolvRead, ConvertedRecordingOpensWithEverySampleAndConverts) {
  MovanMachine machine;
  const fs::path start = machine.Native("C:\\ZXSTART");
  fs::create_directories(start);
  ZXdirStartSet(start.string());
  constexpr int kRecords = 300;
  movan::testing::WriteText(machine.unit() / "DIST.DAT", movan::testing::DolvDump(kRecords));
  MVDolvParameters p;
  MVDolv_DefaultParameters(p);
  p.number = 12;
  p.interval = 1;
  p.preFault = 100;
  p.date = "040305";
  p.time = "10:20:30.45";
  p.output = "R040305.012";
  ASSERT_EQ(MVDolv_Convert(p), 1);

  const std::string dir = std::string(MovanMachine::kUnit) + "\\";
  ASSERT_EQ(ZXsetOpen(1, "R040305.012", dir, 0, 0), 0);
  int ana = 0, dig = 0, rate = 0;
  ASSERT_EQ(ZXsetGetChannelCounts(1, ana, dig), 0);
  EXPECT_EQ(ana, 10);
  EXPECT_EQ(dig, 16);
  ZXsetGetRate(1, rate);
  EXPECT_EQ(rate, 1000);
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  ASSERT_EQ(ZXsetGetCounts(1, recorded, samples, lead, trail, total), 0);
  EXPECT_EQ(recorded, kRecords);
  ZXtime trigger, want;
  ASSERT_EQ(ZXsetGetTrigger(1, trigger), 0);
  ZXtimeMake(2004, 2, 5, 10, 20, 30, 450, want);
  EXPECT_EQ(trigger, want);
  for (int channel : {1, 4}) {
    std::vector<int> v(kRecords), flags(kRecords);
    int got = 0;
    ASSERT_EQ(ZXanaGetRaw(1, channel, 1, kRecords, 1, got, v.data(), flags.data()), 0);
    ASSERT_EQ(got, kRecords);
    const int c = channel - 1;
    for (int i = 1; i < kRecords; ++i) ASSERT_EQ(v[i], (i * 16 + c * 256) & 0x7FF0) << channel << " " << i;
    EXPECT_EQ(v[0], 0);
  }
  ZXsetClose(1);

  EXPECT_EQ(DistmillConvert("R040305.012", dir, 0, "R040305.CFG", dir, 2), 0);
  const std::string cfg = tqv::testing::ReadFile(machine.unit() / "R040305.CFG");
  EXPECT_NE(cfg.find("26,10A,16D"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("1000,300"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("03/05/04,10:20:30.450000"), std::string::npos) << cfg;
  EXPECT_TRUE(fs::exists(machine.unit() / "R040305.DAT"));
  ZXstoreReset();
  ZXsetConverterMode(false);
  ZXdirStartSet("");
}

// A recording uploaded from the simulator's DOLV recorder over the bus:
// Distmill converts it with the recorder's rate (0.5 ms a sample) and the
// trigger time of its time stamp.
TEST(MovanDolvRead, UploadedRecordingConvertsWithTheRecordersRateAndTrigger) {
  MovanMachine machine;
  movan::testing::SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  MVRun().winDelayDirect = 150;
  ASSERT_TRUE(rig.OpenPort());
  // An interval of 0.0005 s is 2000 samples a second, and the recording line gives 40 samples;
  // both show up in the CFG line checked below. The gap and bad-checksum faults are injected into
  // the same upload, which must still return 1.
  ASSERT_TRUE(rig.Script("dolv 5 interval 0.0005\n"
                         "dolv 5 recording 1 3.45.30.15.10.05.03.24 40 0000 0000\n"
                         "dolv 5 fault gap 7\ndolv 5 fault badchecksum 9\n"))
      << rig.error();
  MVDolvEntry entry;
  entry.date = "240305";
  entry.time = "10:15:30.453";
  entry.number = 1;
  // The upload writes R240305.001, which is the entry's date 240305 with its number 1 as the
  // extension; Distmill reads that name next.
  ASSERT_EQ(MVDolv_UploadDisturbance(5, entry), 1);
  const std::string dir = std::string(MovanMachine::kUnit) + "\\";
  EXPECT_EQ(DistmillConvert("R240305.001", dir, 0, "R240305.CFG", dir, 2), 0);
  const std::string cfg = tqv::testing::ReadFile(machine.unit() / "R240305.CFG");
  EXPECT_NE(cfg.find("\n2000,40"), std::string::npos) << cfg;
  // The entry's time ends in .453 but the CFG must say .450000, so the trigger is not taken from
  // the entry.
  EXPECT_NE(cfg.find("03/05/24,10:15:30.450000"), std::string::npos) << cfg;
  // Clears the record store and converter mode so that the next test starts without them.
  ZXstoreReset();
  ZXsetConverterMode(false);
}

}  // namespace
