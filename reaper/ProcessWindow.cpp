/*
 * Builds and runs the process list window: a list, three owner-drawn buttons and a status bar, all
 * placed in twips. Load picks between two runs. With a blank command line it fills the list and
 * shows the window. Otherwise the window stays hidden, and a timer later fills the list,
 * terminates the listed processes (unless the tools are missing) and destroys the window. The
 * window is the ScanTarget that ScanNT and Scan9x report to, so scans add rows to list_ and, in
 * debug mode, to the all-processes window. The shared state object carries the mode flags that the
 * scans, ShowPanels and the handlers read and set.
 */
#include "reaper/ProcessWindow.h"

#include <cstdio>

#include "platform/process/process.h"
#include "platform/session/sync.h"
#include "platform/ui/icons.h"
#include "reaper/CommandLine.h"
#include "reaper/KillList.h"
#include "reaper/ToolFolders.h"
#include "reaper/Twips.h"

namespace reaper {

namespace {

constexpr char kFormClass[] = "ReaperProcessForm";
// The buttons' first places; Layout later moves their left edges beside the list.
constexpr TwipsRect kKillPlace{3600, 240, 975, 615};
constexpr TwipsRect kRefreshPlace{3600, 960, 975, 615};
constexpr int kDebugKey = 68;  // D
// Used to let the pressed picture be seen, and as the pause after a terminate run.
constexpr DWORD kPauseMs = 100;

const char* const kDebugOnText = "Debug mode is now On.\r\nPress the Refresh button to enter debug mode.";
const char* const kDebugOffText = "Debug mode is now Off.";

// Made at 1x1 pixels; PlaceTwips gives the real place afterwards. The id travels in the menu
// parameter, as it does for child windows, and comes back through WM_COMMAND and GetDlgCtrlID.
HWND MakeChild(HWND parent, const char* className, const char* text, DWORD style, int id) {
  return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

std::string Today() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[32];
  // Zero-padded year, month and day; 32 characters also hold the widest WORD values.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}

}  // namespace

CProcessWindow::CProcessWindow(ReaperState& state, std::string programFolder)
    : state_(state), programFolder_(std::move(programFolder)) {}

CProcessWindow::~CProcessWindow() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // The user data is cleared first, so WndProc, still called during DestroyWindow, finds no
    // object and falls back to DefWindowProcA.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The tool tip is owned by the main window and may already be gone with it; IsWindow guards the
  // second destroy.
  if (tips_ && IsWindow(tips_)) DestroyWindow(tips_);
}

bool CProcessWindow::Create() {
  // The class is registered once per process; a failure is remembered, so every later Create fails
  // as well.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CProcessWindow::WndProc;
    // The window's icon (resource 1, drawn in code): the form's class icon.
    wc.hIcon = tqv::ui::LoadLetterIcon(1, "R", RGB(120, 30, 30));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFormClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return false;
  hwnd_ = CreateWindowExA(0, kFormClass, kFormTitle, WS_OVERLAPPEDWINDOW, 0, 0, ToPixels(kInnerWidth),
                          ToPixels(kInnerHeight), nullptr, nullptr, nullptr, nullptr);
  if (!hwnd_) return false;
  // Set only after creation: messages sent during CreateWindowExA find no object and go to
  // DefWindowProcA.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The inner area is the designed size; the frame comes on top.
  RECT outer, inner;
  GetWindowRect(hwnd_, &outer);
  GetClientRect(hwnd_, &inner);
  // Frame size is outer minus client: a 416-pixel window with a 400-pixel client adds 16 pixels to
  // the designed width.
  const int width = ToPixels(kInnerWidth) + (outer.right - outer.left) - inner.right;
  const int height = ToPixels(kInnerHeight) + (outer.bottom - outer.top) - inner.bottom;
  // Centred on the primary screen.
  SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);

