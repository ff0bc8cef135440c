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

namespace reaper::testing {

inline void SetValue(const char* key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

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
    for (auto& p : dummies_)
      if (p.Running()) p.Terminate(0), p.Wait(10000);
    tqv::ui::automation::End();
    SetPlatformIdForTesting(std::nullopt);
    tqv::session::ResetForTests();
  }

  std::filesystem::path C() const { return machine_.driveC(); }
  // A dummy program at a native path (folders made).
  void Dummy(const std::filesystem::path& at) const {
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::copy_file("/bin/sleep", at, std::filesystem::copy_options::overwrite_existing);
  }
  // Starts a program at a path of either form; its id.
  DWORD Start(const std::string& program) {
    tqv::process::StartInfo info;
    info.program = program;
    info.args = {"120"};
    auto p = tqv::process::Process::Start(info);
    EXPECT_TRUE(p) << program << " " << GetLastError();
    if (!p) return 0;
    DWORD id = p->id();
    dummies_.push_back(std::move(*p));
    return id;
  }
  bool Running(DWORD pid) {
    for (auto& p : dummies_)
      if (p.id() == pid) return p.Running();
    return false;
  }
  // Waits (bounded) until the dummy has ended.
  bool Ended(DWORD pid) {
    for (auto& p : dummies_)
      if (p.id() == pid) return p.Wait(10000);
    return false;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& s : tqv::ui::automation::Transcript())
      if (s.kind == "MessageBox") out.push_back(s.caption + ": " + s.text);
    return out;
  }

  tqv::testing::FreshMachine machine_;
  std::vector<tqv::process::Process> dummies_;
};

}  // namespace reaper::testing
