// Recording files by blocks and zipped recordings by packets from the suite's
// relay simulator over the rig: the bytes arrive whole under their names,
// bad blocks are fetched again, packet numbers wrap and are repeated when
// out of order, every fault leaves its QRB error flag, an abandoned fetch
// leaves neither its target nor its temporary file, and a link, a pipe or a
// folder under a temporary file's name is neither written through nor
// waited on.
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/link/qrb_client.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/tests/terminal_line_test.h"
#include "movan/tests/planted_work_file.h"
#include "platform/testing/test_files.h"
#include "tools/qrbsim/terminal_script.h"

namespace {

using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using movan::testing::TerminalLineTest;
namespace fs = std::filesystem;

class FileUpload : public TerminalLineTest {
 protected:
  // A terminal of the state with one recording (number 7) and its files,
  // listed; the list's records.
  std::vector<MVTmlRecord> Terminal(int state, const std::string& more) {
    return ListedAfter("terminal 5 state " + std::to_string(state) + " type " + (state == 5 ? "VKF721" : "VKA701 1B") +
                       "\nterminal 5 defaults\n"
                       "recording 5 7 date 24-06-30 time 23.59.58.999 seq 11 testtrig 0\n"
                       "recfile 5 7 random 2000 1\nreczip 5 7 random 351 2\n" +
                       more);
  }
  fs::path unit() const { return machine_.unit(); }
  bool StatusHas(const std::string& text) const {
    for (const std::string& line : machine_.StatusTexts()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  size_t Count(const std::vector<std::string>& lines, const std::string& start) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(start, 0) == 0;
    return n;
  }
};

TEST_F(FileUpload, ARecordingFileArrivesWholeAndBadBlocksAreFetchedAgain) {
  auto list = Terminal(1, "rule 5 read 0M31 badsum times 2\n");
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[1].kind, kMVKindRecordingFile);
  EXPECT_EQ(MVTml_UploadFile(list[1]), 1);
  EXPECT_EQ(tqv::testing::ReadFile(unit() / "24063011.ZTX"), qrbsim::RandomBytes(2000, 1));
  EXPECT_FALSE(fs::exists(unit() / "ZTX.TMP"));
  EXPECT_TRUE(StatusHas("      Uploaded Disturbance File:  24063011.ZTX"));
  const auto requests = rig_.TakeRequests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], ">5W0M29:7:1D\r");
  EXPECT_EQ(requests[1], ">5W0M30:0:12\r");
  // Two bad blocks: the terminal is set back to block 0 twice.
  EXPECT_EQ(Count(requests, ">5W0M30:0:"), 3u);
}

// A block read the terminal answered but whose answer never arrived: the
// terminal has moved on, so the read goes again only after the terminal is
// set back to the block after the last good one; a plain read again would
// take the next block for the lost one, and a file short of a block would be
// reported uploaded.
TEST_F(FileUpload, ABlockWhoseAnswerIsLostIsFetchedAgainFromItsPlace) {
  const struct {
    const char* what;
    const char* rule;
    size_t setBacks;  // "0M30" writes: the first of the fetch, then one per lost answer
  } cases[] = {
      {"the first block's answer lost", "rule 5 read 0M31 lost times 1\n", 2},
      {"two answers lost", "rule 5 read 0M31 lost times 2\n", 3},
  };
  for (const auto& c : cases) {
    auto list = Terminal(1, c.rule);
    ASSERT_EQ(list.size(), 2u) << c.what;
    EXPECT_EQ(MVTml_UploadFile(list[1]), 1) << c.what;
    const std::string file = tqv::testing::ReadFile(unit() / "24063011.ZTX");
    EXPECT_EQ(file.size(), 2000u) << c.what;
    EXPECT_TRUE(file == qrbsim::RandomBytes(2000, 1)) << c.what << ": not the terminal's file";
    EXPECT_FALSE(fs::exists(unit() / "ZTX.TMP")) << c.what;
    const auto requests = rig_.TakeRequests();
    EXPECT_EQ(Count(requests, ">5W0M30:"), c.setBacks) << c.what << "\n" << movan::testing::TraceText(requests);
    fs::remove(unit() / "24063011.ZTX");
  }
}

TEST_F(FileUpload, AnAbandonedBlockFetchLeavesNoFile) {
  auto list = Terminal(1, "delay 40\nterminal 5 block 20\n");
  ASSERT_EQ(list.size(), 2u);
  auto silence = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return rig_.Script("silent 5 on");
  });
  EXPECT_EQ(MVTml_UploadFile(list[1]), 0);
  EXPECT_TRUE(silence.get());
  EXPECT_FALSE(fs::exists(unit() / "24063011.ZTX"));
  EXPECT_FALSE(fs::exists(unit() / "ZTX.TMP"));
  EXPECT_FALSE(StatusHas("Uploaded Disturbance File"));
}

