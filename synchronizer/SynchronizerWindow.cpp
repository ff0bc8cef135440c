/*
 * Runs the synchronizer's only window. One process-wide object, reached through Get, makes the
 * frame, tree view, report list and progress bar, and the static WindowProc routes menu commands,
 * tree notifications and destruction back to that same object. A run calls Show, then Prepare to
 * fetch captions and column titles from the text server, then moves the progress bar, and finally
 * calls BuildChangeTree. Clicks on tree nodes then fill the list from the run state's module
 * database and lists. PumpMessages and SynchronizerPreTranslate let other message loops send keys
 * through the window's accelerators, and OnDestroy undoes Create's hold on the server process.
 */
#include "synchronizer/SynchronizerWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/fs/files.h"
#include "platform/fs/named_output.h"
#include "platform/process/process.h"
#include "platform/session/com_local.h"
#include "platform/text/mnemonic.h"
#include "platform/ui/common_dialogs.h"
#include "synchronizer/ReportFile.h"
#include "synchronizer/RunError.h"
#include "synchronizer/RunState.h"

namespace synchronizer {
namespace {

// Twips of the form's layout at 15 twips a pixel.
constexpr int Px(int twips) { return twips / 15; }
// Integer division drops the remainder: 13335 twips give 889 pixels and 6900 give 460, the client
// size that Create restores after the frame is added.
constexpr int kClientWidth = Px(13335);
constexpr int kClientHeight = Px(6900);

// The menu File with Save As and Exit; texts that mark no letter get the
// first letter free in their menu ("&File", "&Save As...", "&Exit").
HMENU MakeMenu(const std::string& file, const std::string& saveAs, const std::string& exit) {
  // The Ctrl+S and Ctrl+E shown after the tab match the accelerator table that Create builds.
  std::vector<std::string> items{saveAs + "\tCtrl+S", exit + "\tCtrl+E"}, bar{file};
  tqv::text::MarkFreeLetters(items);
  tqv::text::MarkFreeLetters(bar);
  HMENU menu = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, kCmdSaveAs, items[0].c_str());
  AppendMenuA(popup, MF_STRING, kCmdExit, items[1].c_str());
  // The popup becomes part of the bar, so the DestroyMenu of the old bar in Prepare frees both.
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), bar[0].c_str());
  return menu;
}

// A text of the text server; a failing answer is a run-time error of the run.
std::string ServerText(ILanguageServer* texts, long number) {
  BSTR text = nullptr;
  // A null server takes the same RunError path as a failing call, with E_POINTER as its code.
  HRESULT hr = texts ? texts->GetText(number, &text) : E_POINTER;
  if (FAILED(hr)) throw RunError(hr, "The resource text server gives no text " + std::to_string(number) + ".");
  return tqv::com::Bstr::Adopt(text).Ansi();
}

// Positions and sizes are in the form's twips and go through Px; the id passed as HMENU is the
// control id that WM_NOTIFY carries back in idFrom.
HWND Child(const char* className, DWORD style, int id, int left, int top, int width, int height, HWND parent) {
  return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, Px(left), Px(top), Px(width), Px(height),
                         parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

// Room a header needs beside its caption (the header's margins and a little air).
constexpr int kHeaderPadding = 12;

}  // namespace

std::vector<int> ColumnWidths(int listWidth, const int (&needs)[4]) {
  const double shares[4] = {0.29, 0.1, 0.3, 0.3};
  std::vector<int> widths(4);
  int missing = 0, spare = 0;
  for (size_t c = 0; c < 4; ++c) {
    widths[c] = static_cast<int>(listWidth * shares[c]);
    if (widths[c] < needs[c]) {
      missing += needs[c] - widths[c];
      widths[c] = needs[c];
    } else {
      spare += widths[c] - needs[c];
    }
  }
  // What the widened columns took comes from the others' spare room, in
  // proportion to it (never below their own captions' needs).
  if (missing > 0 && spare > 0) {
    // The take is capped at the spare room, so captions that need more than the others can give
    // leave the columns wider than the list. Each part is at most that column's own spare, so no
    // column drops below its need. Example: width 580 and needs {60, 80, 60, 60} give {168, 58,
    // 174, 174}; column 1 is widened by 22, the spare is 108+114+114=336, the parts are 7, 7 and
    // 7, and the leftover 1 comes off column 0, giving {160, 80, 167, 167}.
    const int take = std::min(missing, spare);
    int left = take;
    for (size_t c = 0; c < 4; ++c) {
      if (widths[c] <= needs[c]) continue;
      const int part = static_cast<int>(static_cast<long long>(take) * (widths[c] - needs[c]) / spare);
      widths[c] -= part;
      left -= part;
    }
    // Integer truncation leaves some pixels untaken; they are taken one at a time from the columns
    // that still have room, starting with the first.
    for (size_t c = 0; c < 4 && left > 0; ++c) {
      if (widths[c] > needs[c]) {
        --widths[c];
        --left;
      }
    }
  }
  return widths;
}

