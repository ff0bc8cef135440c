// The list dialog (135), the Options dialog (140), the About dialog (100)
// and what the dialogs share.
#include "hexmire/Dialogs.h"

#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/RegReader.h"
#include "hexmire/Resources.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

// One run of the list dialog; the callback is the caller's function, which outlives the run since
// RunListDialog waits in DialogBoxParamA until the dialog ends.
struct ListState {
  std::string title;
  const std::function<void(HWND, int)>* callback = nullptr;
};

// Dialog units: a read-only edit (1009) showing the title over a multi-selection list box (1008),
// with OK, Cancel, Select All (3) and Unselect All (4) beside it; ListProc replaces the English
// captions.
DialogTemplate ListTemplate() {
  return ModalTemplate("", 220, 170, {
      MakeDialogItem("Edit", "", 1009, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 7, 7, 150, 12),
      MakeDialogItem("ListBox", "", 1008, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_MULTIPLESEL | LBS_NOTIFY, 7, 24, 150, 139),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 165, 7, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 165, 24, 50, 14),
      MakeDialogItem("Button", "Select All", 3, WS_TABSTOP, 165, 50, 50, 14),
      MakeDialogItem("Button", "Unselect All", 4, WS_TABSTOP, 165, 67, 50, 14),
  });
}

INT_PTR ListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = DialogState<ListState>(dialog, msg, lParam);
  switch (msg) {
    // Captions come from GetText, then the callback fills the list box in kListFill mode;
    // returning TRUE lets the dialog manager set the focus.
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, 1009, state->title.c_str());
      SetWindowTextA(dialog, state->title.c_str());
      SetDlgItemTextA(dialog, IDOK, GetText(text::kOk).c_str());
      SetDlgItemTextA(dialog, IDCANCEL, GetText(text::kCancel).c_str());
      SetDlgItemTextA(dialog, 3, GetText(text::kSelectAll).c_str());
      SetDlgItemTextA(dialog, 4, GetText(text::kUnselectAll).c_str());
      (*state->callback)(GetDlgItem(dialog, 1008), kListFill);
      return TRUE;
    }
    case WM_COMMAND: {
      HWND list = GetDlgItem(dialog, 1008);
      switch (LOWORD(wParam)) {
        case 3:
        // Select All (3) passes TRUE to LB_SELITEMRANGE and Unselect All (4) FALSE, so one call
        // serves both; an empty list is left alone.
        case 4: {
          LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
          if (count > 0) SendMessageA(list, LB_SELITEMRANGE, LOWORD(wParam) == 3, MAKELPARAM(0, count));
          return TRUE;
        }
        // The callback reads the selection (kListRead) before EndDialog; Cancel ends without
        // calling it.
        case IDOK:
          (*state->callback)(list, kListRead);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// WS_GROUP on Beside (1010) starts the radio pair with Below (1011), and WS_GROUP on OK ends it,
// so the two auto radio buttons exclude each other.
DialogTemplate OptionsTemplate() {
  return ModalTemplate("Options", 200, 90, {
      MakeDialogItem("Button", "Print && Clipboard", 1001, BS_GROUPBOX, 7, 7, 130, 76),
      MakeDialogItem("Button", "Output legend", 1017, BS_AUTOCHECKBOX | WS_TABSTOP, 15, 20, 110, 10),
      MakeDialogItem("Static", "Legend position:", 1014, SS_LEFT, 15, 36, 110, 8),
      MakeDialogItem("Button", "Beside", 1010, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 25, 50, 90, 10),
      MakeDialogItem("Button", "Below", 1011, BS_AUTORADIOBUTTON, 25, 64, 90, 10),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 143, 7, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 143, 24, 50, 14),
  });
}

// Pointers to the caller's two ints, written only on OK.
struct OptionsState {
  int* legend;
  int* position;
};

INT_PTR OptionsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = DialogState<OptionsState>(dialog, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dialog, GetText(text::kOptions).c_str());
    SetDlgItemTextA(dialog, 1001, GetText(text::kPrintAndClipboard).c_str());
    SetDlgItemTextA(dialog, 1017, GetText(text::kOutputLegend).c_str());
    SetDlgItemTextA(dialog, 1014, GetText(text::kLegendPosition).c_str());
    SetDlgItemTextA(dialog, 1010, GetText(text::kBeside).c_str());
    SetDlgItemTextA(dialog, 1011, GetText(text::kBelow).c_str());
    SetDlgItemTextA(dialog, IDOK, GetText(text::kOk).c_str());
    SetDlgItemTextA(dialog, IDCANCEL, GetText(text::kCancel).c_str());
    CheckDlgButton(dialog, 1017, *state->legend ? BST_CHECKED : BST_UNCHECKED);
    // Position 1 checks Below; any other value checks Beside.
    CheckRadioButton(dialog, 1010, 1011, *state->position == 1 ? 1011 : 1010);
    return TRUE;
  }
  // OK turns the buttons into strict 0 or 1: Below checked and the legend unchecked give position
  // 1, legend 0.
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    *state->position = IsDlgButtonChecked(dialog, 1011) == BST_CHECKED ? 1 : 0;
    *state->legend = IsDlgButtonChecked(dialog, 1017) == BST_CHECKED ? 1 : 0;
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

