// Helper program of the automation tests: a process of its own owning a
// dialog "Station Setup" (an edit control, a list view, check boxes, a tool
// bar, a menu bar and an accelerator) that logs the notifications a person's
// actions raise, one line each, to the log file.
//   tqv-ui-remote-helper --log FILE [--snapshot FILE] [--caption TEXT]
// Prints "ready HANDLE" once the dialog is up. Menu: File|Save (Ctrl+S),
// File|Ask... (a Yes/No box "Station Setup"), File|Open... (an open dialog
// "Open Station"), File|Options... (a modal dialog "Options"); Tools|Hang
// (sleeps 60 s in the dialog procedure), Tools|Busy (serves the thread's
// messages in a loop of its own for a second, as a wait for a peer does,
// then logs "BUSY done"), Tools|Snapshot (its own PNG to
// --snapshot), Tools|Disabled (grayed). Tool bar: 201 "Save", 202 "Ask"
// (a box "Confirm"). OK and Cancel end the program.
#include <cstdio>
#include <string>
#include <thread>

#include "platform/session/sync.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui.h"

namespace {

// Control ids of the main dialog; the test drives controls by these numbers and reads them back
// from the log lines.
constexpr int kEdit = 101;
constexpr int kList = 102;
constexpr int kProtected = 103;
constexpr int kToolbar = 104;
constexpr int kLocked = 106;
constexpr int kOptionsEdit = 501;
constexpr UINT kSave = 301, kAsk = 302, kOptions = 303, kOpen = 304;
constexpr UINT kHang = 401, kSnapshot = 402, kDisabled = 403, kBusy = 404;
constexpr int kToolSave = 201, kToolAsk = 202;

// Null when --log is not given; Log then writes nothing.
std::FILE* g_log = nullptr;
std::string g_snapshot;

void Log(const std::string& line) {
  if (!g_log) return;
  std::fprintf(g_log, "%s\n", line.c_str());
  // Flushed after each line so a reader of the file sees every notification while the process
  // still runs.
  std::fflush(g_log);
}

std::string TextOf(HWND dialog, int id) {
  char buf[256] = {};
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

// Exit carries IDCANCEL, so choosing it takes the same path as the Cancel button and ends the
// program.
HMENU BuildMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kSave, "&Save\tCtrl+S");
  AppendMenuA(file, MF_STRING, kAsk, "&Ask...");
  AppendMenuA(file, MF_STRING, kOpen, "&Open...");
  AppendMenuA(file, MF_STRING, kOptions, "O&ptions...");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, IDCANCEL, "E&xit");
  HMENU tools = CreatePopupMenu();
  AppendMenuA(tools, MF_STRING, kHang, "&Hang");
  AppendMenuA(tools, MF_STRING, kBusy, "&Busy");
  AppendMenuA(tools, MF_STRING, kSnapshot, "S&napshot");
  AppendMenuA(tools, MF_STRING | MF_GRAYED, kDisabled, "&Disabled");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");
  return bar;
}

void FillList(HWND lv) {
  const char* columns[] = {"Station", "Voltage"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA c;
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 90;
    c.pszText = const_cast<char*>(columns[i]);
    SendMessageA(lv, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c));
  }
  // Each row is inserted with its first column, then LVM_SETITEMTEXTA sets column 1 of row i.
  const char* rows[][2] = {{"Station 1", "110 kV"}, {"Station 2", "20 kV"}, {"Station 3", "380 kV"}};
  for (int i = 0; i < 3; ++i) {
    LVITEMA it;
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<char*>(rows[i][0]);
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    it.iSubItem = 1;
    it.pszText = const_cast<char*>(rows[i][1]);
    SendMessageA(lv, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
  }
}

void FillToolbar(HWND toolbar) {
  TBBUTTON buttons[2];
  int cmds[2] = {kToolSave, kToolAsk};
  for (int i = 0; i < 2; ++i) {
    buttons[i].iBitmap = i;
    buttons[i].idCommand = cmds[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = TBSTYLE_BUTTON;
  }
  // The structure size must be sent before TB_ADDBUTTONSA, which reads the two buttons from the
  // array.
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(toolbar, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));
}

// Handles only OK and Cancel: OK logs the edit text, for example "OPTIONS OK abc"; every other
// message goes to default dialog handling.
INT_PTR OptionsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    Log(LOWORD(wParam) == IDOK ? "OPTIONS OK " + TextOf(dialog, kOptionsEdit) : "OPTIONS Cancel");
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