TEST_F(FileUpload, NoFilesAreFetchedWhileTheUnitWantsNone) {
  auto list = Terminal(1, "");
  MVTml_SetFilesWanted(false);
  EXPECT_EQ(MVTml_UploadFile(list[1]), 1);
  EXPECT_TRUE(rig_.TakeRequests().empty());
  EXPECT_FALSE(fs::exists(unit() / "24063011.ZTX"));
}

TEST_F(FileUpload, PacketsNumbered98To1AreAssembledIntoDistZip) {
  const struct {
    const char* recorder;
    const char* sizeCode;
    const char* packetCode;
  } cases[] = {{"KALMIT 5A", "0M30", "0M31"}, {"", "0M33", "0M34"}};
  for (const auto& c : cases) {
    auto list = Terminal(5, std::string("terminal 5 recorder ") + c.recorder + "\nterminal 5 packet 100 first 98\n");
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0].kind, kMVKindConfigFile);
    long size = 0;
    EXPECT_EQ(MVTml_UploadPackets(list[0], size), 1) << MVQrb_GetError();
    EXPECT_EQ(size, 351);
    EXPECT_EQ(tqv::testing::ReadFile(unit() / "Dist.zip"), qrbsim::RandomBytes(351, 2)) << c.recorder;
    EXPECT_FALSE(fs::exists(unit() / "Dist.tmp"));
    const auto requests = rig_.TakeRequests();
    EXPECT_EQ(Count(requests, std::string(">5R") + c.sizeCode + ":"), 1u) << c.recorder;
    EXPECT_EQ(Count(requests, std::string(">5R") + c.packetCode + ":"), 5u) << c.recorder;  // 4 packets, the end
    fs::remove(unit() / "Dist.zip");
  }
}

// Packet 1 of 98, 99, 0, 1 goes out once as 0 (98 then 0): the repeat code
// asks for it again.
TEST_F(FileUpload, APacketOutOfOrderIsAnsweredWithTheRepeatCode) {
  auto list = Terminal(5, "terminal 5 packet 100 first 98\nterminal 5 fault skippacket 1\n");
  long size = 0;
  EXPECT_EQ(MVTml_UploadPackets(list[0], size), 1);
  EXPECT_EQ(tqv::testing::ReadFile(unit() / "Dist.zip"), qrbsim::RandomBytes(351, 2));
  EXPECT_EQ(Count(rig_.TakeRequests(), ">5R0M35:"), 1u);
}

// Each fault of a packet fetch: its result, its QRB error flag and the
// unit's status text for it; no "Dist.zip" after any of them.
TEST_F(FileUpload, PacketFaultsLeaveTheirFlagAndNoDistZip) {
  const struct {
    const char* script;
    int nofnac;
    int flag;
    bool tmpKept;
  } cases[] = {
      {"terminal 5 fault sizedelta 5\n", 20, 702, true},  // the file keeps its temporary name
      {"rule 5 read 0M34 badsum\nrule 5 read 0M35 badsum\n", 20, 700, false},
      {"rule 5 read 0M34 nak 1\n", 3, 305, false},
      {"rule 5 write 0M29 nak 1\n", 3, 1, false},
  };
  for (const auto& c : cases) {
    auto list = Terminal(5, std::string("norules 5\n") + c.script);
    ASSERT_EQ(list.size(), 2u) << c.script;
    MVRun().nofnac = c.nofnac;
    long size = 0;
    EXPECT_EQ(MVTml_UploadPackets(list[0], size), 0) << c.script;
    EXPECT_EQ(MVQrb_GetError(), c.flag) << c.script;
    ASSERT_NE(MVTml_FetchErrorText(c.flag), nullptr);
    EXPECT_FALSE(fs::exists(unit() / "Dist.zip")) << c.script;
    EXPECT_EQ(fs::exists(unit() / "Dist.tmp"), c.tmpKept) << c.script;
    fs::remove(unit() / "Dist.tmp");
    MVRun().nofnac = 20;
  }
  EXPECT_STREQ(MVTml_FetchErrorText(702), "      Communication Error (File size)");
  EXPECT_STREQ(MVTml_FetchErrorText(700), "      Communication Error (Checksum)");
  EXPECT_EQ(MVTml_FetchErrorText(0), nullptr);
}

