#pragma once
// frmProcess, Reaper's main window ("Process Cleanup on <computer>"): the
// matching processes in a list (PID in blue, File), the buttons "Terminate
// all", "Refresh list" and "Exit", a status bar (date, "OS: ...", "Mode:
// ..."), and two timers: the 200 ms notice that the tools are not
// installed, and the delay of an unattended run.
//
// Its load reads the command line: empty, the window is filled and shown;
// a delay, it stays hidden and, when the delay has passed, ends every
// matching process without a question and unloads (the program ends); a
// bad argument gets its box and unloads. The window is laid out in twips
// (Twips.h) as designed and follows its size. Ctrl+D on Exit or Refresh
// list switches the debug mode on (D alone, or Ctrl+D again, off): scans
// then also show every process examined (AllProcessWindow.h).
#include <string>

#include "reaper/AllProcessWindow.h"
#include "reaper/ModuleList.h"
#include "reaper/Pictures.h"
#include "reaper/ProcessListView.h"
#include "reaper/ReaperState.h"

namespace reaper {

inline constexpr char kFormTitle[] = "Process Cleanup on";
inline constexpr int kListId = 1001;
inline constexpr int kKillId = 1002;
inline constexpr int kRefreshId = 1003;
inline constexpr int kCloseId = 1004;
inline constexpr int kStatusId = 1005;
inline constexpr UINT_PTR kDelayTimer = 1;      // tmrDelay
inline constexpr UINT_PTR kExecDelayTimer = 2;  // tmrExecDelay

class CProcessWindow : public ScanTarget {
 public:
  // programFolder: where KillList.TXT lies.
  CProcessWindow(ReaperState& state, std::string programFolder);
  ~CProcessWindow() override;
  CProcessWindow(const CProcessWindow&) = delete;
  CProcessWindow& operator=(const CProcessWindow&) = delete;

  // Makes the window and its controls, hidden; false when it cannot.
  bool Create();
  // The load with the program's command line. The window is destroyed
  // (the program ends) after a bad argument.
  void Load(const std::string& commandLine);
  HWND Window() const { return hwnd_; }
  HWND ToolTips() const { return tips_; }

  // ScanTarget
  void BeginScan() override;
  void AddListed(const std::string& pid, const std::string& path) override;
  void AddExamined(const std::string& pid, const std::string& path) override;
  void EndScan() override;
  bool ConfirmNtvdm() override;

 private:
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

  void FillProcessList();
  void RefreshList();
  void TerminateAll();
  void DebugKey(bool control);
  void ShowPanels();
  void NotInstalledNotice();
  void DelayRun();
  void Unload();
  void Layout();
  void ColumnClick(int column);
  void ListClick();
  void FocusByRows();
  static void DoEvents();
  static void MousePointer(bool busy);

  ReaperState& state_;
  std::string programFolder_;
  HWND hwnd_ = nullptr;
  HWND tips_ = nullptr;
  WNDPROC buttonDefault_ = nullptr;
  ProcessListView list_;
  CAllProcessWindow allProcesses_;
  bool allProcessesLoaded_ = false;
  Picture killPicture_ = Picture::kTerminate101;
  bool sortAscending_ = false;
};

}  // namespace reaper
