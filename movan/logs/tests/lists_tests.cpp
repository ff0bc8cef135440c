// The rotating list families: the number chosen, the oldest of a full
// family deleted, empty lists removed at closing, the evaluator folder
// visited after a print list, and the print lists other programs hold.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/logs/lists.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/planted_work_file.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_turn.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// Makes the files in this order, each later (creation and modification
// time) than the one before.
// A file system stamps a file's birth with a coarse clock (a tick of some
// milliseconds), so a file made too soon after the one before is made
// again until its creation time is later.
void MakeInOrder(const std::filesystem::path& folder, std::initializer_list<const char*> names) {
  auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  ULONGLONG before = 0;
  for (const char* name : names) {
    const auto bornLater = [&] {
      WriteFile(folder / name, "old\n");
      FILETIME created{};
      if (!tqv::fs::GetFileTime((folder / name).string(), &created, nullptr, nullptr)) return false;
      const ULONGLONG born = tqv::fs::FileTimeToUInt64(created);
      if (born > before) {
        before = born;
        return true;
      }
      std::filesystem::remove(folder / name);
      return false;
    };
    ASSERT_TRUE(tqv::testing::WaitUntil(bornLater, 5000)) << name;
    std::filesystem::last_write_time(folder / name, when);
    when += std::chrono::minutes(1);
  }
}

TEST(Lists, NumbersFollowTheNewestFileAndWrapAfterEleven) {
  const struct {
    std::initializer_list<const char*> present;
    const char* chosen;
  } cases[] = {
      {{}, "MVN-ZTX.001"},
      {{"MVN-ZTX.009", "MVN-ZTX.010"}, "MVN-ZTX.011"},
      {{"MVN-ZTX.001", "MVN-ZTX.011"}, "MVN-ZTX.001"},  // appended to
      {{"MVN-ZTX.004", "MVN-ZTX.002"}, "MVN-ZTX.003"},  // by time, not by number
  };
  for (const auto& c : cases) {
    MovanMachine machine;
    MakeInOrder(machine.home(), c.present);
    ASSERT_EQ(MVList_Append(kMVListPrint, "-p -h C:\\U\\A.ZTH\n"), 1);
    EXPECT_EQ(MVList_Path(kMVListPrint), std::string(MovanMachine::kHome) + "\\" + c.chosen);
    MVList_Close(kMVListPrint);
    const std::string text = ReadFile(machine.home() / c.chosen);
    EXPECT_EQ(text.substr(text.size() - 17), "-p -h C:\\U\\A.ZTH\n") << c.chosen;
  }
}

TEST(Lists, AFullFamilyLosesItsOldestFileFirst) {
  MovanMachine machine;
  MakeInOrder(machine.home(), {"MVN-FTP.007", "MVN-FTP.003", "MVN-FTP.004", "MVN-FTP.005", "MVN-FTP.006"});
  ASSERT_EQ(MVList_Append(kMVListUpload, "C:\\U\\A.ZTH\n"), 1);
  // 007, the oldest, went; the newest is 006, so the new list is a new 007.
  EXPECT_EQ(MVList_Path(kMVListUpload), std::string(MovanMachine::kHome) + "\\MVN-FTP.007");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-FTP.007"), "C:\\U\\A.ZTH\n");
  EXPECT_EQ(FileNames(machine.home()).count("MVN-FTP.003"), 1u);
}

TEST(Lists, ClosingDropsEmptyPrintAndRecorderListsButKeepsUploadLists) {
  MovanMachine machine;
  for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) ASSERT_EQ(MVList_Open(f), 1);
  for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
  auto names = FileNames(machine.home());
  EXPECT_FALSE(names.count("MVN-ZTX.001"));
  EXPECT_FALSE(names.count("MVN-KLF.001"));
  EXPECT_TRUE(names.count("MVN-FTP.001"));

  MVRun().runMode = 3;
  EXPECT_EQ(MVList_Append(kMVListRecorder, "x\n"), 0);
  EXPECT_FALSE(FileNames(machine.home()).count("MVN-KLF.001"));
}

TEST(Lists, APrintListWithLinesVisitsTheEvaluatorFolderAndComesBack) {
  MovanMachine machine;
  std::filesystem::create_directories(machine.Native("C:\\Tqv\\ZENTRIX"));
  MVRun().evaluatorDir = "C:\\Tqv\\ZENTRIX";
  ASSERT_EQ(MVList_Append(kMVListPrint, "-p C:\\U\\A.ZTX\n"), 1);
  MVList_Close(kMVListPrint);
  EXPECT_EQ(ReadFile(machine.home() / "MVN-ZTX.001"), "-p C:\\U\\A.ZTX\n");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-SEL.DAT"), MovanMachine::kUnit);
  EXPECT_EQ(std::filesystem::current_path(), machine.unit());
}