TEST_F(FileUpload, AnAbandonedPacketFetchLeavesNoFile) {
  auto list = Terminal(5, "delay 40\nterminal 5 packet 20\n");
  auto silence = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return rig_.Script("silent 5 on");
  });
  long size = 0;
  EXPECT_EQ(MVTml_UploadPackets(list[0], size), 0);
  EXPECT_TRUE(silence.get());
  EXPECT_FALSE(fs::exists(unit() / "Dist.zip"));
  EXPECT_FALSE(fs::exists(unit() / "Dist.tmp"));
}

// Bad replies in a row during a packet fetch: the earlier build gives up at
// the third, this build at the eighth; fewer are fetched again.
TEST_F(FileUpload, PacketFetchGivesUpAfterItsBuildsBadReplyStreak) {
  const struct {
    bool earlierBuild;
    int badReplies;  // the first packet's reply and as many repeats as follow
    int result;
    size_t packetRequests;  // when it gives up: the first request and its repeats
  } cases[] = {
      {true, 2, 1, 0},
      {true, 3, 0, 4},
      {false, 3, 1, 0},
      {false, 8, 0, 9},
  };
  for (const auto& c : cases) {
    auto list = Terminal(5, "norules 5\nrule 5 read 0M34 badsum times 1\nrule 5 read 0M35 badsum times " +
                                std::to_string(c.badReplies - 1) + "\n");
    ASSERT_EQ(list.size(), 2u);
    MVRun().earlierBuild = c.earlierBuild;
    long size = 0;
    const int result = MVTml_UploadPackets(list[0], size);
    MVRun().earlierBuild = false;
    EXPECT_EQ(result, c.result) << c.earlierBuild << " " << c.badReplies;
    EXPECT_EQ(fs::exists(unit() / "Dist.zip"), c.result == 1) << c.earlierBuild << " " << c.badReplies;
    if (c.result == 1) {
      EXPECT_EQ(tqv::testing::ReadFile(unit() / "Dist.zip"), qrbsim::RandomBytes(351, 2));
    } else {
      EXPECT_EQ(MVQrb_GetError(), 700);
      const auto requests = rig_.TakeRequests();
      EXPECT_EQ(Count(requests, ">5R0M34:") + Count(requests, ">5R0M35:"), c.packetRequests)
          << c.earlierBuild << " " << c.badReplies;
    }
    fs::remove(unit() / "Dist.zip");
  }
}

// The temporary files are the program's own, in a unit folder that others
// may write in: what stands under their names and is no file is set aside
// (the event log says so), never written through or waited on, and the
// fetch brings the terminal's bytes.
TEST_F(FileUpload, WhatStandsUnderATemporarysNameIsSetAsideNotWrittenThrough) {
  const struct {
    const char* temporary;
    const char* caller;
    const char* target;
    bool packets;
  } fetches[] = {
      {"ZTX.TMP", "MVTml_UploadFile", "24063011.ZTX", false},
      {"Dist.tmp", "MVTml_UploadPackets", "Dist.zip", true},
  };
  for (const auto& f : fetches) {
    for (Planted kind : movan::testing::EveryPlanted()) {
      const std::string what = f.temporary + std::string(": ") + movan::testing::PlantedName(kind);
      auto list = Terminal(f.packets ? 5 : 1, "");
      ASSERT_EQ(list.size(), 2u) << what;
      PlantedWorkFile planted(kind, unit() / f.temporary, machine_.home());
      ASSERT_TRUE(planted.ok()) << planted.error();
      const int result = planted.RunAtOnce([&] {
        long size = 0;
        return f.packets ? MVTml_UploadPackets(list[0], size) : MVTml_UploadFile(list[1]);
      });
      EXPECT_EQ(result, 1) << what;
      EXPECT_EQ(planted.Harm(), "") << what;
      // The target is a file of its own (read only then: a pipe would be waited on).
      const bool file = fs::is_regular_file(fs::symlink_status(unit() / f.target));
      EXPECT_TRUE(file) << what;
      if (file) {
        EXPECT_EQ(tqv::testing::ReadFile(unit() / f.target),
                  f.packets ? qrbsim::RandomBytes(351, 2) : qrbsim::RandomBytes(2000, 1))
            << what;
      }
      EXPECT_FALSE(fs::exists(unit() / f.temporary)) << what;
      const std::string named = std::string(f.caller) + ": set aside " + movan::testing::MovanMachine::kUnit + "\\" +
                                f.temporary + " is " + movan::testing::PlantedNoun(kind) + ": ";
      bool said = false;
      for (const std::string& text : machine_.EventTexts()) said = said || text.rfind(named, 0) == 0;
      EXPECT_TRUE(said) << what;
      fs::remove(unit() / f.target);
    }
  }
}

}  // namespace
