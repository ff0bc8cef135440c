#pragma once
// A target instance for the version mismatch dialog, a packed instance of
// another terminal version, and a text viewer that notes what it was given.
#include <sys/stat.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "qmdvkx700config/VersionMismatchDlg.h"
#include "qmdvkx700config/ZptStreams.h"
#include "zpt_fixture.h"

namespace zpttest {

using qmd::CVersionMismatchDlg;

class MismatchTest : public ZptTest {
 protected:
  void SetUp() override {
    ZptTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(C() / "Inst");
    std::filesystem::create_directories(C() / "Work");
    WriteFile(C() / "Inst" / "T3.dat", kTargetDat);
    WriteFile(C() / "Inst" / "T3.plc", kTargetPlc);
    WriteFile(C() / "Inst" / "T3.opt", "T3 options\r\n");
    const char* viewer = std::getenv("TQV_TEXT_VIEWER");
    if (viewer) savedViewer_ = viewer;
    hadViewer_ = viewer != nullptr;
  }
  void TearDown() override {
    if (hadViewer_) {
      setenv("TQV_TEXT_VIEWER", savedViewer_.c_str(), 1);
    } else {
      unsetenv("TQV_TEXT_VIEWER");
    }
    ZptTest::TearDown();
  }
  static constexpr const char* kTargetDat = "H3\r\n10\ta\r\n20\tb\r\n30\tc\r\n";
  static constexpr const char* kTargetPlc = "P3\r\n10\tpt\r\n20\tpt2\r\n";

  // A packed instance with the given streams.
  ComPtr<IStorage> Packed(bool withPlc) {
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(u"C:\\Work\\packed.zpt", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               root.Put()),
              S_OK);
    qmd::WriteTextStream(root.Get(), u"info", "VKx700;1.0");
    qmd::WriteTextStream(root.Get(), u"dat", "H1\r\n10\tA\r\n15\tX\r\n30\tC\r\n");
    qmd::WriteTextStream(root.Get(), u"opt", "packed options\r\n");
    if (withPlc) qmd::WriteTextStream(root.Get(), u"plc", "P1\r\n10\tpa\r\n");
    return root;
  }
  INT_PTR RunDialog(bool withPlc, std::function<void(HWND)> action, IDispatch* server = nullptr) {
    ComPtr<IStorage> storage = Packed(withPlc);
    CVersionMismatchDlg dialog;
    if (server) {
      EXPECT_EQ(dialog.SetLanguageServer(server), S_OK);
    }
    dialog.SetStorage(storage.Get());
    dialog.SetInstanceBase("C:\\Inst\\T3");
    dialog.SetWorkFolder("C:\\Work");
    automation::OnNextDialog(std::move(action));
    return dialog.Run(nullptr);
  }
  // Show (with a viewer that cannot start: its message box is answered),
  // then Cancel, so that the reports stay on disk.
  void ShowReportsThenCancel(IDispatch* server) {
    setenv("TQV_TEXT_VIEWER", (C() / "no-such-viewer").c_str(), 1);
    automation::AnswerMessageBox(IDOK);
    RunDialog(
        false,
        [](HWND dlg) {
          automation::Click(GetDlgItem(dlg, CVersionMismatchDlg::kShowButton));
          automation::Click(GetDlgItem(dlg, IDCANCEL));
        },
        server);
  }
  // A viewer that notes the path it was given.
  std::filesystem::path InstallViewer() {
    const auto script = C() / "viewer.sh";
    viewerLog_ = C() / "viewer.log";
    WriteFile(script, "#!/bin/sh\necho \"$1\" >> '" + viewerLog_.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    setenv("TQV_TEXT_VIEWER", script.c_str(), 1);
    return script;
  }
  // The files the viewers were started with, one per line in name order:
  // each report's viewer is a process of its own, so they log in any order.
  std::string ViewerLog(size_t lines) {
    std::string log;
    for (int i = 0; i < 500; ++i) {
      log = ReadFile(viewerLog_);
      if (static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> names;
    for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
      names.push_back(log.substr(start, end - start + 1));
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const auto& n : names) sorted += n;
    return sorted;
  }
  std::filesystem::path Work(const char* name) const { return C() / "Work" / name; }

  std::filesystem::path viewerLog_;
  std::string savedViewer_;
  bool hadViewer_ = false;
};

inline const std::string kMergedDat = "H3\r\n10\tA\r\n20\tb\r\n30\tC\r\n";
inline const std::string kMergedPlc = "P3\r\n10\tpa\r\n20\tpt2\r\n";
inline const std::string kToolReport =
    "These are the new parameters:\r\n\r\n20\tb\r\n\r\n\r\nThese are the parameters removed:\r\n\r\n15\tX\r\n";

}  // namespace zpttest
