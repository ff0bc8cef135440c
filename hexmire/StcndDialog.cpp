// The STCND Settings dialog (155): one row per zone with a choice of
// STCNDZ or STCNDI, laid out at run time below the two column headers. OK
// with a row left unanswered names that row in a box and keeps the dialog.
#include <algorithm>

#include "hexmire/Dialogs.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Resources.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

constexpr int kHeaderZ = 1028;
constexpr int kHeaderI = 1029;
constexpr int kFirstLabel = 2000;   // + row
constexpr int kFirstRadio = 2100;   // + 2 x row (+ 1 for STCNDI)
constexpr int kMaxRows = 16;
constexpr int kGap = 8;  // between a row's text and its first choice

struct StcndState {
  std::vector<std::string> rows;
  std::vector<int>* answers;
};

DialogTemplate StcndTemplate() {
  return ModalTemplate("STCND Settings", 140, 60, {
      MakeDialogItem("Static", "STCNDZ", kHeaderZ, SS_LEFT, 10, 5, 30, 8),
      MakeDialogItem("Static", "STCNDI", kHeaderI, SS_LEFT, 45, 5, 30, 8),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 85, 5, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 85, 22, 50, 14),
  });
}

RECT ChildRect(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

void MoveRight(HWND dialog, int id, int dx) {
  RECT r = ChildRect(dialog, id);
  MoveWindow(GetDlgItem(dialog, id), r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The width a row's text takes in the label (its TABs expanded as the
// label draws them).
int ShownWidth(HWND dialog, HFONT font, const std::string& text) {
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return r.right - r.left;
}

// The label column: 6 pixels per character of the longest row text (at
// least 5), yet as wide as the widest row is drawn (a TAB takes the room of
// several characters) and a gap before the choices, at most 200 pixels.
int LabelColumnWidth(HWND dialog, HFONT font, const std::vector<std::string>& rows) {
  size_t longest = 5;
  int widest = 0;
  for (const auto& row : rows) {
    longest = std::max(longest, row.size());
    widest = std::max(widest, ShownWidth(dialog, font, row));
  }
  return std::min(200, std::max(static_cast<int>(6 * longest), widest + kGap));
}

void Layout(HWND dialog, const std::vector<std::string>& rows) {
  RECT z = ChildRect(dialog, kHeaderZ), i = ChildRect(dialog, kHeaderI);
  int h = z.bottom - z.top;
  int dy = static_cast<int>(1.2 * h);
  HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, kHeaderZ, WM_GETFONT, 0, 0));
  int labelWidth = LabelColumnWidth(dialog, font, rows);
  int bottom = z.bottom;
  for (size_t k = 0; k < rows.size(); ++k) {
    int y = z.top + static_cast<int>(k + 1) * dy;
    auto make = [&](const char* cls, const char* text, int id, DWORD style, int x, int w) {
      HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
      SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    };
    int row = static_cast<int>(k);
    make("Static", rows[k].c_str(), kFirstLabel + row, SS_LEFT | SS_NOPREFIX, 20, labelWidth);
    make("Button", "", kFirstRadio + 2 * row, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, z.left + labelWidth, h + 4);
    make("Button", "", kFirstRadio + 2 * row + 1, BS_AUTORADIOBUTTON, i.left + labelWidth, h + 4);
    bottom = y + h;
  }
  for (int id : {kHeaderZ, kHeaderI, IDOK, IDCANCEL}) MoveRight(dialog, id, labelWidth);
  RECT w, c;
  GetWindowRect(dialog, &w);
  GetClientRect(dialog, &c);
  int frameH = (w.bottom - w.top) - c.bottom;
  int height = std::max(80, bottom + 20);
  SetWindowPos(dialog, nullptr, 0, 0, (w.right - w.left) + labelWidth, height + frameH, SWP_NOMOVE | SWP_NOZORDER);
}

// The message of a row left without a choice; its text as the label shows
// it (a TAB as a blank).
std::string RowMissingText(std::string row) {
  for (char& c : row)
    if (c == '\t') c = ' ';
  std::string text = GetText(text::kStcndRowMissing);
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, row);
  return text;
}

INT_PTR StcndProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = DialogState<StcndState>(dialog, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dialog, GetText(text::kStcndCaption).c_str());
    SetDlgItemTextA(dialog, kHeaderZ, GetText(text::kStcndZ).c_str());
    SetDlgItemTextA(dialog, kHeaderI, GetText(text::kStcndI).c_str());
    SetDlgItemTextA(dialog, IDOK, GetText(text::kOk).c_str());
    SetDlgItemTextA(dialog, IDCANCEL, GetText(text::kCancel).c_str());
    Layout(dialog, state->rows);
    state->answers->assign(state->rows.size(), -1);
    return TRUE;
  }
  if (msg != WM_COMMAND || !state) return FALSE;
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (LOWORD(wParam) != IDOK) return FALSE;
  std::vector<int> answers(state->rows.size(), -1);
  for (size_t k = 0; k < answers.size(); ++k) {
    int first = kFirstRadio + 2 * static_cast<int>(k);
    if (IsDlgButtonChecked(dialog, first) == BST_CHECKED) answers[k] = 0;
    else if (IsDlgButtonChecked(dialog, first + 1) == BST_CHECKED) answers[k] = 1;
    else {
      // A row without an answer: the dialog stays, names the row and puts
      // the focus on its first choice.
      MessageBox(dialog, RowMissingText(state->rows[k]), MB_OK | MB_ICONEXCLAMATION);
      SetFocus(GetDlgItem(dialog, first));
      return TRUE;
    }
  }
  *state->answers = answers;
  EndDialog(dialog, IDOK);
  return TRUE;
}

}  // namespace

INT_PTR RunStcndDialog(HWND owner, const std::vector<std::string>& rows, std::vector<int>& answers) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kStcndDialog), StcndTemplate());
  StcndState state{{}, &answers};
  for (const auto& row : rows) {
    if (row.empty() || static_cast<int>(state.rows.size()) == kMaxRows) break;
    state.rows.push_back(row);
  }
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kStcndDialog), owner, StcndProc,
                         reinterpret_cast<LPARAM>(&state));
}

}  // namespace hexmire
