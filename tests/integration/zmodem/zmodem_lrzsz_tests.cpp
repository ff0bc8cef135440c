// The library's ZMODEM against an outside implementation (sz and rz of
// Debian's lrzsz) over the null-modem rig, both directions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/transfer/tests/time_zones.h"
#include "movan/transfer/tests/zmodem_peer.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace movan {
namespace {

namespace fs = std::filesystem;
using testing::LineRig;
using testing::MakeFile;
using testing::MtimeOf;
using testing::RigOptions;

class RecordingStatus : public CTransferStatus {
 public:
  void Message(const char* text) override { messages.push_back(text); }
  bool Said(const std::string& text) const {
    for (const auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  ~RecordingStatus() {
    if (const char* dump = std::getenv("ZMODEM_TRACE")) {
      FILE* f = std::fopen(dump, "a");
      for (const auto& m : messages) std::fprintf(f, "%s\n", m.c_str());
      std::fclose(f);
    }
  }
  std::string Tail() const {
    std::string s;
    for (size_t i = messages.size() > 40 ? messages.size() - 40 : 0; i < messages.size(); ++i) s += messages[i] + "\n";
    return s;
  }
  std::vector<std::string> messages;
};

struct MachineHolder {
  MachineHolder() {
    if (std::getenv("ZMODEM_TRACE")) machine.keep();
  }
  tqv::testing::FreshMachine machine;
};

class ZmodemLrzsz : public ::testing::Test, protected MachineHolder {
 protected:
  void StartRig(const RigOptions& options = RigOptions{3, 0, "", false}) {
    rig_ = std::make_unique<LineRig>(options);
    ASSERT_TRUE(rig_->ok()) << rig_->error();
  }
  void SetUp() override {
    src_ = machine.root() / "src";
    dst_ = machine.root() / "dst";
    fs::create_directories(src_);
    fs::create_directories(dst_);
  }
  std::string Log(const char* name) { return (machine.root() / name).string(); }
  std::string PeerLog(const char* name) { return tqv::testing::ReadFile(Log(name)); }

  // Files of the sizes, each with a time of its own (odd seconds included).
  std::vector<std::string> MakeFiles(const std::vector<size_t>& sizes, long baseTime) {
    std::vector<std::string> names;
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::string name = "file" + std::to_string(i) + "_" + std::to_string(sizes[i]) + ".bin";
      MakeFile(src_ / name, sizes[i], static_cast<unsigned>(i + 1), baseTime + static_cast<long>(i) * 3601);
      names.push_back(name);
    }
    return names;
  }
  void ExpectSame(const std::vector<std::string>& names) {
    for (const auto& n : names) {
      ASSERT_TRUE(fs::exists(dst_ / n)) << n;
      EXPECT_EQ(fs::file_size(dst_ / n), fs::file_size(src_ / n)) << n;
      EXPECT_TRUE(tqv::testing::ReadFile(dst_ / n) == tqv::testing::ReadFile(src_ / n)) << n;
      EXPECT_EQ(MtimeOf(dst_ / n), MtimeOf(src_ / n)) << n;
    }
  }

  std::unique_ptr<LineRig> rig_;
  fs::path src_, dst_;
  RecordingStatus status_;
};

const std::vector<size_t> kSizes = {0, 1, 1023, 1024, 1025, 10u << 20};

TEST_F(ZmodemLrzsz, ReceivesFilesOfEverySizeFromSzInOneRun) {
  StartRig();
  auto names = MakeFiles(kSizes, 1700000001);
  auto sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
  ASSERT_TRUE(sz);
  testing::OurSide ours(*rig_, &status_);
  int result = ours.Receive(dst_.string());
  EXPECT_EQ(result, 0) << status_.Tail();
  ASSERT_TRUE(sz->Wait(60000));
  EXPECT_EQ(sz->ExitCode(), 0) << PeerLog("sz.log");
  EXPECT_EQ(status_.m_filesDone, static_cast<long>(names.size()));
  ExpectSame(names);
}

TEST_F(ZmodemLrzsz, SendsFilesOfEverySizeToRzInOneRun) {
  StartRig();
  auto names = MakeFiles(kSizes, 1600000001);
  auto rz = testing::StartRz(*rig_, {}, dst_.string(), Log("rz.log"));
  ASSERT_TRUE(rz);
  testing::OurSide ours(*rig_, &status_);
  int result = ours.Send((src_ / "*.bin").string());
  EXPECT_EQ(result, 0) << status_.Tail();
  ASSERT_TRUE(rz->Wait(60000));
  EXPECT_EQ(rz->ExitCode(), 0) << PeerLog("rz.log");
  EXPECT_EQ(status_.m_filesDone, static_cast<long>(names.size()));
  ExpectSame(names);
}

}  // namespace
}  // namespace movan
