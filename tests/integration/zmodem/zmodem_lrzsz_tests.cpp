// The library's ZMODEM against an outside implementation (sz and rz of
// Debian's lrzsz) over the null-modem rig, both directions. With
// ZMODEM_TRACE=FILE the transfers' trace texts are appended to FILE (with
// milliseconds) and the machine folders are kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/transfer/tests/time_zones.h"
#include "movan/transfer/tests/zmodem_peer.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/process/process.h"
#include "platform/serial/port_map.h"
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
  void Message(const char* text) override {
    if (std::getenv("ZMODEM_TRACE"))
      messages.push_back(std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() / 1000000 % 100000) +
                         " " + text);
    else
      messages.push_back(text);
  }
  // Lets a test act while a transfer runs (position known).
  int Update(int code) override {
    if (onUpdate) onUpdate(*this);
    return code;
  }
  int CheckAbort() override { return abortWith; }
  std::function<void(RecordingStatus&)> onUpdate;
  int abortWith = 0;
  bool Said(const std::string& text) const {
    for (const auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  // Starts a new transfer's trace; the last one's stays in the trace file.
  void Restart() {
    Dump();
    messages.clear();
  }
  ~RecordingStatus() { Dump(); }
  std::string Tail() const {
    std::string s;
    for (size_t i = messages.size() > 40 ? messages.size() - 40 : 0; i < messages.size(); ++i) s += messages[i] + "\n";
    return s;
  }
  std::vector<std::string> messages;

 private:
  void Dump() const {
    if (const char* dump = std::getenv("ZMODEM_TRACE")) {
      FILE* f = std::fopen(dump, "a");
      for (const auto& m : messages) std::fprintf(f, "%s\n", m.c_str());
      std::fprintf(f, "----\n");
      std::fclose(f);
    }
  }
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

TEST_F(ZmodemLrzsz, AReceptionResumesAfterSzWasKilledMidway) {
  // Throttled, so that the sender can be killed in the middle of the file.
  StartRig(RigOptions{3, 921600, "", true});
  auto names = MakeFiles({300000}, 1650000001);
  auto sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz1.log"));
  ASSERT_TRUE(sz);
  status_.onUpdate = [&](RecordingStatus& s) {
    if (s.m_filePosition >= 65536 && s.abortWith == 0) {
      sz->Signal(SIGKILL);
      sz->Wait(10000);
      s.abortWith = kXferAborted;
    }
  };
  {
    testing::OurSide ours(*rig_, &status_);
    EXPECT_EQ(ours.Receive(dst_.string()), kXferAborted) << status_.Tail();
  }
  // Nothing under the file's name until it is whole.
  EXPECT_FALSE(fs::exists(dst_ / names[0]));
  long part = static_cast<long>(fs::file_size(dst_ / ("~" + names[0] + ".zpart")));
  EXPECT_GE(part, 65536);
  EXPECT_LT(part, 300000);
  // The first run's abort sequence must not greet the next sender.
  rig_->far().Drain();

  status_.onUpdate = nullptr;
  status_.abortWith = 0;
  status_.Restart();
  sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz2.log"));
  testing::OurSide ours(*rig_, &status_);
  EXPECT_EQ(ours.Receive(dst_.string()), 0) << status_.Tail();
  EXPECT_TRUE(status_.Said("Resuming at offset " + std::to_string(part))) << status_.Tail();
  ASSERT_TRUE(sz->Wait(60000));
  ExpectSame(names);
  EXPECT_EQ(tqv::testing::FileTree(dst_).size(), 1u);  // nothing left beside it
}

TEST_F(ZmodemLrzsz, SameLengthFilesAreSkippedAndASenderCanAskToOverwrite) {
  StartRig();
  auto names = MakeFiles({5000, 7000, 9000}, 1690000001);
  // Same length and time, other bytes: skipped. Same length, other time:
  // another file, replaced by the offered one. The third is new.
  MakeFile(dst_ / names[0], 5000, 77, MtimeOf(src_ / names[0]));
  MakeFile(dst_ / names[1], 7000, 78, 1000000000);
  std::string kept0 = tqv::testing::ReadFile(dst_ / names[0]);
  std::string kept1 = tqv::testing::ReadFile(dst_ / names[1]);
  auto sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
  {
    testing::OurSide ours(*rig_, &status_);
    EXPECT_EQ(ours.Receive(dst_.string()), 0) << status_.Tail();
  }
  ASSERT_TRUE(sz->Wait(60000));
  EXPECT_EQ(tqv::testing::ReadFile(dst_ / names[0]), kept0);
  EXPECT_NE(tqv::testing::ReadFile(dst_ / names[1]), kept1);
  ExpectSame({names[1], names[2]});
  EXPECT_EQ(status_.m_filesDone, 3);

  // sz -y asks for the files to be replaced (longer local files included).
  MakeFile(dst_ / names[2], 20000, 79, 1000000000);
  status_.Restart();
  sz = testing::StartSz(*rig_, {"-y"}, names, src_.string(), Log("sz-y.log"));
  {
    testing::OurSide ours(*rig_, &status_);
    EXPECT_EQ(ours.Receive(dst_.string()), 0) << status_.Tail();
  }
  ASSERT_TRUE(sz->Wait(60000));
  ExpectSame(names);
}

// What stands in place of a reception's partial data or of its record is
// never followed, read, written or waited on: a symbolic link (to a file
// of the unit whose bytes must stay), a folder (with a file in it) or a
// pipe is set aside - a folder renamed, anything else removed - with a
// notice, and the reception starts anew and brings the file whole. A
// record that matches the offer beside a link would otherwise have the
// reception continue through the link.
TEST_F(ZmodemLrzsz, WhatStandsInPlaceOfThePartialFilesIsSetAsideAndTheReceptionStartsAnew) {
  StartRig();
  auto names = MakeFiles({30000}, 1680000001);
  const std::string& name = names[0];
  const fs::path data = dst_ / ("~" + name + ".zpart");
  const fs::path record = dst_ / ("~" + name + ".zinfo");
  const std::string offer = name + "\n30000\n" + std::to_string(MtimeOf(src_ / name)) + "\n";
  const fs::path bystander = dst_ / "Tml.txt";
  enum Kind { kLink, kFolder, kPipe };
  const struct {
    const char* what;
    bool onData;  // in place of the data (else of the record)
    Kind kind;
    const char* notice;
  } cases[] = {
      {"data: link", true, kLink, "is a symbolic link: removed"},
      {"record: link", false, kLink, "is a symbolic link: removed"},
      {"data: folder", true, kFolder, "is a folder: renamed to "},
      {"record: folder", false, kFolder, "is a folder: renamed to "},
      {"data: pipe", true, kPipe, "is a pipe: removed"},
      {"record: pipe", false, kPipe, "is a pipe: removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dst_)) fs::remove_all(e.path());
    tqv::testing::WriteFile(bystander, "Protocol=QRB\r\n");
    const fs::path at = c.onData ? data : record;
    // The other partial file as a cut reception of this offer leaves it.
    if (c.onData) tqv::testing::WriteFile(record, offer);
    else tqv::testing::WriteFile(data, std::string(1000, 'p'));
    switch (c.kind) {
      case kLink:
        fs::create_symlink(c.onData ? bystander : dst_ / "offer.txt", at);
        if (!c.onData) tqv::testing::WriteFile(dst_ / "offer.txt", offer);
        break;
      case kFolder: tqv::testing::WriteFile(at / "kept.txt", "a person's file"); break;
      case kPipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    }
    std::vector<std::string> notices;
    status_.m_setAside = [&](const std::string& text) { notices.push_back(text); };
    status_.Restart();
    auto sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
    {
      testing::OurSide ours(*rig_, &status_);
      EXPECT_EQ(ours.Receive(dst_.string()), 0) << status_.Tail();
    }
    status_.m_setAside = nullptr;
    ASSERT_TRUE(sz->Wait(60000));
    ExpectSame({name});
    EXPECT_TRUE(tqv::testing::ReadFile(bystander) == "Protocol=QRB\r\n") << "the unit's file was written through";
    EXPECT_FALSE(fs::exists(data) || fs::is_symlink(data));
    EXPECT_FALSE(fs::exists(record) || fs::is_symlink(record));
    ASSERT_EQ(notices.size(), 1u) << status_.Tail();
    EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    if (c.kind == kFolder) {
      // The notice names the folder as the reception names its files.
      const std::string aside = notices[0].substr(notices[0].find("renamed to ") + 11);
      const fs::path kept = dst_ / aside.substr(aside.find_last_of("\\/") + 1);
      EXPECT_EQ(tqv::testing::ReadFile(kept / "kept.txt"), "a person's file") << aside;
    }
  }
}

// Times are the sender's, to the second, whatever the zone and across the
// daylight changes.
TEST_F(ZmodemLrzsz, FileTimesAreExactInEveryZone) {
  StartRig();
  for (const char* zone : testing::kTestZones) {
    SCOPED_TRACE(zone);
    testing::ScopedTimeZone tz(zone);
    fs::remove_all(src_);
    fs::remove_all(dst_);
    fs::create_directories(src_);
    fs::create_directories(dst_);
    std::vector<std::string> names;
    long times[] = {1711846799, 1711846801, 1730613601, 1704067201};
    for (int i = 0; i < 4; ++i) {
      names.push_back("t" + std::to_string(i) + ".bin");
      MakeFile(src_ / names.back(), 100 + i, i, times[i]);
    }
    // Received from sz.
    auto sz = testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
    {
      testing::OurSide ours(*rig_, &status_);
      EXPECT_EQ(ours.Receive(dst_.string()), 0) << status_.Tail();
    }
    ASSERT_TRUE(sz->Wait(60000));
    ExpectSame(names);
    // Sent to rz.
    fs::remove_all(dst_);
    fs::create_directories(dst_);
    auto rz = testing::StartRz(*rig_, {}, dst_.string(), Log("rz.log"));
    {
      testing::OurSide ours(*rig_, &status_);
      EXPECT_EQ(ours.Send((src_ / "*.bin").string()), 0) << status_.Tail();
    }
    ASSERT_TRUE(rz->Wait(60000));
    ExpectSame(names);
  }
}

// A line that drops or flips bytes now and then: the transfer ends right.
// At 921 600 bit/s the pair keeps what sz wrote ahead in the kernel's
// buffer, many kilobytes that arrive after our ZRPOS before sz answers it
// (more so on a loaded machine): they must be read through to the answer.
TEST_F(ZmodemLrzsz, ALineThatSpoilsSomeBytesStillCarriesTheFiles) {
  // "a>b" is from us to the far side.
  const char* receiving[] = {"b>a drop at 5000", "b>a flip at 30000 mask 0x20",
                             "b>a drop every 30000 from 10000\nb>a flip every 45001", "a>b drop at 60",
                             "a>b flip every 40 from 20 times 3"};
  const char* sending[] = {"a>b drop at 5000", "a>b flip at 30000 mask 0x20",
                           "a>b drop every 30000 from 10000\na>b flip every 45001", "b>a drop at 60",
                           "b>a flip every 40 from 20 times 3"};
  for (bool send : {false, true}) {
    for (const char* script : send ? sending : receiving) {
      SCOPED_TRACE(std::string(send ? "sending, " : "receiving, ") + script);
      StartRig(RigOptions{3, 921600, script, false});
      fs::remove_all(dst_);
      fs::create_directories(dst_);
      status_.Restart();
      auto names = MakeFiles({100000}, 1680000001);
      auto peer = send ? testing::StartRz(*rig_, {}, dst_.string(), Log("rz.log"))
                       : testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
      testing::OurSide ours(*rig_, &status_);
      int result = send ? ours.Send((src_ / names[0]).string()) : ours.Receive(dst_.string());
      EXPECT_EQ(result, 0) << status_.Tail();
      // The file is whole once our side is done; a peer whose last frame
      // the line spoiled may still wait for an answer: it is not waited for.
      peer->Wait(1000);
      ExpectSame(names);
    }
  }
}

// A line too bad to carry anything: the transfer gives up at its error
// limit, in bounded time. A bit is spoilt more often than every 32 bytes, so
// not even the shortest subpacket sz falls back to after errors gets
// through (every 97 bytes let 32-byte subpackets trickle through on a busy
// machine, which is progress, not a line too bad to use).
TEST_F(ZmodemLrzsz, ALineTooBadToUseEndsAtTheErrorLimit) {
  for (bool send : {false, true}) {
    SCOPED_TRACE(send ? "sending" : "receiving");
    StartRig(RigOptions{3, 0, send ? "a>b flip every 89 from 300" : "b>a flip every 29 from 300", false});
    fs::remove_all(dst_);
    fs::create_directories(dst_);
    auto names = MakeFiles({200000}, 1680000001);
    auto peer = send ? testing::StartRz(*rig_, {}, dst_.string(), Log("rz.log"))
                     : testing::StartSz(*rig_, {}, names, src_.string(), Log("sz.log"));
    testing::OurSide ours(*rig_, &status_);
    auto start = std::chrono::steady_clock::now();
    int result = send ? ours.Send((src_ / names[0]).string()) : ours.Receive(dst_.string());
    EXPECT_EQ(result, send ? kXferSendErrors : kXferReceiveErrors) << status_.Tail();
    EXPECT_GE(status_.m_consecutiveErrors, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
  }
}

// The pair program with a script on its command line, between sz and us.
TEST_F(ZmodemLrzsz, ThePairProgramSpoilsTheLineAsItsScriptSays) {
  fs::path script = machine.root() / "spoil.txt";
  tqv::testing::WriteFile(script, "# a drop and a flip from the sender\nb>a drop at 7000\nb>a flip at 15000 mask 0x20\n");
  fs::path info = machine.root() / "pair.info";
  tqv::process::StartInfo start;
  start.program = (tqv::testing::BuildBin() / "tqv-ptypair").string();
  start.args = {"--info", info.string(), "--script", script.string(), "--bitrate", "921600"};
  auto pair = tqv::process::Process::Start(start);
  ASSERT_TRUE(pair);
  std::string a, b;
  for (int i = 0; i < 500 && (a.empty() || b.empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(info)) continue;
    for (const std::string& line : {std::string("a="), std::string("b=")}) {
      std::string text = tqv::testing::ReadFile(info);
      size_t at = text.find(line);
      if (at == std::string::npos) continue;
      std::string value = text.substr(at + 2, text.find('\n', at) - at - 2);
      (line == "a=" ? a : b) = value;
    }
  }
  ASSERT_FALSE(b.empty());
  ASSERT_TRUE(tqv::serial::MapPort(a, "COM5"));
  auto names = MakeFiles({100000}, 1670000001);
  std::vector<std::string> argv = {"sz", "-q", "-b", names[0]};
  auto sz = ptypair::LineProgram::Start(argv, b, src_.string(), Log("sz.log"));
  ASSERT_TRUE(sz);
  {
    CMovanPort port(4);
    CComChannel channel(&port);
    CZmodemTransfer z(&channel, &status_);
    EXPECT_EQ(z.Receive(dst_.string().c_str()), 0) << status_.Tail();
  }
  EXPECT_GE(status_.m_totalErrors, 1);
  ASSERT_TRUE(sz->Wait(60000));
  ExpectSame(names);
  pair->Terminate(0);
}

}  // namespace
}  // namespace movan
