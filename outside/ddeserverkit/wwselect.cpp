// The selection list of the toolkit (see wwselect.h).
#include "outside/ddeserverkit/wwselect.h"

#include <vector>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace ddekit {
namespace {

// The state of one shown dialog is passed in through lParam and kept in DWLP_USER; handles runs
// parallel to the list rows, so a row index picks its handle.
struct SelectState {
  const WWSelectRecord* record;
  std::vector<WWHANDLE> handles;  // in list order
};

DialogTemplate SelectTemplate(const WWSelectRecord& r) {
  DialogTemplate t;
  t.caption = r.caption;
  t.style |= DS_MODALFRAME;
  t.cx = 220;
  t.cy = 130;
  t.items.push_back(MakeDialogItem("Static", r.listLabel.c_str(), kSelectLabel, 0, 8, 6, 140, 10));
  t.items.push_back(MakeDialogItem("ListBox", "", kSelectList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 18,
                                   140, 104));
  t.items.push_back(MakeDialogItem("Button", "&Add...", kSelectAdd, BS_PUSHBUTTON | WS_TABSTOP, 158, 18, 54, 14));
  t.items.push_back(MakeDialogItem("Button", "&Modify...", kSelectModify, BS_PUSHBUTTON | WS_TABSTOP, 158, 38, 54, 14));
  t.items.push_back(MakeDialogItem("Button", "&Delete", kSelectDelete, BS_PUSHBUTTON | WS_TABSTOP, 158, 58, 54, 14));
  t.items.push_back(MakeDialogItem("Button", "Done", kSelectDone, BS_DEFPUSHBUTTON | WS_TABSTOP, 158, 108, 54, 14));
  return t;
}

// Rebuilds the rows and handles from the callbacks, then selects row keep, clamped: a negative
// keep selects row 0, and one past the end selects the last row. For example, deleting the last of
// three rows gives keep 2 and count 2, so row 1 is selected.
void Refill(HWND dlg, SelectState& s, int keep) {
  HWND list = GetDlgItem(dlg, kSelectList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  s.handles.clear();
  const WWSelectRecord& r = *s.record;
  // Without getHead the list is empty; once a head is nonzero, getNext is called for each further
  // handle.
  for (WWHANDLE h = r.getHead ? r.getHead() : 0; h != 0; h = r.getNext(h)) {
    const char* name = r.getName ? r.getName(h) : nullptr;
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : ""));
    s.handles.push_back(h);
    // A walk that never reaches 0 is cut off after 100000 handles.
    if (s.handles.size() > 100000) break;  // a list that never ends
  }
  int count = static_cast<int>(s.handles.size());
  if (count > 0) SendMessageA(list, LB_SETCURSEL, keep < count ? (keep < 0 ? 0 : keep) : count - 1, 0);
  // Add needs the flag, Modify needs only a row, and Delete needs both, which is how flag 0 makes
  // the list read-only.
  bool writable = r.flag != 0;
  EnableWindow(GetDlgItem(dlg, kSelectAdd), writable);
  EnableWindow(GetDlgItem(dlg, kSelectModify), count > 0);
  EnableWindow(GetDlgItem(dlg, kSelectDelete), writable && count > 0);
}

// Gives LB_ERR (-1) when no row is selected, which the has check below refuses.
int Selected(HWND dlg) { return static_cast<int>(SendDlgItemMessageA(dlg, kSelectList, LB_GETCURSEL, 0, 0)); }

INT_PTR SelectProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // s is null until WM_INITDIALOG stores it; only the two cases that follow touch it.
  auto* s = reinterpret_cast<SelectState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lParam);
      s = reinterpret_cast<SelectState*>(lParam);
      WWCenterDialog(dlg);
      Refill(dlg, *s, 0);
      SetFocus(GetDlgItem(dlg, kSelectList));
      // FALSE keeps the focus that was just set on the list.
      return FALSE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      const WWSelectRecord& r = *s->record;
      // The selection is read before any callback runs, because Refill rebuilds the rows and the
      // handles afterwards.
      int sel = Selected(dlg);
      bool has = sel >= 0 && sel < static_cast<int>(s->handles.size());
      // IDCANCEL comes from Escape or from closing the window; both end the dialog the same way
      // Done does.
      if (id == kSelectDone || id == IDCANCEL) {
        EndDialog(dlg, id);
        return TRUE;
      }
      // The flag is checked here as well as by the disabled button, so a command that reaches the
      // dialog anyway cannot add while the list is read-only.
      if (id == kSelectAdd && r.flag && r.add) {
        r.add(dlg);
        Refill(dlg, *s, sel);
        return TRUE;
      }
      // A double-click on a row counts as Modify; the record's flag is handed on, so with 0 the
      // callee can show the object read-only.
      if ((id == kSelectModify || (id == kSelectList && HIWORD(wParam) == LBN_DBLCLK)) && has && r.modify) {
        r.modify(dlg, s->handles[sel], r.flag);
        Refill(dlg, *s, sel);
        return TRUE;
      }
      if (id == kSelectDelete && r.flag && has && r.remove) {
        // With an empty question the object is deleted without asking.
        if (!r.deleteQuestion.empty()) {
          char name[256] = {};
          SendDlgItemMessageA(dlg, kSelectList, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(name));
          std::string text = r.deleteQuestion;
          auto at = text.find("%s");
          // Only the first "%s" is replaced with the name shown in the selected row.
          if (at != std::string::npos) text.replace(at, 2, name);
          // Any answer other than Yes leaves the object and the list as they are.
          if (MessageBoxA(dlg, text.c_str(), r.caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;
        }
        r.remove(dlg, s->handles[sel]);
        Refill(dlg, *s, sel);
        return TRUE;
      }
      // FALSE leaves every other command to the default dialog handling.
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// The state lives on this stack frame, which is enough because DialogBoxIndirectParamA returns
// only after EndDialog.
void WWSelect(const WWSelectRecord& record) {
  SelectState state{&record, {}};
  DialogTemplate t = SelectTemplate(record);
  DialogBoxIndirectParamA(nullptr, &t, record.owner, &SelectProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace ddekit
