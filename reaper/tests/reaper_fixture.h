#pragma once
// Reaper in-process: a fresh machine, the registry values of the two tools,
// folders with dummy programs (copies of /bin/sleep named as the kill list
// names them) and processes started from them; the boxes are recorded by
// the toolkit's automation and answered by its policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "reaper/ModuleList.h"
#include "reaper/ReaperState.h"
#include "reaper/ToolFolders.h"
#include "reaper/tests/test_support.h"

namespace reaper::testing {

// Records what a scan shows.
struct RecordingTarget : ScanTarget {
  std::vector<std::pair<std::string, std::string>> listed, examined;
  int scans = 0;
  int questions = 0;
  bool answerYes = false;
  void BeginScan() override {
    ++scans;
    listed.clear();
    examined.clear();
  }
  void AddListed(const std::string& pid, const std::string& path) override { listed.emplace_back(pid, path); }
  void AddExamined(const std::string& pid, const std::string& path) override { examined.emplace_back(pid, path); }
  void EndScan() override {}
  bool ConfirmNtvdm() override {
    ++questions;
    return answerYes;
  }
  // The listed paths.
  std::vector<std::string> ListedPaths() const {
    std::vector<std::string> out;
    for (const auto& l : listed) out.push_back(l.second);
    return out;
  }
};

class ReaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::automation::Begin();
  }
  void TearDown() override {
    tqv::ui::automation::End();
    SetPlatformIdForTesting(std::nullopt);
    tqv::session::ResetForTests();
  }

  std::filesystem::path C() const { return machine_.driveC(); }
  static void Dummy(const std::filesystem::path& at) { DummyPrograms::Place(at); }
  DWORD Start(const std::string& program) { return dummies_.Start(program); }
  bool Running(DWORD pid) { return dummies_.Running(pid); }
  bool Ended(DWORD pid) { return dummies_.Ended(pid); }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& s : tqv::ui::automation::Transcript())
      if (s.kind == "MessageBox") out.push_back(s.caption + ": " + s.text);
    return out;
  }

  tqv::testing::FreshMachine machine_;
  DummyPrograms dummies_;
};

}  // namespace reaper::testing
