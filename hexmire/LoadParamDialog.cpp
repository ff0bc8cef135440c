// The Load parameters dialog (150): manual input of the load zone, its
// resistive reach and angle with their spin controls, range-checked on OK
// when manual input is on.
#include <cmath>
#include <cstdlib>

#include "hexmire/Dialogs.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Resources.h"
#include "platform/text/numbers.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

constexpr int kManual = 1017;
constexpr int kReach = 1009;
constexpr int kAngle = 1010;
constexpr int kReachSpin = 1025;
constexpr int kAngleSpin = 1026;

struct Limits {
  int edit;
  double low;
  double high;
};
constexpr Limits kReachLimits{kReach, 0.00001, 5000};
constexpr Limits kAngleLimits{kAngle, 0.01, 89};

DialogTemplate LoadTemplate() {
  DWORD spin = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
  // The labels' column holds "Load resistive reach:" on its one line (a
  // narrower one wrapped it into a second line the label's height cut off).
  return ModalTemplate("Load parameters", 220, 90, {
      MakeDialogItem("Static", "Input source:", 1002, SS_LEFT, 7, 9, 84, 8),
      MakeDialogItem("Button", "Manual input", kManual, BS_AUTOCHECKBOX | WS_TABSTOP, 94, 8, 75, 10),
      MakeDialogItem("Static", "Load resistive reach:", 1001, SS_LEFT, 7, 30, 84, 8),
      MakeDialogItem("Edit", "", kReach, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 94, 28, 55, 12),
      MakeDialogItem(UPDOWN_CLASSA, "", kReachSpin, spin, 0, 0, 10, 12),
      MakeDialogItem("Static", "Ohms/Phase", 1003, SS_LEFT, 153, 30, 50, 8),
      MakeDialogItem("Static", "Load angle:", 1014, SS_LEFT, 7, 50, 84, 8),
      MakeDialogItem("Edit", "", kAngle, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 94, 48, 55, 12),
      MakeDialogItem(UPDOWN_CLASSA, "", kAngleSpin, spin, 0, 0, 10, 12),
      MakeDialogItem("Static", "degrees", 1004, SS_LEFT, 153, 50, 50, 8),
      MakeDialogItem("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 70, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, WS_TABSTOP, 163, 70, 50, 14),
  });
}

std::string Number(double v) { return tqv::text::Format("%.15g", v); }

// The edit's number; false when it holds none.
bool ReadNumber(HWND dialog, int id, double* out) {
  std::string text = ItemText(dialog, id);
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

void EnableInputs(HWND dialog) {
  BOOL on = IsDlgButtonChecked(dialog, kManual) == BST_CHECKED;
  for (int id : {kReach, kAngle, kReachSpin, kAngleSpin}) EnableWindow(GetDlgItem(dialog, id), on);
}

// The value of an edit within its limits; else the standard range message
// (the program's own box) and the focus goes to that edit.
bool Check(HWND dialog, const Limits& limits, double* out) {
  double v = 0;
  std::string message;
  if (!ReadNumber(dialog, limits.edit, &v)) {
    message = OwnText(text::kEnterNumber);
  } else if (v < limits.low || v > limits.high) {
    message = OwnText(text::kEnterNumberBetween);
    for (auto [mark, value] : {std::pair<const char*, double>{"%1", limits.low}, {"%2", limits.high}}) {
      size_t at = message.find(mark);
      if (at != std::string::npos) message.replace(at, 2, tqv::text::Format("%g", value));
    }
  } else {
    *out = v;
    return true;
  }
  MessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  SetFocus(GetDlgItem(dialog, limits.edit));
  return false;
}

INT_PTR LoadProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* values = DialogState<LoadValues>(dialog, msg, lParam);
  switch (msg) {
    case WM_INITDIALOG: {
      const std::pair<int, long> texts[] = {{kManual, text::kManualInput}, {1002, text::kInputSource},
                                            {1001, text::kLoadReach},      {1014, text::kLoadAngle},
                                            {1003, text::kOhmsPhaseUnit},  {1004, text::kDegrees},
                                            {IDOK, text::kOk},             {IDCANCEL, text::kCancel}};
      for (const auto& [id, number] : texts) SetDlgItemTextA(dialog, id, GetText(number).c_str());
      CheckDlgButton(dialog, kManual, values->manual ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextA(dialog, kReach, Number(values->reach).c_str());
      SetDlgItemTextA(dialog, kAngle, Number(values->angle).c_str());
      for (int spin : {kReachSpin, kAngleSpin}) SendDlgItemMessageA(dialog, spin, UDM_SETRANGE32, 0, 100000);
      EnableInputs(dialog);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
      if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
      // A step of the spin control moves the value by one unit, within its limits.
      const Limits& limits = nm->hdr.idFrom == static_cast<UINT_PTR>(kReachSpin) ? kReachLimits : kAngleLimits;
      double v = 0;
      if (ReadNumber(dialog, limits.edit, &v)) {
        v = std::fmin(limits.high, std::fmax(limits.low, v + nm->iDelta));
        SetDlgItemTextA(dialog, limits.edit, Number(v).c_str());
      }
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kManual: EnableInputs(dialog); return TRUE;
        case IDOK: {
          // The values are used, and so checked, only with manual input:
          // without it their edits are disabled, and a refusal would leave
          // the person in a field they cannot change.
          const int manual = IsDlgButtonChecked(dialog, kManual) == BST_CHECKED ? 1 : 0;
          if (manual) {
            double angle = 0, reach = 0;
            if (!Check(dialog, kReachLimits, &reach) || !Check(dialog, kAngleLimits, &angle)) return TRUE;
            values->reach = reach;
            values->angle = angle;
          }
          values->manual = manual;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

}  // namespace

INT_PTR RunLoadParamDialog(HWND owner, LoadValues& values) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kLoadDialog), LoadTemplate());
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(res::kLoadDialog), owner, LoadProc, reinterpret_cast<LPARAM>(&values));
}

}  // namespace hexmire