TEST(Lists, APrintListIsHeldWhileOpen) {
  MovanMachine machine;
  const std::filesystem::path list = machine.home() / "MVN-ZTX.001";
  // Held from its first line until it is closed: a print run leaves it.
  ASSERT_EQ(MVList_Append(kMVListPrint, "-p C:\\U\\A.ZTX\n"), 1);
  tqv::fs::WorkFileHold printRun;
  EXPECT_FALSE(printRun.Take(list.string()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  MVList_Close(kMVListPrint);
  ASSERT_TRUE(printRun.Take(list.string()));
}

// A print list another program holds (a poll still writing it, a print run
// printing it) is neither deleted nor written by this poll: the oldest of
// a full family that nobody holds goes, and a chosen number that is held
// passes to the next, at once.
TEST(Lists, APrintListAnotherProgramHoldsIsLeftToIt) {
  const struct {
    std::initializer_list<const char*> present;  // oldest first
    std::initializer_list<const char*> held;
    const char* chosen;
    const char* deleted;  // "" when none
  } cases[] = {
      // Full: the oldest is held, the next oldest goes.
      {{"MVN-ZTX.001", "MVN-ZTX.002", "MVN-ZTX.003", "MVN-ZTX.004", "MVN-ZTX.005"},
       {"MVN-ZTX.001"},
       "MVN-ZTX.006",
       "MVN-ZTX.002"},
      // Full and all held: none goes.
      {{"MVN-ZTX.001", "MVN-ZTX.002", "MVN-ZTX.003", "MVN-ZTX.004", "MVN-ZTX.005"},
       {"MVN-ZTX.001", "MVN-ZTX.002", "MVN-ZTX.003", "MVN-ZTX.004", "MVN-ZTX.005"},
       "MVN-ZTX.006",
       ""},
      // The numbers wrapped: 001 is another poll's.
      {{"MVN-ZTX.001", "MVN-ZTX.011"}, {"MVN-ZTX.001"}, "MVN-ZTX.002", ""},
      {{"MVN-ZTX.001", "MVN-ZTX.002", "MVN-ZTX.011"}, {"MVN-ZTX.001", "MVN-ZTX.002"}, "MVN-ZTX.003", ""},
  };
  for (const auto& c : cases) {
    MovanMachine machine;
    MakeInOrder(machine.home(), c.present);
    std::vector<std::unique_ptr<tqv::fs::WorkFileHold>> others;
    for (const char* name : c.held) {
      others.push_back(std::make_unique<tqv::fs::WorkFileHold>());
      ASSERT_TRUE(others.back()->Take((machine.home() / name).string()));
    }
    ASSERT_EQ(MVList_Append(kMVListPrint, "-p C:\\U\\B.ZTX\n"), 1) << c.chosen;
    EXPECT_EQ(MVList_Path(kMVListPrint), std::string(MovanMachine::kHome) + "\\" + c.chosen);
    MVList_Close(kMVListPrint);
    EXPECT_EQ(ReadFile(machine.home() / c.chosen), "-p C:\\U\\B.ZTX\n");
    for (const char* name : c.held) EXPECT_EQ(ReadFile(machine.home() / name), "old\n") << c.chosen << " " << name;
    const auto names = FileNames(machine.home());
    for (const char* name : c.present) {
      EXPECT_EQ(names.count(name), std::string(name) == c.deleted ? 0u : 1u) << c.chosen << " " << name;
    }
  }
}

// A list is the program's own file in its home folder: what stands under
// the chosen list's name and is no file of its own (a link to another file,
// a pipe nobody reads, a folder) is set aside, never written through or
// waited on, and the lines go into a list of its own there.
TEST(Lists, WhatStandsUnderTheChosenListsNameIsSetAsideNotWrittenThrough) {
  for (Planted kind : movan::testing::EveryPlanted()) {
    const std::string what = movan::testing::PlantedName(kind);
    MovanMachine machine;
    const std::filesystem::path chosen = machine.home() / "MVN-KLF.002";
    PlantedWorkFile planted(kind, chosen, machine.project());
    ASSERT_TRUE(planted.ok()) << planted.error();
    // The newest list is number 1, so number 2 is chosen. A file system
    // stamps a file's birth with a coarse clock: number 1 is made again
    // until it is born later than what stands at number 2.
    const auto born = [](const std::filesystem::path& file) {
      FILETIME created{};
      tqv::fs::GetFileTime(file.string(), &created, nullptr, nullptr);
      return tqv::fs::FileTimeToUInt64(created);
    };
    ASSERT_TRUE(tqv::testing::WaitUntil(
        [&] {
          std::filesystem::remove(machine.home() / "MVN-KLF.001");
          WriteFile(machine.home() / "MVN-KLF.001", "old\n");
          return born(machine.home() / "MVN-KLF.001") > born(chosen);
        },
        5000));
    planted.RunAtOnce([] {
      const int appended = MVList_Append(kMVListRecorder, "C:\\U\\A.ZTX\n");
      MVList_Close(kMVListRecorder);
      return appended;
    });
    EXPECT_EQ(planted.Harm(), "") << what;
    const bool file = std::filesystem::is_regular_file(std::filesystem::symlink_status(chosen));
    EXPECT_TRUE(file) << what;
    if (file) { EXPECT_EQ(ReadFile(chosen), "C:\\U\\A.ZTX\n") << what; }
    EXPECT_EQ(ReadFile(machine.home() / "MVN-KLF.001"), "old\n") << what;
    const std::string named = std::string("MVList_Open: set aside ") + MovanMachine::kHome + "\\MVN-KLF.002 is " +
                              movan::testing::PlantedNoun(kind) + ": ";
    bool said = false;
    for (const std::string& text : machine.EventTexts()) said = said || text.rfind(named, 0) == 0;
    EXPECT_TRUE(said) << what;
  }
}

}  // namespace
