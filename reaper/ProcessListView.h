#pragma once
// A list of processes in a list view in report mode, as both of Reaper's
// windows show it: the columns "PID" and "File", one row per process with
// the padded id drawn in blue and the executable's path in black (the list
// is owner-drawn), and sorting by the text of either column. A path wider
// than its column keeps its end, the program's name ("C:\...\QmtClient.exe").
//
// Sorting stays on once switched on: rows added later take their place in
// the order last chosen.
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace reaper {

inline constexpr COLORREF kPidColour = 0xFF0000;  // blue (Windows colour value)

class ProcessListView {
 public:
  // Takes over a list view control made with LVS_OWNERDRAWFIXED.
  void Attach(HWND list) { list_ = list; }
  HWND Window() const { return list_; }

  // Adds the two columns, each a share of the list's width in twips
  // ((width div 10) x 2 and x 8), and switches to report view.
  void SetUpColumns(int listWidthTwips);
  // The File column takes the rest of the list's width beside the PID
  // column, so that it grows with the window; never narrower than it was
  // set up.
  void FitFileColumn();
  void Clear();
  void Add(const std::string& pid, const std::string& path);
  int Count() const;
  // The selected row, -1 when none.
  int Selected() const;
  std::string Text(int row, int column) const;
  // Sorts by column 0 (PID) or 1 (File) and keeps sorting.
  void Sort(int column, bool ascending);
  // WM_DRAWITEM of a row.
  void DrawRow(const DRAWITEMSTRUCT& item) const;

 private:
  struct Row {
    std::string pid;
    std::string path;
  };
  void SortNow();

  HWND list_ = nullptr;
  std::vector<Row> rows_;  // by each row's item data
  bool sorted_ = false;
  int sortColumn_ = 0;
  int fileWidth_ = 0;  // the File column's width as set up (pixels)
  bool ascending_ = false;
};

}  // namespace reaper