DialogTemplate AboutTemplate() {
  return ModalTemplate("About Hexmire...", 220, 70, {
      MakeDialogItem("Static", "", 103, SS_ICON, 7, 7, 20, 20),
      MakeDialogItem("Static", "", 1014, SS_LEFT | SS_NOPREFIX, 35, 7, 120, 8),
      MakeDialogItem("Static", "", 1018, SS_LEFT | SS_NOPREFIX, 35, 19, 120, 16),
      MakeDialogItem("Static", "", 1026, SS_LEFT, 35, 40, 40, 8),
      MakeDialogItem("Static", "", 1027, SS_LEFT | SS_NOPREFIX, 80, 40, 80, 8),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 163, 7, 50, 14),
  });
}

INT_PTR AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dialog, GetText(text::kAboutCaption).c_str());
    SetDlgItemTextA(dialog, 1014, GetText(text::kAboutTitle).c_str());
    SetDlgItemTextA(dialog, 1018, GetText(text::kAboutText).c_str());
    SetDlgItemTextA(dialog, 1026, GetText(text::kVersion).c_str());
    SetDlgItemTextA(dialog, IDOK, GetText(text::kOk).c_str());
    // When the registry key does not open, both stay empty and the field shows " - ".
    std::string version, revision;
    CRegReader key;
    if (key.Open(kHexmireKey)) {
      key.QueryString("CurrentVersion", version);
      key.QueryString("CurrentRevision", revision);
    }
    SetDlgItemTextA(dialog, 1027, (version + " - " + revision).c_str());
    return TRUE;
  }
  // Escape and the close box send IDCANCEL, which ends the dialog like OK.
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// DS_MODALFRAME and DS_CENTER are added to the template's default style rather than replacing it.
DialogTemplate ModalTemplate(std::string caption, int cx, int cy, std::vector<DialogItem> items) {
  DialogTemplate t;
  t.caption = std::move(caption);
  t.style |= DS_MODALFRAME | DS_CENTER;
  t.cx = cx;
  t.cy = cy;
  t.items = std::move(items);
  return t;
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
  // The parts of the filter end with NULs, the whole with one more.
  std::string filter = request.filter;
  // Example: "Text|*.txt" becomes "Text\0*.txt\0", and the string's own terminator supplies the
  // last NUL.
  for (char& c : filter)
    if (c == '|') c = '\0';
  filter += '\0';
  // The chosen path must fit in 1024 bytes with its NUL; the empty start proposes no file name.
  char file[1024] = "";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = request.owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = request.title.c_str();
  ofn.lpstrDefExt = request.defaultExtension;
  ofn.lpstrInitialDir = request.folder.c_str();
  ofn.Flags = request.flags;
  // The host flag is up only during the blocking call and is cleared whether a file is chosen or
  // not.
  Host().fileDialogOpen = 1;
  BOOL chosen = request.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  Host().fileDialogOpen = 0;
  // Cancel and a dialog failure both give nothing.
  if (!chosen) return std::nullopt;
  return std::string(file);
}

std::string ItemText(HWND dialog, int id) {
  // Longer texts are cut to 511 characters.
  char buf[512] = {};
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

INT_PTR RunListDialog(HWND owner, const std::string& title, const std::function<void(HWND list, int mode)>& callback) {
  // The template is registered on every call; the state lives on this frame for the whole modal
  // run, and the result is the ID passed to EndDialog.
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kListDialog), ListTemplate());
  ListState state{title, &callback};
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kListDialog), owner, ListProc,
                         reinterpret_cast<LPARAM>(&state));
}

// The two ints change only when the person presses OK.
INT_PTR RunOptionsDialog(HWND owner, int& legendInOutput, int& legendPosition) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kOptionsDialog), OptionsTemplate());
  OptionsState state{&legendInOutput, &legendPosition};
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kOptionsDialog), owner, OptionsProc,
                         reinterpret_cast<LPARAM>(&state));
}

// About needs no state, so 0 is its init parameter.
INT_PTR RunAboutDialog(HWND owner) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kAboutDialog), AboutTemplate());
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kAboutDialog), owner, AboutProc, 0);
}

}  // namespace hexmire