SynchronizerWindow& SynchronizerWindow::Get() {
  // WindowProc has no this and reaches the window only through Get, so every message works on this
  // one object.
  static SynchronizerWindow* window = new SynchronizerWindow();  // lives to the end of the process
  return *window;
}

// A non-null handle is not enough on its own; IsWindow also requires that the window still exists.
bool SynchronizerWindow::IsOpen() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

bool SynchronizerWindow::Create() {
  WNDCLASSA wc;
  wc.lpfnWndProc = &SynchronizerWindow::WindowProc;
  wc.lpszClassName = kWindowClass;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A false result here or below makes Show throw RunError.
  if (!tqv::session::EnsureClassRegistered(wc)) return false;
  hwnd_ = CreateWindowExA(0, kWindowClass, "", WS_OVERLAPPEDWINDOW, 40, 40, kClientWidth, kClientHeight, nullptr,
                          MakeMenu("", "", ""), nullptr, nullptr);
  if (!hwnd_) return false;
  // The form's layout is of its client area: grow the window by its frame.
  RECT outer, inner;
  GetWindowRect(hwnd_, &outer);
  GetClientRect(hwnd_, &inner);
  // The frame is the outer size minus the client size; adding it to the wanted client size makes
  // the client area exactly 889 by 460.
  SetWindowPos(hwnd_, nullptr, 0, 0, kClientWidth + (outer.right - outer.left) - inner.right,
               kClientHeight + (outer.bottom - outer.top) - inner.bottom, SWP_NOMOVE | SWP_NOZORDER);
  // kTreeId is the id that the WM_NOTIFY filter in WindowProc checks.
  tree_view_ = Child(WC_TREEVIEWA, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                     kTreeId, 75, 120, 4425, 6375, hwnd_);
  list_ = Child(WC_LISTVIEWA, WS_BORDER | LVS_REPORT, kListId, 4590, 105, 8700, 6420, hwnd_);
  progress_ = Child(PROGRESS_CLASSA, 0, kProgressId, 75, 6540, 13215, 330, hwnd_);
  const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kCmdSaveAs)},
                        {FVIRTKEY | FCONTROL, 'E', static_cast<WORD>(kCmdExit)}};
  accelerators_ = CreateAcceleratorTableA(keys, 2);
  // The open window keeps the server process (no idle end meanwhile).
  CoAddRefServerProcess();
  return true;
}

