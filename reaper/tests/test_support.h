#pragma once
// What Reaper's tests share: dummy programs (copies of /bin/sleep placed
// where the kill list's names lie, or elsewhere, started from there and
// watched; whatever still runs is ended when the object goes), text
// values written into the machine's registry, and the boxes the machine's
// programs showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_files.h"

namespace reaper::testing {

// The message boxes of the unattended policy's log (ui-answers.log in the
// machine's temporary folder), "caption: text" with line ends as line feeds.
inline std::vector<std::string> AnsweredBoxes(const std::filesystem::path& log) {
  const std::string text = tqv::testing::ReadFile(log);
  static const std::regex entry(R"re(message box "([^"]*)" "([\s\S]*?)" \([^)]*\): answered)re");
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    std::string box = (*it)[2];
    std::erase(box, '\r');
    out.push_back(std::string((*it)[1]) + ": " + box);
  }
  return out;
}

// A text value of a key of HKEY_LOCAL_MACHINE (the key made when missing).
inline void SetValue(const char* key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

class DummyPrograms {
 public:
  ~DummyPrograms() {
    for (auto& p : started_) {
      if (!p.Running()) continue;
      p.Terminate(0);
      p.Wait(10000);
    }
  }
  // A dummy program at a native path (folders made).
  static void Place(const std::filesystem::path& at) {
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::copy_file("/bin/sleep", at, std::filesystem::copy_options::overwrite_existing);
  }
  // Starts the program at a path of either form (it sleeps two minutes); its id.
  DWORD Start(const std::string& program) {
    tqv::process::StartInfo info;
    info.program = program;
    info.args = {"120"};
    auto p = tqv::process::Process::Start(info);
    EXPECT_TRUE(p) << program << " " << GetLastError();
    if (!p) return 0;
    started_.push_back(std::move(*p));
    return started_.back().id();
  }
  bool Running(DWORD pid) {
    tqv::process::Process* p = Find(pid);
    return p && p->Running();
  }
  // Waits (at most 10 s) until the program has ended.
  bool Ended(DWORD pid) {
    tqv::process::Process* p = Find(pid);
    return p && p->Wait(10000);
  }

 private:
  tqv::process::Process* Find(DWORD pid) {
    for (auto& p : started_)
      if (p.id() == pid) return &p;
    return nullptr;
  }
  std::vector<tqv::process::Process> started_;
};

}  // namespace reaper::testing