  // In tab order.
  HWND list = MakeChild(hwnd_, WC_LISTVIEWA, "", WS_TABSTOP | WS_BORDER | LVS_ICON | LVS_OWNERDRAWFIXED | LVS_SINGLESEL |
                                                   LVS_SHOWSELALWAYS, kListId);
  // Creation order is the Tab order: list, Terminate all, Refresh list, Exit.
  HWND kill = MakeChild(hwnd_, WC_BUTTONA, "Terminate all", WS_TABSTOP | BS_OWNERDRAW, kKillId);
  HWND refresh = MakeChild(hwnd_, WC_BUTTONA, "Refresh list", WS_TABSTOP | BS_OWNERDRAW, kRefreshId);
  HWND close = MakeChild(hwnd_, WC_BUTTONA, "Exit", WS_TABSTOP | BS_OWNERDRAW, kCloseId);
  HWND status = MakeChild(hwnd_, STATUSCLASSNAMEA, "", 0, kStatusId);
  // Any control that was not made fails Create; the main window is left for the destructor.
  if (!list || !kill || !refresh || !close || !status) return false;
  list_.Attach(list);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont()), 0);
  SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont()), 0);
  for (HWND b : {kill, refresh, close}) SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(ButtonFont()), 0);
  PlaceTwips(list, kListPlace);
  PlaceTwips(kill, kKillPlace);
  PlaceTwips(refresh, kRefreshPlace);
  PlaceTwips(close, kClosePlace);
  // The buttons' own events: KeyDown of Exit and Refresh list, MouseDown of Terminate all.
  buttonDefault_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(kill, GWLP_WNDPROC));
  // The three buttons share one class, so the procedure read from Terminate all is the default for
  // each of them; ButtonProc passes every message on to it.
  for (HWND b : {kill, refresh, close})
    SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CProcessWindow::ButtonProc));
  // The list's tool tip.
  tips_ = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
  TOOLINFOA tool;
  // TTF_SUBCLASS lets the tool tip watch the list's mouse messages itself; the text starts empty
  // and ListClick sets it.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(list);
  tool.lpszText = const_cast<char*>("");
  SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  return true;
}

void CProcessWindow::Load(const std::string& commandLine) {
  // Interactive run: the list is filled before the window shows, and Layout runs once it is
  // visible so the list fits the real client area.
  if (IsBlankCommandLine(commandLine)) {
    FillProcessList();
    ShowWindow(hwnd_, SW_SHOW);
    Layout();
    UpdateWindow(hwnd_);
    return;
  }
  // The window stays hidden for the rest of the run.
  state_.delayMode = true;
  // A delay on the command line: DelayRun starts when kExecDelayTimer fires after that many
  // milliseconds.
  if (auto delay = DelayOf(commandLine)) {
    SetTimer(hwnd_, kExecDelayTimer, *delay, nullptr);
    return;
  }
  // Neither blank nor a delay: after the warning, destroying the window posts the quit message.
  MessageBoxA(hwnd_, ArgumentErrorText().c_str(), kArgumentErrorTitle, MB_OK | MB_ICONWARNING);
  Unload();
}

void CProcessWindow::FillProcessList() {
  // Called once per window, from Load or from DelayRun, since the columns are inserted here.
  list_.SetUpColumns(kListPlace.width);
  // Platform id 2 is the NT family; any other value counts as 9x.
  state_.osKind = GetPlatformId() == 2 ? kWinNT : kWin9x;
  ShowPanels();
  killPicture_ = Picture::kTerminate101;
  InvalidateRect(Control(kKillId), nullptr, TRUE);
  ReadKillList(programFolder_, &state_);
  // Pending messages are handled so the window repaints before the reads that follow.
  DoEvents();
  const std::string title = std::string(kFormTitle) + " " + tqv::process::ComputerName();
  SetWindowTextA(hwnd_, title.c_str());
  if (ReadToolFolders(&state_)) {
    ReadWindowsFolder(&state_);
    RefreshList();
    return;
  }
  state_.toolsNotInstalled = true;
  // The notice belongs to the window; an unattended run has its own box.
  if (!state_.delayMode) SetTimer(hwnd_, kDelayTimer, 200, nullptr);
}

void CProcessWindow::ShowPanels() {
  HWND status = Control(kStatusId);
  // Right edges of the parts in pixels: date up to 96, system up to 192, mode to the bar's end
  // (-1).
  const int parts[] = {96, 192, -1};
  SendMessageA(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  const std::string date = Today();
  const std::string os = state_.IsWinNT() ? "OS: WinNT" : "OS: Win9x";
  const char* mode = state_.debugMode ? "Mode: Debug" : "Mode: Normal";
  SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(date.c_str()));
  SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(os.c_str()));
  SendMessageA(status, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>(mode));
}

void CProcessWindow::RefreshList() {
  MousePointer(true);
  if (state_.IsWinNT()) {
    // The width the scans pad each id to.
    state_.pidWidth = 5;
    ScanNT(state_, *this, false);
  } else {
    state_.pidWidth = 9;
    Scan9x(state_, *this, false);
  }
  ShowPanels();
  // Terminate all can be used only while a listed process is shown.
  EnableWindow(Control(kKillId), list_.Count() > 0);
  MousePointer(false);
}