void SynchronizerWindow::ClearContents() {
  tree_.Clear();
  SendMessageA(tree_view_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
  // Each pass deletes column 0 until the call fails on an empty header. Prepare inserts four fresh
  // columns, so a second run would otherwise append four more.
  while (SendMessageA(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  SendMessageA(progress_, PBM_SETRANGE32, 0, 100);
  SendMessageA(progress_, PBM_SETPOS, 0, 0);
}

void SynchronizerWindow::Show() {
  if (!IsOpen()) {
    // The previous window has been destroyed, so the stale handle and the old tree data are
    // dropped before a new window is made.
    hwnd_ = nullptr;
    tree_.Clear();
    if (!Create()) throw RunError(E_FAIL, "The synchronizer's window cannot be made.");
  } else {
    ClearContents();
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

void SynchronizerWindow::Prepare(ILanguageServer* texts) {
  // Each ServerText can throw RunError, and whatever was set before the failing text stays set.
  SetWindowTextA(hwnd_, ServerText(texts, 60000).c_str());
  const std::string saveAs = ServerText(texts, 60001);
  const std::string exit = ServerText(texts, 60002);
  const std::string file = ServerText(texts, 60003);
  HMENU old = GetMenu(hwnd_);
  SetMenu(hwnd_, MakeMenu(file, saveAs, exit));
  if (old) DestroyMenu(old);
  DrawMenuBar(hwnd_);
  // While messages run, the person can close the window, and OnDestroy then nulls the handles. The
  // IsOpen check stops the rest of Prepare from working on them.
  PumpMessages();
  if (!IsOpen()) return;
  // The image list is made once and kept for every later window of the process.
  if (!images_) images_ = MakeTreePictures();
  SendMessageA(tree_view_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
  RECT r;
  GetWindowRect(list_, &r);
  std::string captions[4];
  int needs[4];
  HDC dc = GetDC(list_);
  HGDIOBJ oldFont = nullptr;
  // Captions are measured in the list's own font so that needs matches their drawn width; the old
  // font is selected again before the DC is released.
  if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(list_, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  for (int c = 0; c < 4; ++c) {
    captions[c] = ServerText(texts, 60004 + c);
    needs[c] = tqv::gdi::DrawnTextExtent(dc, captions[c]) + kHeaderPadding;
  }
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(list_, dc);
  // The width comes from the list's window rectangle, border included; with the form's 8700 twips
  // this is 580 pixels.
  const std::vector<int> widths = ColumnWidths(r.right - r.left, needs);
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNA col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = widths[static_cast<size_t>(c)];
    // LVCOLUMNA takes a non-const pointer, so the caption's own buffer is passed and must outlive
    // the insert.
    col.pszText = captions[c].data();
    col.iSubItem = c;
    SendMessageA(list_, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
  }
}

void SynchronizerWindow::SetProgressRange(int minimum, int maximum) {
  SendMessageA(progress_, PBM_SETRANGE32, minimum, maximum);
}

void SynchronizerWindow::SetProgress(int value) { SendMessageA(progress_, PBM_SETPOS, value, 0); }

void SynchronizerWindow::BuildChangeTree() {
  RunState& state = State();
  tree_.Build(state.moduleDatabase, state.lists.changedParameters);
  std::vector<HTREEITEM> items;
  for (size_t i = 0; i < tree_.nodes().size(); ++i) {
    const TreeNode& node = tree_.nodes()[i];
    std::string text = node.text;
    TVINSERTSTRUCTA insert;
    // A parent must come before its children in nodes(); otherwise items[node.parent] is not
    // filled yet.
    insert.hParent = node.parent < 0 ? TVI_ROOT : items[node.parent];
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = text.data();
    // The root shows the terminal (Term), sections a folder (ClsdFold, OpenFold when selected).
    insert.item.iImage = node.parent < 0 ? 6 : 0;
    insert.item.iSelectedImage = node.parent < 0 ? 6 : 1;
    // The node's index is stored in the item, and OnNodeClick uses it to find the node again.
    insert.item.lParam = static_cast<LPARAM>(i);
    items.push_back(reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_view_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
  }
  if (!items.empty()) SendMessageA(tree_view_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items[0]));
}

void SynchronizerWindow::OnNodeClick() {
  // The list is emptied first, so every early return below leaves it empty.
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree_view_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return;
  TVITEMA got;
  got.mask = TVIF_PARAM;
  got.hItem = item;
  if (!SendMessageA(tree_view_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&got))) return;
  const size_t index = static_cast<size_t>(got.lParam);
  if (index >= tree_.nodes().size()) return;
  std::vector<ReplacementRow> rows;
  try {
    rows = SectionReplacements(State().moduleDatabase, tree_.nodes()[index].key, State().lists);
  } catch (const tqv::sql::SqlError&) {
    return;  // the list stays empty; the click has nobody to tell
  }
  int n = 0;
  for (ReplacementRow& row : rows) {
    LVITEMA it;
    it.mask = LVIF_TEXT;
    it.iItem = n;
    it.pszText = row.parameterName.data();
    // The row's sub-items are set at the index the control returns, not at n.
    const int at = static_cast<int>(SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    // Sub-items 1 to 3 fill the second to fourth columns that Prepare inserted, in this order.
    std::string* subItems[3] = {&row.settingGroup, &row.replaced, &row.newValue};
    for (int s = 0; s < 3; ++s) {
      LVITEMA sub;
      sub.iSubItem = s + 1;
      sub.pszText = subItems[s]->data();
      SendMessageA(list_, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
    ++n;
  }
}

void SynchronizerWindow::OnSaveAs() {
  char file[1024] = {};
  OPENFILENAMEA ofn;
  ofn.hwndOwner = hwnd_;
  // The filter is a list of name and pattern pairs; the literal's own terminator supplies the
  // second ending null.
  ofn.lpstrFilter = "txt (*.txt)\0*.txt\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // "txt" is added when the typed name has no extension.
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&ofn)) return;  // cancelled: nothing to say
  SYSTEMTIME now;
  GetLocalTime(&now);
  try {
    RunState& state = State();
    // A SqlError while the report is built or written is swallowed, and no file is reported.
    const std::string text = ReportText(now, state.strQMTInstance, tree_, state.moduleDatabase, state.lists);
    // Errors are not reported (nobody asked). The report is an output the
    // person names: written whole or not at all, a link there kept and the
    // file it leads to written.
    tqv::fs::WriteNamedOutput(file, text);
  } catch (const tqv::sql::SqlError&) {
  }
}

void SynchronizerWindow::OnDestroy() {
  State().moduleDatabase.Close();
  tree_.Clear();
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  accelerators_ = nullptr;
  // With the handles null, IsOpen is false, so the next Show makes a new window.
  hwnd_ = tree_view_ = list_ = progress_ = nullptr;
  CoReleaseServerProcess();
}

BOOL SynchronizerWindow::PreTranslate(MSG* msg) {
  // Messages without a window, such as thread messages, are never translated.
  if (!IsOpen() || !accelerators_ || !msg->hwnd) return FALSE;
  // Only keys sent to this window or its children are translated, so Ctrl+S and Ctrl+E keep their
  // meaning in the process's other windows.
  if (msg->hwnd != hwnd_ && !IsChild(hwnd_, msg->hwnd)) return FALSE;
  return TranslateAcceleratorA(hwnd_, accelerators_, msg) ? TRUE : FALSE;
}

LRESULT SynchronizerWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  SynchronizerWindow& self = Get();
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCmdSaveAs) {
        self.OnSaveAs();
        return 0;
      }
      if (LOWORD(wParam) == kCmdExit) {
        // The action set by SetExitAction takes the place of ending the process.
        if (self.exit_)
          self.exit_();
        else
          std::_Exit(0);  // Exit ends the process at once, also in the middle of a run
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->idFrom != kTreeId) break;
      // A click lists the section's replacements; so do the keys that move
      // the selection (Up, Down, Left) and Enter.
      if (hdr->code == NM_CLICK) self.OnNodeClick();
      // Selection changes made by the mouse are left out because NM_CLICK already lists them.
      if (hdr->code == TVN_SELCHANGEDA && reinterpret_cast<const NMTREEVIEWA*>(hdr)->action == TVC_BYKEYBOARD)
        self.OnNodeClick();
      if (hdr->code == TVN_KEYDOWN && reinterpret_cast<const NMKEY*>(hdr)->nVKey == VK_RETURN) self.OnNodeClick();
      break;
    }
    case WM_DESTROY:
      // Only the current window's destruction resets the object; the same message for another
      // window leaves its state alone.
      if (hwnd == self.hwnd_) self.OnDestroy();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void PumpMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // WM_QUIT is posted again so that the outer loop waiting for it still sees it and ends.
      PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that waits for it
      return;
    }
    if (!SynchronizerWindow::Get().PreTranslate(&m)) DispatchMessageA(&m);
  }
}

BOOL SynchronizerPreTranslate(MSG* msg) { return SynchronizerWindow::Get().PreTranslate(msg); }

}  // namespace synchronizer
