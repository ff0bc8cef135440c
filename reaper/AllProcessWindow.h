#pragma once
// frmAllProc: in debug mode, every process a scan examined ("All Running
// Processes"), shown modally 300 twips right of and below the process list
// window until the user closes it. Its list has the columns "PID" and
// "File" and sorts like the main list; Exit is a graphical button with a
// picture and no caption. While it is open the scan that showed it is still
// running: closing it puts the hourglass back.
#include <string>
#include <utility>
#include <vector>

#include "reaper/ProcessListView.h"

namespace reaper {

inline constexpr char kAllProcessesTitle[] = "All Running Processes";
inline constexpr int kAllListId = 2001;
inline constexpr int kAllCloseId = 2002;

class CAllProcessWindow {
 public:
  // Loads the window: its rows are collected from now on.
  void Load();
  void AddRow(const std::string& pid, const std::string& path) { rows_.emplace_back(pid, path); }
  // Shows the window modally, placed relative to the owner; returns when the
  // user has closed it.
  void ShowModal(HWND owner);

 private:
  static INT_PTR Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void Layout(HWND dialog);

  std::vector<std::pair<std::string, std::string>> rows_;
  HWND owner_ = nullptr;
  ProcessListView list_;
  bool sortAscending_ = false;
};

}  // namespace reaper