void CProcessWindow::TerminateAll() {
  // Finishes pending painting, such as the pressed picture, before the blocking scan.
  DoEvents();
  MousePointer(true);
  // Tests the live platform id rather than state_.osKind.
  if (GetPlatformId() == 2) {
    ScanNT(state_, *this, true);
  } else {
    Scan9x(state_, *this, true);
  }
  Sleep(kPauseMs);
  // The sign goes back to unpressed, and the button stays disabled until a refresh finds listed
  // processes.
  killPicture_ = Picture::kTerminate101;
  InvalidateRect(Control(kKillId), nullptr, TRUE);
  EnableWindow(Control(kKillId), FALSE);
  MousePointer(false);
  // An unattended run ends here with no box; DelayRun then destroys the window.
  if (state_.delayMode) return;
  SetFocus(Control(kRefreshId));
  MessageBoxA(hwnd_, "Refresh list by clicking on the \"Refresh button\"", "Info", MB_OK | MB_ICONINFORMATION);
}

void CProcessWindow::DebugKey(bool control) {
  // Ctrl+D turns debug mode on only while it is off; D without Ctrl, or Ctrl+D while it is on,
  // turns it off.
  if (control && !state_.debugMode) {
    MessageBoxA(hwnd_, kDebugOnText, "Debug Mode", MB_OK | MB_ICONINFORMATION);
    state_.debugMode = true;
  } else {
    MessageBoxA(hwnd_, kDebugOffText, "Debug Mode", MB_OK | MB_ICONINFORMATION);
    state_.debugMode = false;
  }
  ShowPanels();
}

void CProcessWindow::NotInstalledNotice() {
  // The timer is killed first: the box's modal loop would otherwise deliver WM_TIMER again and
  // open a second box.
  KillTimer(hwnd_, kDelayTimer);
  EnableWindow(Control(kKillId), FALSE);
  EnableWindow(Control(kRefreshId), FALSE);
  SetFocus(Control(kCloseId));
  MessageBoxA(hwnd_, "According to registry data neither QMT or KRT are NOT installed on this PC.", "Error",
              MB_OK | MB_ICONINFORMATION);
}

void CProcessWindow::DelayRun() {
  // Killed first for the same reason, so the unattended run happens only once.
  KillTimer(hwnd_, kExecDelayTimer);
  FillProcessList();
  if (state_.toolsNotInstalled) {
    MessageBoxA(hwnd_,
                "According to registry data neither QMT or KRT are\r\ninstalled on this PC. No action will be taken.",
                "QMT process shutdown", MB_OK | MB_ICONINFORMATION);
  } else {
    TerminateAll();
  }
  // Destroying the window ends the message loop through WM_DESTROY.
  Unload();
}

void CProcessWindow::Unload() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void CProcessWindow::Layout() {
  HWND list = Control(kListId);
  if (!list) return;  // the controls are not made yet
  const SIZE inner = InnerTwips(hwnd_);
  TwipsRect l = PlaceOf(list);
  // A size the window cannot give (minimised, too small) is left as it was.
  const int height = inner.cy - 4 * l.top;
  // Example: an inner area of 8000 x 5000 twips with the list at left 120 and top 240 gives a
  // height of 5000 - 960 = 4040 and a width of 8000 - 1800 = 6200.
  const int width = inner.cx - 15 * l.left;
  if (height >= 0) l.height = height;
  if (width >= 0) l.width = width;
  PlaceTwips(list, l);
  list_.FitFileColumn();
  // The buttons line up 300 twips right of the list's new right edge.
  const int left = l.left + l.width + 300;
  for (int id : {kKillId, kRefreshId, kCloseId}) {
    TwipsRect b = PlaceOf(Control(id));
    b.left = left;
    PlaceTwips(Control(id), b);
  }
  const TwipsRect refresh = PlaceOf(Control(kRefreshId));
  TwipsRect close = PlaceOf(Control(kCloseId));
  // Exit's bottom would line up with the list's bottom.
  const int closeTop = l.top + l.height - close.height;
  // Exit keeps its place when it would come closer than 100 twips to Refresh list.
  if (refresh.top + refresh.height + 100 < closeTop) {
    close.top = closeTop;
    PlaceTwips(Control(kCloseId), close);
  }
  // A status bar places itself at its parent's bottom on WM_SIZE.
  SendMessageA(Control(kStatusId), WM_SIZE, 0, 0);
}

void CProcessWindow::ColumnClick(int column) {
  // The direction flips on every click, whichever column was clicked.
  list_.Sort(column, sortAscending_);
  sortAscending_ = !sortAscending_;
}

