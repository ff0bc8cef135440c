// Binary COMTRADE data read through a Bundlex process, the real program and
// the small stand-in alike: the user's files stay as they were and nothing is
// left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::FileTree;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

void Le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class ComtradeHandoff : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXstoreReset();
    start_ = machine_.root() / "zentrix";
    user_ = machine_.root() / "recordings";
    fsys::create_directories(start_);
    fsys::create_directories(user_);
    ZXbundlexSetFolder(start_.string() + "/");
    ZXbundlexSetWait(30000);
    // 2 analogue and 18 digital channels (two digital words), 3 samples.
    WriteFile(user_ / "Fault.CFG", "STATION,DEV,1999\r\n20,2A,18D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n"
                                   "2,VA,,,kV,0.01,0,0,-32767,32767\r\n" + Digitals() + "50\r\n1\r\n1000,3\r\n"
                                   "01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nBINARY\r\n1\r\n");
    std::string dat;
    const int a[3][2] = {{-2, 100}, {-32768, 32767}, {7, -7}};
    for (int s = 0; s < 3; ++s) {
      Le(dat, s + 1, 4);
      Le(dat, s * 1000, 4);
      Le(dat, static_cast<std::uint16_t>(a[s][0]), 2);
      Le(dat, static_cast<std::uint16_t>(a[s][1]), 2);
      Le(dat, s == 1 ? 0x8001 : 0, 2);  // channels 1 and 16
      Le(dat, s == 2 ? 0x0002 : 0, 2);  // channel 18
    }
    WriteFile(user_ / "Fault.DAT", dat);
  }
  void TearDown() override {
    ZXstoreReset();
    ZXbundlexSetFolder("");
    ZXbundlexSetWait(ZX_BUNDLEX_WAIT_MS);
  }
  static std::string Digitals() {
    std::string s;
    for (int i = 1; i <= 18; ++i) s += std::to_string(i) + ",D" + std::to_string(i) + ",0\r\n";
    return s;
  }
  void InstallBundlex(const char* program) {
    // The stand-in is a test program (build/tests); Bundlex is the build's.
    const fsys::path folder = std::string_view(program) == "fake_bundlex" ? tqv::testing::TestProgramsDir()
                                                                           : tqv::testing::BuildBin();
    fsys::copy_file(folder / program, start_ / "Bundlex", fsys::copy_options::overwrite_existing);
  }
  std::vector<int> Raw(int channel, bool digital) {
    std::vector<int> v(3), flags(3);
    int delivered = 0;
    if (digital)
      EXPECT_EQ(ZXdigGetRaw(1, channel, 1, 3, 1, delivered, v.data(), flags.data()), 0);
    else
      EXPECT_EQ(ZXanaGetRaw(1, channel, 1, 3, 1, delivered, v.data(), flags.data()), 0);
    v.resize(delivered);
    return v;
  }
  bool TempIsClean() {
    auto temp = machine_.driveC() / "Temp";
    if (!fsys::exists(temp)) return true;
    for (const auto& e : fsys::directory_iterator(temp))
      if (e.path().filename().string().rfind("ZXC", 0) == 0) return false;
    return true;
  }

  fsys::path start_, user_;
};

class HandoffThrough : public ComtradeHandoff, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandoffThrough, BinaryDataIsReadAndTheUserFilesStay) {
  InstallBundlex(GetParam());
  const auto before = FileTree(user_);
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -32768, 7}));
  EXPECT_EQ(Raw(2, false), (std::vector<int>{100, 32767, -7}));
  EXPECT_EQ(Raw(1, true), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(16, true), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(17, true), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Raw(18, true), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_FALSE(fsys::exists(user_ / "TmpFile.dat"));
  EXPECT_TRUE(TempIsClean());
  // The job file Bundlex read; Bundlex logged nothing and left nothing else
  // in its folder.
  std::string job = ReadFile(start_ / "Bundlex.ini");
  EXPECT_EQ(job.rfind("! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=3\r\nZipFileName=", 0), 0u);
  EXPECT_NE(job.find("\r\nFileFilter=*.*\r\nSourceDir=Not used\r\n"), std::string::npos);
  EXPECT_NE(job.find("! TempDir=Directory for Temporary storage of Zip Files\r\n"), std::string::npos);
  for (const auto& e : fsys::directory_iterator(start_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "Bundlex" || name == "Bundlex.ini") << name;
  }
}

