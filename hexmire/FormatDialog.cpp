// The Format dialog (136): colour, line style and width of a figure, the
// colour of a fault point or of the background, with a colour preview.
#include "hexmire/Dialogs.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Resources.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

// The preview's window class and child id; ShowColour finds the preview again by this id.
constexpr const char* kPreviewClass = "HexmireColorPreview";
constexpr int kPreviewId = 111;

// Shared by RunFormatDialog and FormatProc for one modal run. colour is the working choice: it
// reaches values only through TakeValues, so after a Preview the values keep the previewed choices
// even when the dialog is then cancelled.
struct FormatState {
  FormatValues* values;
  const std::function<void(const FormatValues&)>* preview;
  COLORREF colour;
};

// The colour preview: paints its client area with the dialog's colour
// (kept in its user data).
LRESULT ColourPreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The colour comes from the user data that ShowColour sets. A brush is made and deleted on each
  // paint; every other message gets the default handling.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(hdc, &c, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The sizes are in dialog units. The captions here are replaced by numbered texts in InitFormat.
// The radio group starts at 1010 (WS_GROUP), and Preview is command 3.
DialogTemplate FormatTemplate() {
  return ModalTemplate("Format", 230, 120, {
      MakeDialogItem("Button", "Style", 1001, BS_GROUPBOX, 7, 7, 150, 62),
      MakeDialogItem("Button", "Colour...", 1012, WS_TABSTOP, 15, 19, 55, 14),
      MakeDialogItem("Static", "", 1019, SS_BLACKFRAME, 80, 19, 65, 14),
      MakeDialogItem("Static", "Style", 1021, SS_LEFT, 15, 39, 30, 8),
      MakeDialogItem("ComboBox", "", 1013, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 50, 37, 95, 80),
      MakeDialogItem("Static", "Width", 1020, SS_LEFT, 15, 53, 30, 8),
      MakeDialogItem("ComboBox", "", 1016, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 50, 51, 40, 80),
      MakeDialogItem("Button", "Apply to..", 1014, BS_GROUPBOX, 7, 73, 150, 40),
      MakeDialogItem("Button", "Figure", 1010, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 86, 45, 10),
      MakeDialogItem("Button", "Zone", 1011, BS_AUTORADIOBUTTON, 62, 86, 40, 10),
      MakeDialogItem("Button", "All", 1015, BS_AUTORADIOBUTTON, 105, 86, 40, 10),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 170, 7, 53, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 170, 24, 53, 14),
      MakeDialogItem("Button", "Preview", 3, WS_TABSTOP, 170, 41, 53, 14),
  });
}

