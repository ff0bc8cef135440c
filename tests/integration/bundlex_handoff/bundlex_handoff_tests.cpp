// The evaluator opens a COMTRADE recording with BINARY data through the real
// Bundlex: the samples arrive, the user's files stay byte for byte, and
// neither Bundlex nor the evaluator leaves work files behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace fsys = std::filesystem;

namespace {

// A file that cannot be opened reads as the empty string.
std::string ReadFile(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const fsys::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
// Each regular file in the tree is keyed by its path relative to dir and mapped to its bytes, so
// comparing two snapshots shows any added, removed or changed file.
std::map<std::string, std::string> Snapshot(const fsys::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fsys::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fsys::relative(e.path(), dir).string()] = ReadFile(e.path());
  return files;
}
// The low bytes of v are appended least significant first: Le(b, 0x8001, 2) appends 0x01, then
// 0x80.
void Le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class RealBundlexHandoff : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    // The store is reset both here and in TearDown, so no test sees sets that another test opened.
    ZXstoreReset();
    start_ = machine_.root() / "zentrix";
    user_ = machine_.root() / "recordings";
    fsys::create_directories(start_);
    fsys::create_directories(user_);
    // The built Bundlex runs from its own start folder, named with a trailing slash and given up
    // to 60000 ms. TearDown restores the empty folder and the default wait.
    fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", start_ / "Bundlex");
    ZXbundlexSetFolder(start_.string() + "/");
    ZXbundlexSetWait(60000);
  }
  void TearDown() override {
    ZXstoreReset();
    ZXbundlexSetFolder("");
    ZXbundlexSetWait(ZX_BUNDLEX_WAIT_MS);
  }
  // The result is trimmed to the count that the read reports as delivered.
  std::vector<int> Raw(int channel, bool digital, int count) {
    std::vector<int> v(count), flags(count);
    int delivered = 0;
    if (digital)
      EXPECT_EQ(ZXdigGetRaw(1, channel, 1, count, 1, delivered, v.data(), flags.data()), 0);
    else
      EXPECT_EQ(ZXanaGetRaw(1, channel, 1, count, 1, delivered, v.data(), flags.data()), 0);
    v.resize(delivered);
    return v;
  }
  fsys::path start_, user_;
};

TEST_F(RealBundlexHandoff, BinaryDataIsReadAndTheUserFilesStay) {
  // 2 analogue and 17 digital channels (two digital words), 3 samples.
  std::string cfg = "STATION,DEV,1999\r\n19,2A,17D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n"
                    "2,VA,,,kV,0.01,0,0,-32767,32767\r\n";
  for (int i = 1; i <= 17; ++i) cfg += std::to_string(i) + ",D" + std::to_string(i) + ",0\r\n";
  // The lines give 50 Hz, one rate of 1000 samples per second ending at sample 3, the start and
  // trigger times, the BINARY file type and a time factor of 1.
  cfg += "50\r\n1\r\n1000,3\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nBINARY\r\n1\r\n";
  WriteFile(user_ / "Fault.CFG", cfg);
  std::string dat;
  const int a[3][2] = {{-2, 100}, {-32768, 32767}, {7, -7}};
  // Each record holds a 4-byte sample number, a 4-byte time, one 2-byte value per analogue
  // channel, then 16-bit digital words. In those words bit 0 is the word's first channel, so
  // 0x8001 sets channels 1 and 16.
  for (int s = 0; s < 3; ++s) {
    Le(dat, s + 1, 4);
    Le(dat, s * 1000, 4);
    // The cast keeps two's complement, so -2 is written as 0xFFFE.
    Le(dat, static_cast<std::uint16_t>(a[s][0]), 2);
    Le(dat, static_cast<std::uint16_t>(a[s][1]), 2);
    Le(dat, s == 1 ? 0x8001 : 0, 2);  // channels 1 and 16
    Le(dat, s == 2 ? 0x0001 : 0, 2);  // channel 17
  }
  WriteFile(user_ / "Fault.DAT", dat);

  const auto before = Snapshot(user_);
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, false, 3), (std::vector<int>{-2, -32768, 7}));
  EXPECT_EQ(Raw(2, false, 3), (std::vector<int>{100, 32767, -7}));
  EXPECT_EQ(Raw(1, true, 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(16, true, 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(17, true, 3), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(Snapshot(user_), before);
  // Bundlex wrote nothing into its log and left nothing but its job file
  // (and the temporary folder the job names).
  EXPECT_FALSE(fsys::exists(start_ / "Bundlex.log"));
  // Every entry counts, folders too, so anything else left behind fails here.
  for (const auto& e : fsys::directory_iterator(start_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "Bundlex" || name == "Bundlex.ini") << name;
  }
}

}  // namespace