void CProcessWindow::ListClick() {
  const int row = list_.Selected();
  // With no rows or no selection the tool tip keeps its text.
  if (list_.Count() == 0 || row < 0) return;
  const std::string path = list_.Text(row, 1);
  TOOLINFOA tool;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(Control(kListId));
  tool.lpszText = const_cast<char*>(path.c_str());
  SendMessageA(tips_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void CProcessWindow::FocusByRows() {
  // Focus goes to Terminate all when there are rows and to Exit otherwise, but only to a button
  // that can take it.
  HWND target = Control(list_.Count() > 0 ? kKillId : kCloseId);
  if (IsWindowEnabled(target) && IsWindowVisible(target)) SetFocus(target);
}

void CProcessWindow::DoEvents() {
  MSG msg;
  // Pumps the queue like a message loop; a WM_QUIT is posted again and stops the pumping, so the
  // main loop still sees it.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// SetCursor's shape holds only until the next mouse move over a window that sets its own cursor.
void CProcessWindow::MousePointer(bool busy) { SetCursor(LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }

void CProcessWindow::BeginScan() {
  // Whether this scan feeds the all-processes window is fixed at its start; EndScan clears the
  // flag after showing that window.
  allProcessesLoaded_ = state_.debugMode;
  if (allProcessesLoaded_) allProcesses_.Load();
  list_.Clear();
}

void CProcessWindow::AddListed(const std::string& pid, const std::string& path) { list_.Add(pid, path); }

void CProcessWindow::AddExamined(const std::string& pid, const std::string& path) {
  if (allProcessesLoaded_) allProcesses_.AddRow(pid, path);
}

void CProcessWindow::EndScan() {
  if (!allProcessesLoaded_) return;
  allProcessesLoaded_ = false;
  allProcesses_.ShowModal(hwnd_);
}

bool CProcessWindow::ConfirmNtvdm() {
  const char* text =
      "Closing NTVDM.EXE will close ALL running 16-bit applications.\r\n"
      "This may cause loss of data. To avoid this click \"NO\" and close all\r\n"
      "open applications and re-open Reaper again and repeat the procedure.";
  // Only Yes lets the scan end the process.
  return MessageBoxA(hwnd_, text, "Process Terminate Info", MB_YESNO | MB_ICONWARNING) == IDYES;
}

LRESULT CProcessWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CProcessWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // WM_DESTROY posts the quit even without an attached object, so destroying the window always
  // ends the loop.
  if (msg == WM_DESTROY) PostQuitMessage(0);
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->Handle(msg, wParam, lParam);
}

LRESULT CProcessWindow::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The object is found through the parent's user data; the buttons carry none of their own.
  auto* self = reinterpret_cast<CProcessWindow*>(GetWindowLongPtrA(GetParent(hwnd), GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const int id = GetDlgCtrlID(hwnd);
  // D on Exit or on Refresh list toggles debug mode; a negative GetKeyState means Ctrl is down.
  if (msg == WM_KEYDOWN && wParam == kDebugKey && (id == kCloseId || id == kRefreshId))
    self->DebugKey(GetKeyState(VK_CONTROL) < 0);
  // On an enabled Terminate all, the pressed picture is painted at once and held for kPauseMs
  // before the default procedure presses the button; the click that follows runs TerminateAll.
  if (msg == WM_LBUTTONDOWN && id == kKillId && IsWindowEnabled(hwnd)) {
    self->killPicture_ = Picture::kTerminate102;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    Sleep(kPauseMs);
  }
  // Every message, handled here or not, still reaches the button's own procedure.
  return CallWindowProcA(self->buttonDefault_, hwnd, msg, wParam, lParam);
}

LRESULT CProcessWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kKillId: TerminateAll(); break;
          case kRefreshId: RefreshList(); break;
          case kCloseId: Unload(); break;
          default: break;
        }
      }
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // A column click sorts by that column; a plain click updates the tool tip.
      if (hdr->code == LVN_COLUMNCLICK) ColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
      if (hdr->code == NM_CLICK) ListClick();
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_LISTVIEW) list_.DrawRow(*item);
      if (item->CtlType == ODT_BUTTON) {
        // Terminate all shows killPicture_, pressed or not; Refresh list shows the arrow; any
        // other button shows the door.
        const Picture picture = item->CtlID == kKillId ? killPicture_
                                : item->CtlID == kRefreshId ? Picture::kRefresh
                                                            : Picture::kExit;
        char caption[64] = {};
        // The caption is read from the button's text on each drawing, cut at 63 characters.
        GetWindowTextA(item->hwndItem, caption, sizeof caption);
        DrawGraphicalButton(*item, picture, caption);
      }
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kDelayTimer) NotInstalledNotice();
      if (wParam == kExecDelayTimer) DelayRun();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_PAINT: {
      // The form's Paint comes when the form itself is to be painted
      // (shown, uncovered, sized, invalidated); on the display the form is
      // also drawn again under a control that changed (a focus mark that
      // moved), which is no Paint of the form's: taking the focus there
      // would take it back from every control Tab reaches.
      const bool formPaint = GetUpdateRect(hwnd_, nullptr, FALSE) != FALSE;
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      EndPaint(hwnd_, &ps);
      if (formPaint) FocusByRows();
      return 0;
    }
    case WM_CLOSE:
      Unload();
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace reaper
