// A recording uploaded from a relay terminal of the simulator (its header
// values made into a native header, its sample file fetched by blocks) is
// opened by the evaluator's record store with the terminal's channels, rate
// and trigger time, and Distmill converts it to COMTRADE.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "distmill/distmill.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/tests/golden_files.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/native_encoder.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::SimulatorRig;
namespace fs = std::filesystem;

constexpr int kRate = 1000;
constexpr int kSamples = 500;  // ttot 500 ms

std::vector<std::int32_t> Signal(int channel) {
  std::vector<std::int32_t> x(kSamples);
  for (int i = 0; i < kSamples; ++i)
    x[i] = static_cast<std::int32_t>(std::lround((1000 + 100 * channel) * std::sin(2 * M_PI * 50 * i / kRate + channel)));
  return x;
}

// The terminal's sample file: ten analogue channels, 48 digital lines in
// three words.
std::string SampleFile() {
  ZXnatTables t;
  t.Build(ZXnatFrequencyOf(0), kRate, kSamples);
  std::string out;
  for (int c = 0; c < 10; ++c) {
    auto x = Signal(c);
    ZXnatEncodeAnalogue(x.data(), x.size(), t, false, false, out);
  }
  for (int g = 0; g < 3; ++g) {
    std::vector<std::uint16_t> words(kSamples, 0);
    for (int i = 200 + g; i < kSamples; ++i) words[i] = 0x8001;
    ZXnatEncodeDigital(words.data(), words.size(), false, out);
  }
  return out;
}

TEST(MovanUploadRead, TheEvaluatorOpensAnUploadedPairAndDistmillConvertsIt) {
  MovanMachine machine;
  const fs::path start = machine.Native("C:\\ZXSTART");
  fs::create_directories(start);
  ZXdirStartSet(start.string());
  const fs::path file = machine.Native("C:\\sim.ztx");
  tqv::testing::WriteFile(file, SampleFile());

  SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.OpenPort());
  MVRun().winDelayDirect = 150;
  std::string script =
      "terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n"
      "recording 5 7 date 24-06-30 time 10.20.30.400 seq 11 testtrig 0 trig Trip L1\n"
      "recfile 5 7 " + file.string() + "\n"
      "point 5 61O7 500\npoint 5 61O6 100\npoint 5 66O3 1000\npoint 5 49S11 0\npoint 5 60M1 0\n";
  for (int c = 1; c <= 10; ++c) {
    script += "point 5 61O" + std::to_string(c + 20) + " 1\npoint 5 80O" + std::to_string(c) + " 0\n";
    script += "point 5 84S" + std::to_string(c) + " U" + std::to_string(c) + "\n";
  }
  ASSERT_TRUE(rig.Script(script)) << rig.error();
  const std::vector<MVTmlRecord> list = MVTml_ListRecordings();
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(MVTml_ReadHeaderValues(list[0]), 1);
  ASSERT_EQ(MVTml_UploadFile(list[1]), 1);
  EXPECT_EQ(tqv::testing::ReadFile(machine.unit() / "24063011.ZTX"), tqv::testing::ReadFile(file));

  const std::string dir = std::string(MovanMachine::kUnit) + "\\";
  ASSERT_EQ(ZXsetOpen(1, "24063011.ZTH", dir, 1, 0), 0);
  int ana = 0, dig = 0, rate = 0;
  ASSERT_EQ(ZXsetGetChannelCounts(1, ana, dig), 0);
  EXPECT_EQ(ana, 10);
  EXPECT_EQ(dig, 48);
  ZXsetGetRate(1, rate);
  EXPECT_EQ(rate, kRate);
  ZXtime trigger, want;
  ASSERT_EQ(ZXsetGetTrigger(1, trigger), 0);
  ZXtimeMake(2024, 5, 30, 10, 20, 30, 400, want);
  EXPECT_EQ(trigger, want);
  // Channel 2 of the file is the header's second record, terminal channel 6.
  std::vector<int> v(kSamples), flags(kSamples);
  int got = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 2, 1, kSamples, 1, got, v.data(), flags.data()), 0);
  ASSERT_EQ(got, kSamples);
  const auto expected = Signal(1);
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(v[i], expected[i]) << i;
  ZXsetClose(1);

  EXPECT_EQ(DistmillConvert("24063011.ZTH", dir, 1, "24063011.CFG", dir, 2), 0);
  const std::string cfg = tqv::testing::ReadFile(machine.unit() / "24063011.CFG");
  EXPECT_NE(cfg.find("58,10A,48D"), std::string::npos) << cfg.substr(0, 200);
  EXPECT_TRUE(fs::exists(machine.unit() / "24063011.DAT"));
  ZXstoreReset();
  ZXsetConverterMode(false);
  ZXdirStartSet("");
}

// The main job's relay simulator serves this sample file (movan/samples);
// it is the one above, kept in step with it (TQV_WRITE_GOLDEN=1 rewrites it).
TEST(MovanUploadRead, TheMainJobsSampleFileIsTheTerminalsSampleFile) {
  EXPECT_TRUE(movan::testing::MatchesGolden("samples/terminal.ZTX", SampleFile()));
}

}  // namespace
