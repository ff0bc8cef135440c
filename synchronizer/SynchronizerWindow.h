#pragma once
// frmQMTSynchronizer, the synchronizer's only window: a tree of the sections
// whose parameters got replaced values, a list of the replacements of the
// clicked section, a progress bar, and the File menu (Save As..., Ctrl+S:
// the report; Exit, Ctrl+E: ends the process at once). A run shows and
// prepares it; it stays open after the run. While it is open it holds the
// server process (no idle end); closing it closes the module database and
// lets the process end when no object is alive.
#include <functional>
#include <vector>

#include "outside/langserver/language_server.h"
#include "platform/ui/controls.h"
#include "synchronizer/ChangeTree.h"

namespace synchronizer {

// Control and command ids.
inline constexpr int kTreeId = 1;      // twNodes
inline constexpr int kListId = 2;      // ListView1
inline constexpr int kProgressId = 3;  // ProgressBar1
inline constexpr UINT kCmdSaveAs = 101;
inline constexpr UINT kCmdExit = 102;
inline constexpr const char* kWindowClass = "frmQMTSynchronizer";

class SynchronizerWindow {
 public:
  // The process's one window object.
  static SynchronizerWindow& Get();

  // Shows the window: made when it is not open, cleared when it is (a
  // second run of the process reuses it).
  void Show();
  bool IsOpen() const;
  HWND hwnd() const { return hwnd_; }

  // Captions (texts 60000 to 60003), the tree's pictures and the list's
  // columns (texts 60004 to 60007). Throws RunError when a text fails.
  void Prepare(ILanguageServer* texts);

  void SetProgressRange(int minimum, int maximum);
  void SetProgress(int value);

  // Builds the change tree from the run state and shows it, root expanded.
  void BuildChangeTree();
  const ChangeTree& tree() const { return tree_; }

  // The window's accelerators, offered every message of the process's loops.
  BOOL PreTranslate(MSG* msg);

  // What Exit does; by default the process ends at once (tests replace it).
  void SetExitAction(std::function<void()> action) { exit_ = std::move(action); }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool Create();
  void ClearContents();
  void OnNodeClick();
  void OnSaveAs();
  void OnDestroy();

  HWND hwnd_ = nullptr;
  HWND tree_view_ = nullptr;
  HWND list_ = nullptr;
  HWND progress_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HIMAGELIST images_ = nullptr;
  ChangeTree tree_;
  std::function<void()> exit_;
};

// Lets pending window messages run (the window's accelerators included);
// incoming calls of other processes are served too.
void PumpMessages();

// The accelerators of the window for a server loop (LocalServerClass).
BOOL SynchronizerPreTranslate(MSG* msg);

// The seven 16 x 16 pictures ClsdFold, OpenFold, Doc, SelDoc, SDoc,
// SelSDoc, Term in index order (WindowPictures.cpp).
HIMAGELIST MakeTreePictures();

// The list's four column widths: shares 0.29, 0.1, 0.3 and 0.3 of its width,
// except that a column narrower than its caption needs (needs[c], caption
// as drawn and the header's margins) is widened, the room taken from the
// other columns' spare room.
std::vector<int> ColumnWidths(int listWidth, const int (&needs)[4]);

}  // namespace synchronizer