void ShowOptions(HWND owner) {
  DialogTemplate t;
  t.caption = "Options";
  t.cx = 160;
  t.cy = 60;
  t.items.push_back(MakeDialogItem("Edit", "", kOptionsEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 8, 8, 140, 12));
  t.items.push_back(MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 36, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 100, 36, 50, 14));
  // Modal: returns only after OptionsProc calls EndDialog, so the command that opened it is
  // blocked until then.
  DialogBoxIndirectParamA(nullptr, &t, owner, OptionsProc, 0);
}

void Open(HWND owner) {
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Open Station";
  // Logs "OPEN " plus the chosen path, or "OPEN cancelled" when the dialog returns zero.
  Log(GetOpenFileNameA(&ofn) ? std::string("OPEN ") + file : "OPEN cancelled");
}

// Returns null for any other edit notification code, so Command logs nothing for those codes.
const char* EditCode(int code) {
  switch (code) {
    case EN_SETFOCUS: return "EN_SETFOCUS";
    case EN_KILLFOCUS: return "EN_KILLFOCUS";
    case EN_CHANGE: return "EN_CHANGE";
    default: return nullptr;
  }
}

// The order of checks decides the log line: edit notifications, then the two check boxes, then the
// tool bar, and only then menus and accelerators. Menus and accelerators carry no control handle.
void Command(HWND dialog, WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam);
  int code = HIWORD(wParam);
  HWND from = reinterpret_cast<HWND>(lParam);
  if (from && id == kEdit) {
    if (const char* name = EditCode(code)) Log(std::string(name) + " " + std::to_string(id));
    return;
  }
  // The state is read after the click, so an auto check box that was just ticked logs " checked".
  if (from && (id == kProtected || id == kLocked)) {
    Log("BN_CLICKED " + std::to_string(id) + (IsDlgButtonChecked(dialog, id) ? " checked" : " unchecked"));
    return;
  }
  // The tool bar's WM_COMMAND carries the button's command id (201 or 202) and the tool bar as the
  // sender.
  if (from && GetDlgCtrlID(from) == kToolbar) {
    Log("TOOLBAR " + std::to_string(id));
    if (id == kToolAsk) {
      int r = MessageBoxA(dialog, "Overwrite the relay's settings?", "Confirm", MB_YESNO | MB_ICONEXCLAMATION);
      Log(std::string("CONFIRM ") + (r == IDYES ? "Yes" : "No"));
    }
    return;
  }
  // HIWORD is 1 for an accelerator and 0 for a menu. Ctrl+S therefore logs "ACCEL 301" and
  // File|Save logs "MENU 301". kSave has no case below, so that line is its only effect.
  if (!from && id != IDOK && id != IDCANCEL) Log((code == 1 ? "ACCEL " : "MENU ") + std::to_string(id));
  switch (id) {
    case kAsk: {
      int r = MessageBoxA(dialog, "Save the changed station?", "Station Setup", MB_YESNO | MB_ICONQUESTION);
      Log(std::string("MESSAGEBOX ") + (r == IDYES ? "Yes" : r == IDNO ? "No" : "?"));
      break;
    }
    case kOpen: Open(dialog); break;
    case kOptions: ShowOptions(dialog); break;
    // Blocks the dialog thread for the full minute, so the window answers no messages in that
    // time.
    case kHang: std::this_thread::sleep_for(std::chrono::seconds(60)); break;
    // Unlike Hang, this loop dispatches every queued message itself, so the window stays
    // responsive for the second before "BUSY done". It skips accelerators and dialog keys.
    case kBusy: {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (std::chrono::steady_clock::now() < end) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      }
      Log("BUSY done");
      break;
    }
    case kSnapshot: Log(tqv::ui::SaveWindowPng(dialog, g_snapshot) ? "SNAPSHOT" : "SNAPSHOT failed"); break;
    case IDOK: {
      // Starting from -1 returns the first selected row, or -1 when none is selected; for example
      // "station=1" means the second row.
      int selected = static_cast<int>(SendDlgItemMessageA(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                         LVNI_SELECTED));
      Log("IDOK name=" + TextOf(dialog, kEdit) + " protected=" + std::to_string(IsDlgButtonChecked(dialog, kProtected)) +
          " station=" + std::to_string(selected));
      // Destroying the dialog raises WM_DESTROY, which posts the quit message that ends the loop
      // in main.
      DestroyWindow(dialog);
      break;
    }
    case IDCANCEL:
      Log("IDCANCEL");
      DestroyWindow(dialog);
      break;
    default: break;
  }
}