// The values the controls hold now.
void TakeValues(HWND dialog, FormatState& state) {
  FormatValues& v = *state.values;
  v.colour = state.colour;
  // Only mode 1 (a figure) shows the style, width and apply controls; for the other modes only the
  // colour is taken.
  if (v.mode == 1) {
    LRESULT style = SendDlgItemMessageA(dialog, 1013, CB_GETCURSEL, 0, 0);
    LRESULT width = SendDlgItemMessageA(dialog, 1016, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected, and the old value is then kept. The width
    // list holds "1".."5", so index 2 gives width 3.
    if (style >= 0) v.style = static_cast<int>(style);
    if (width >= 0) v.width = static_cast<int>(width) + 1;
    // All gives 2, Zone gives 1, and anything else (Figure) gives 0.
    v.applyTo = IsDlgButtonChecked(dialog, 1015) ? 2 : IsDlgButtonChecked(dialog, 1011) ? 1 : 0;
  }
}

void ShowColour(HWND dialog, COLORREF colour) {
  HWND preview = GetDlgItem(dialog, kPreviewId);
  // The preview is erased and repainted, so ColourPreviewProc reads the new colour.
  SetWindowLongPtrA(preview, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  InvalidateRect(preview, nullptr, TRUE);
}

void InitFormat(HWND dialog, FormatState& state) {
  const FormatValues& v = *state.values;
  const std::pair<int, long> texts[] = {{1012, text::kColour},     {1010, text::kApplyFigure}, {1011, text::kApplyZone},
                                        {1015, text::kApplyAll},   {1014, text::kApplyTo},     {1001, text::kStyleGroup},
                                        {1021, text::kStyle},      {1020, text::kWidth},       {IDOK, text::kOk},
                                        {IDCANCEL, text::kCancel}, {3, text::kPreview}};
  // Each control's template caption is replaced by the text of its number.
  for (const auto& [id, number] : texts) SetDlgItemTextA(dialog, id, GetText(number).c_str());
  // The five style names come from consecutive text numbers; a style's value is its index in the
  // combo box.
  for (long i = 0; i < 5; ++i)
    SendDlgItemMessageA(dialog, 1013, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetText(text::kStyleNameFirst + i).c_str()));
  SendDlgItemMessageA(dialog, 1013, CB_SETCURSEL, static_cast<WPARAM>(v.style), 0);
  for (const char* w : {"1", "2", "3", "4", "5"}) SendDlgItemMessageA(dialog, 1016, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w));
  // Widths 1..5 map to indices 0..4.
  SendDlgItemMessageA(dialog, 1016, CB_SETCURSEL, static_cast<WPARAM>(v.width - 1), 0);
  // The apply choice always starts at Figure, whatever the caller passed, and the radio buttons
  // are set to match.
  state.values->applyTo = 0;
  CheckRadioButton(dialog, 1010, 1015, 1010);
  if (v.mode == 1) {
    SetWindowTextA(dialog, GetText(text::kFormatFigure).c_str());
  } else {
    // Background (mode 0) and fault modes keep only the colour button, its frame and the buttons
    // on the right.
    for (int id : {1013, 1016, 1021, 1020, 1014, 1010, 1011, 1015}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    SetWindowTextA(dialog, GetText(v.mode == 0 ? text::kFormatBackground : text::kFormatFault).c_str());
  }
  // The preview lies in the frame 1019, 3 pixels in from every side.
  RECT r;
  GetWindowRect(GetDlgItem(dialog, 1019), &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  // The frame's screen rectangle is turned into dialog client coordinates for CreateWindowExA.
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  WNDCLASSA wc;
  wc.lpfnWndProc = ColourPreviewProc;
  wc.lpszClassName = kPreviewClass;
  tqv::session::EnsureClassRegistered(wc);
  // The preview is inset 3 pixels, so its width and height lose 6.
  CreateWindowExA(0, kPreviewClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, tl.x + 3, tl.y + 3, br.x - tl.x - 6,
                  br.y - tl.y - 6, dialog, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kPreviewId)), nullptr,
                  nullptr);
  ShowColour(dialog, state.colour);
}

INT_PTR FormatProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // For messages other than WM_INITDIALOG, a null state makes the procedure decline them.
  auto* state = DialogState<FormatState>(dialog, msg, lParam);
  if (msg == WM_INITDIALOG) {
    InitFormat(dialog, *state);
    return TRUE;
  }
  if (msg != WM_COMMAND || !state) return FALSE;
  switch (LOWORD(wParam)) {
    case 1012: {
      // Static, so custom colours are kept between openings for the life of the process.
      // CC_RGBINIT opens the chooser on the current colour, and the colour changes only when the
      // chooser returns nonzero.
      static COLORREF custom[16] = {};
      CHOOSECOLORA cc;
      cc.hwndOwner = dialog;
      cc.rgbResult = state->colour;
      cc.lpCustColors = custom;
      cc.Flags = CC_FULLOPEN | CC_RGBINIT;
      if (ChooseColorA(&cc)) {
        state->colour = cc.rgbResult;
        ShowColour(dialog, state->colour);
      }
      return TRUE;
    }
    // Preview marks the values as applied, fills them and runs the caller's callback; the dialog
    // stays open.
    case 3:
      state->values->applied = true;
      TakeValues(dialog, *state);
      (*state->preview)(*state->values);
      return TRUE;
    case IDOK:
      TakeValues(dialog, *state);
      EndDialog(dialog, IDOK);
      return TRUE;
    // Cancel ends the dialog without TakeValues.
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// The template is registered on each call. state lives on the stack, which is enough because
// DialogBoxParamA returns only when the dialog has ended. The result is IDOK or IDCANCEL from
// EndDialog, or -1 when the dialog cannot be created.
INT_PTR RunFormatDialog(HWND owner, FormatValues& values, const std::function<void(const FormatValues&)>& preview) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kFormatDialog), FormatTemplate());
  FormatState state{&values, &preview, values.colour};
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kFormatDialog), owner, FormatProc,
                         reinterpret_cast<LPARAM>(&state));
}

}  // namespace hexmire