// Work given to do meanwhile runs while the program converts and has ended
// before the text is read; without a program to start it does not run.
TEST_P(HandoffThrough, MeanwhileWorkEndsBeforeTheTextIsRead) {
  InstallBundlex(GetParam());
  std::atomic<int> meanwhile{0};  // 1: running, 2: ended
  bool jobWritten = false, endedFirst = false;
  const std::string cfg = (user_ / "Fault.CFG").string();
  const int rc = ZXcomToAscii(
      cfg,
      [&](std::string_view) {
        endedFirst = meanwhile == 2;
        return 0;
      },
      [&](const ZXbundlexText&) {
        meanwhile = 1;
        jobWritten = fsys::exists(start_ / "Bundlex.ini");
        meanwhile = 2;
      });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(jobWritten);
  EXPECT_TRUE(endedFirst);
  EXPECT_TRUE(TempIsClean());

  fsys::remove(start_ / "Bundlex");
  meanwhile = 0;
  EXPECT_EQ(ZXcomToAscii(
                cfg, [](std::string_view) { return 0; }, [&](const ZXbundlexText&) { meanwhile = 1; }),
            ZX_ERR_NOBUNDLEX);
  EXPECT_EQ(meanwhile, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, HandoffThrough, ::testing::Values("Bundlex", "fake_bundlex"));

// A large recording's text is read while Bundlex still writes it (where a
// second core can): written at any pace, cut anywhere within a line or a
// 64-line tile, across the two rate segments, the samples are those the
// finished text's lines say; a text Bundlex drops before it writes the one
// it keeps counts for nothing. Its data file is never written.
TEST_F(ComtradeHandoff, TextReadWhileItIsWrittenGivesWhatItsLinesSay) {
  InstallBundlex("fake_bundlex");
  constexpr int kFirst = 70001, kSamples = 150000;
  WriteFile(user_ / "Big.CFG", "STATION,DEV,1999\r\n20,2A,18D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n"
                               "2,VA,,,kV,0.01,0,0,-32767,32767\r\n" + Digitals() + "50\r\n2\r\n2000," +
                               std::to_string(kFirst) + "\r\n2000," + std::to_string(kSamples) +
                               "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nBINARY\r\n1\r\n");
  std::string dat;
  std::vector<std::vector<int>> want(20);
  for (int s = 0; s < kSamples; ++s) {
    // The largest magnitudes once each: early (read ahead) and late.
    const int a = s == 5000 ? 32001 : (s * 7) % 60001 - 30000, b = s == kSamples - 10 ? -32002 : -(s % 999);
    // Runs of ones and zeros of many lengths; channel 17 always 1.
    std::uint32_t bits = 1u << 16;
    for (int d = 0; d < 18; ++d)
      if (d != 16 && ((s / (d * 3 + 1)) + d) % 2) bits |= 1u << d;
    Le(dat, s + 1, 4);
    Le(dat, s * 500, 4);
    Le(dat, static_cast<std::uint16_t>(a), 2);
    Le(dat, static_cast<std::uint16_t>(b), 2);
    Le(dat, bits & 0xFFFF, 2);
    Le(dat, bits >> 16, 2);
    want[0].push_back(a);
    want[1].push_back(b);
    for (int d = 0; d < 18; ++d) want[static_cast<size_t>(2 + d)].push_back((bits >> d) & 1);
  }
  WriteFile(user_ / "Big.DAT", dat);
  const auto before = FileTree(user_);
  struct Case {
    const char* name;
    const char* pace;  // FAKE_BUNDLEX_PACE: "<bytes>,<ms>" a piece
    bool decoy;        // a text of other values written and dropped first
  } cases[] = {
      {"in one go", "", false},
      {"cut within lines, 3 ms apart", "100003,3", false},
      {"in small pieces", "4099,0", false},
      {"a dropped text first", "250007,2", true},
  };
  for (const Case& c : cases) {
    tqv::testing::ScopedEnvironment pace("FAKE_BUNDLEX_PACE", c.pace);
    tqv::testing::ScopedEnvironment decoy("FAKE_BUNDLEX_DECOY", c.decoy ? "1" : "0");
    ASSERT_EQ(ZXsetOpen(1, "Big.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0) << c.name;
    for (int k = 0; k < 20; ++k) {
      std::vector<int> v(kSamples), flags(kSamples);
      int delivered = 0;
      const bool digital = k >= 2;
      const int channel = digital ? k - 1 : k + 1;
      if (digital)
        EXPECT_EQ(ZXdigGetRaw(1, channel, 1, kSamples, 1, delivered, v.data(), flags.data()), 0);
      else
        EXPECT_EQ(ZXanaGetRaw(1, channel, 1, kSamples, 1, delivered, v.data(), flags.data()), 0);
      v.resize(static_cast<size_t>(delivered));
      EXPECT_TRUE(v == want[static_cast<size_t>(k)]) << c.name << (digital ? " digital " : " analogue ") << channel;
    }
    // The analogue channels' ranges: their largest magnitude (early in the
    // text for the first, late for the second) with the margin.
    for (int k = 0; k < 2; ++k) {
      int largest = 0;
      for (int v : want[static_cast<size_t>(k)]) largest = std::max(largest, std::abs(v));
      ZXanaChan* chan = nullptr;
      ASSERT_EQ(ZXanaFind(1, k + 1, chan), 0);
      EXPECT_EQ(chan->range, static_cast<int>(largest * 1.1)) << c.name << k;
    }
    ZXsetClose(1);
    EXPECT_EQ(FileTree(user_), before) << c.name;
    EXPECT_TRUE(TempIsClean()) << c.name;
  }
}

TEST_F(ComtradeHandoff, MissingBundlexGives22) {
  const auto before = FileTree(user_);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), ZX_ERR_NOBUNDLEX);
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
}

TEST_F(ComtradeHandoff, ABundlexThatDoesNotConvertOrHangsFails) {
  WriteFile(start_ / "Bundlex", "#!/bin/sh\nexit 0\n");
  fsys::permissions(start_ / "Bundlex", fsys::perms::owner_all);
  const auto before = FileTree(user_);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 1);

  WriteFile(start_ / "Bundlex", "#!/bin/sh\nexec sleep 30\n");
  ZXbundlexSetWait(300);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
}

}  // namespace