LRESULT Notify(NMHDR* hdr) {
  if (hdr->idFrom == static_cast<UINT_PTR>(kList)) {
    if (hdr->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
      // Only changes of the selected bit are logged. A row going from unselected to selected logs
      // "LVN_ITEMCHANGED 102 item=0 selected". Focus-only changes flip no bit and are skipped.
      if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) {
        Log("LVN_ITEMCHANGED " + std::to_string(kList) + " item=" + std::to_string(nm->iItem) +
            ((nm->uNewState & LVIS_SELECTED) ? " selected" : " deselected"));
      }
    } else if (hdr->code == NM_CLICK) {
      Log("NM_CLICK " + std::to_string(kList));
    }
  }
  if (hdr->code == TTN_NEEDTEXTA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
    // Supplies the tool bar's tooltip text: "Save" for 201, and "Ask" for any other id.
    info->lpszText = const_cast<char*>(hdr->idFrom == static_cast<UINT_PTR>(kToolSave) ? "Save" : "Ask");
  }
  return 0;
}

INT_PTR MainProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetMenu(dialog, BuildMenu());
      FillList(GetDlgItem(dialog, kList));
      FillToolbar(GetDlgItem(dialog, kToolbar));
      return TRUE;
    case WM_COMMAND: Command(dialog, wParam, lParam); return TRUE;
    // Notify's result is discarded; the dialog procedure reports the message as handled.
    case WM_NOTIFY: Notify(reinterpret_cast<NMHDR*>(lParam)); return TRUE;
    case WM_DESTROY: PostQuitMessage(0); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string caption = "Station Setup";
  // Options are read in pairs of name and value. Unknown names are skipped together with their
  // value, and a lone last argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    // Opened for appending, so several runs can share one log file.
    if (opt == "--log") g_log = std::fopen(argv[i + 1], "a");
    else if (opt == "--snapshot") g_snapshot = argv[i + 1];
    else if (opt == "--caption") caption = argv[i + 1];
  }
  DialogTemplate t;
  t.caption = caption;
  // WS_VISIBLE shows the modeless dialog without a separate ShowWindow call.
  t.style |= WS_VISIBLE;
  t.x = 20;
  t.y = 20;
  t.cx = 220;
  t.cy = 160;
  t.items = {
      MakeDialogItem(TOOLBARCLASSNAMEA, "", kToolbar, 0, 0, 0, 220, 14),
      MakeDialogItem("Static", "&Name:", -1, 0, 8, 22, 40, 10),
      MakeDialogItem("Edit", "", kEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 20, 160, 12),
      MakeDialogItem(WC_LISTVIEWA, "", kList, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                     8, 38, 202, 60),
      MakeDialogItem("Button", "&Protected", kProtected, WS_TABSTOP | BS_AUTOCHECKBOX, 8, 104, 90, 12),
      MakeDialogItem("Button", "Locked", kLocked, WS_DISABLED | BS_AUTOCHECKBOX, 110, 104, 90, 12),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 126, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 160, 126, 50, 14),
  };
  // Modeless and unowned: the message loop below drives it, and creation failure ends the program
  // with status 1.
  HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, MainProc, 0);
  if (!dialog) {
    std::fprintf(stderr, "tqv-ui-remote-helper: cannot create the dialog\n");
    return 1;
  }
  // Ctrl+S is sent as kSave with HIWORD 1, which is how Command tells it from the menu item.
  ACCEL save{FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kSave)};
  HACCEL accel = CreateAcceleratorTableA(&save, 1);
  // Printed only after the dialog exists and flushed at once, so a reader of the output gets the
  // handle as soon as the dialog is up.
  std::printf("ready %llu\n", static_cast<unsigned long long>(HwndNumber(dialog)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // IsWindow guards both calls because messages can still arrive after the dialog is destroyed
    // and before WM_QUIT ends the loop.
    if (IsWindow(dialog) && TranslateAcceleratorA(dialog, accel, &msg)) continue;
    if (IsWindow(dialog) && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyAcceleratorTable(accel);
  if (g_log) std::fclose(g_log);
  return 0;
}
