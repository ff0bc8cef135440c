// The print, print set-up and page set-up dialogs a person answers on the
// display: the machine's printers (win.ini), with each one's status, type,
// where it prints and its comment, orientation, and copies and range
// (print) or margins (page set-up).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/print/print.h"
#include "platform/text/codepage.h"
#include "platform/ui/common_dialogs_person.h"

namespace tqv::ui::detail {
namespace {

// The ids the system's own dialogs give these controls.
constexpr int kPrinter = 1139;
constexpr int kRangeAll = 1056;
constexpr int kRangeSelection = 1057;
constexpr int kRangePages = 1058;
constexpr int kFromPage = 1152;
constexpr int kToPage = 1153;
constexpr int kCopies = 1154;
// Orientation: in the print dialog beside the range, in the page set-up
// dialog where the system has it.
constexpr int kPrintPortrait = 1065;
constexpr int kPrintLandscape = 1066;
constexpr int kSetupPortrait = 1056;
constexpr int kSetupLandscape = 1057;
constexpr int kMargin[4] = {1155, 1156, 1157, 1158};  // left, top, right, bottom

// Reads at most 511 characters of a control's text; a missing control or one with no text gives an
// empty string, which callers treat as "nothing chosen".
std::string ItemText(HWND dlg, int id) {
  char buf[512] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Lists every installed printer and selects `current` by a case-insensitive prefix search of the
// whole list (-1 starts at the top); when nothing matches, the first entry is selected. With no
// printers installed the selection stays empty, and TakePrint and TakePageSetup then refuse OK.
// The detail rows are filled from whatever ends up selected.
void FillPrinters(HWND dlg, const std::string& current) {
  HWND combo = GetDlgItem(dlg, kPrinter);
  for (const auto& p : tqv::print::InstalledPrinters())
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
  if (SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(current.c_str())) < 0)
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
  ShowPrinterDetails(dlg);
}

// Reports a bad entry, then puts the focus on the offending control and selects all of its text,
// so that typing replaces the bad value at once.
void Complain(HWND dlg, int id, const char* text, const char* caption) {
  MessageBoxA(dlg, text, caption, MB_OK | MB_ICONEXCLAMATION);
  HWND c = GetDlgItem(dlg, id);
  SetFocus(c);
  SendMessageA(c, EM_SETSEL, 0, -1);
}

// A whole number typed into a field, within [low, high].
bool NumberIn(HWND dlg, int id, long low, long high, long* out) {
  // strtol skips leading blanks and takes a sign; any character left over fails the test, so "12a"
  // and "" are both refused, while " 12" is read as 12.
  std::string t = ItemText(dlg, id);
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// Sets exactly one button of the id range [first, last], so each radio group needs consecutive
// ids. Ids with no control in the current dialog are skipped, which lets one call serve both
// dialog layouts.
void Radio(HWND dlg, int first, int last, int chosen) {
  for (int id = first; id <= last; ++id)
    if (GetDlgItem(dlg, id)) CheckDlgButton(dlg, id, id == chosen ? BST_CHECKED : BST_UNCHECKED);
}

// The printer group: the name and what the standard dialog tells of the
// printer (status, type, where, comment); the rest of a dialog starts at
// kBelowPrinter.
constexpr int kBelowPrinter = 90;

// The group box is kBelowPrinter - 10 = 80 units high and ends at 84. The four detail rows sit at
// y = 34, 46, 58 and 70, so the last one ends at 79, inside the box.
std::vector<DialogItem> PrinterItems(int width) {
  std::vector<DialogItem> items = {
      MakeDialogItem("Button", "Printer", -1, BS_GROUPBOX, 6, 4, width - 12, kBelowPrinter - 10),
      MakeDialogItem("Static", "&Name:", -1, SS_LEFT, 14, 18, 36, 9),
      MakeDialogItem("ComboBox", "", kPrinter, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 52, 16,
                     width - 66, 80),
  };
  const struct {
    const char* label;
    int id;
  } rows[] = {{"Status:", kPrinterStatus}, {"Type:", kPrinterType}, {"Where:", kPrinterWhere},
              {"Comment:", kPrinterComment}};
  int y = 34;
  for (const auto& r : rows) {
    items.push_back(MakeDialogItem("Static", r.label, -1, SS_LEFT, 14, y, 36, 9));
    items.push_back(MakeDialogItem("Static", "", r.id, SS_LEFT | SS_NOPREFIX, 52, y, width - 66, 9));
    y += 12;
  }
  return items;
}

// What the print and page set-up dialogs share: their state from
// WM_INITDIALOG, OK (once `take` accepts the choices), Cancel and the
// printer list; other commands go to `command` when there is one.
template <class State>
INT_PTR PrinterDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, void (*init)(HWND, const State&),
                          bool (*take)(HWND, const State&), INT_PTR (*command)(HWND, WPARAM)) {
  // This is null until WM_INITDIALOG stores the state pointer; messages that arrive before it,
  // such as WM_SETFONT, get FALSE below. The state belongs to AskPrint or AskPageSetup and lives
  // on their stack for as long as the dialog is modal.
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    init(dlg, *reinterpret_cast<State*>(lParam));
    // TRUE lets the system give the focus to the first tab stop.
    return TRUE;
  }
  if (!s || msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      // A refused OK leaves the dialog open; take has already explained why and moved the focus to
      // the field at fault.
      if (take(dlg, *s)) EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case kPrinter:
      if (HIWORD(wParam) == CBN_SELCHANGE) ShowPrinterDetails(dlg);
      return TRUE;
    default: return command ? command(dlg, wParam) : FALSE;
  }
}

// ---- Print and print set-up ----

struct PrintState {
  // The caller's request, which supplies the flags and page limits; `choice` holds the starting
  // values and, after OK, what the person chose.
  const PRINTDLGA* pd = nullptr;
  PrintChoice* choice = nullptr;
};

bool Setup(const PRINTDLGA& pd) { return (pd.Flags & PD_PRINTSETUP) != 0; }

void InitPrint(HWND dlg, const PrintState& s) {
  const PrintChoice& c = *s.choice;
  FillPrinters(dlg, c.printer);
  Radio(dlg, kPrintPortrait, kPrintLandscape, c.landscape ? kPrintLandscape : kPrintPortrait);
  // The set-up variant has no range or copies controls, so only the printer and orientation apply.
  if (Setup(*s.pd)) return;
  SetDlgItemInt(dlg, kCopies, static_cast<UINT>(c.copies), FALSE);
  Radio(dlg, kRangeAll, kRangePages,
        c.range == PD_SELECTION ? kRangeSelection : c.range == PD_PAGENUMS ? kRangePages : kRangeAll);
  // Selection stays offered unless the caller turns it off; page numbers, together with their two
  // fields, are offered unless PD_NOPAGENUMS is set.
  if (s.pd->Flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dlg, kRangeSelection), FALSE);
  const bool pages = !(s.pd->Flags & PD_NOPAGENUMS);
  for (int id : {kRangePages, kFromPage, kToPage}) EnableWindow(GetDlgItem(dlg, id), pages ? TRUE : FALSE);
  if (pages) {
    // A choice of 0 pages falls back to the caller's limits, floored at 1. For example, nMinPage 0
    // and nMaxPage 0 show "1" in both fields.
    SetDlgItemInt(dlg, kFromPage, c.fromPage ? c.fromPage : std::max<WORD>(1, s.pd->nMinPage), FALSE);
    SetDlgItemInt(dlg, kToPage, c.toPage ? c.toPage : std::max<WORD>(1, s.pd->nMaxPage), FALSE);
  }
}

// Every check runs before anything is written, so a refusal leaves *s.choice exactly as it was. In
// the set-up variant, copies, range and pages keep their earlier values.
bool TakePrint(HWND dlg, const PrintState& s) {
  PrintChoice& c = *s.choice;
  const char* caption = Setup(*s.pd) ? "Print Setup" : "Print";
  std::string printer = ItemText(dlg, kPrinter);
  if (printer.empty()) {
    Complain(dlg, kPrinter, "No printer is installed.", caption);
    return false;
  }
  if (!Setup(*s.pd)) {
    long copies = 0;
    if (!NumberIn(dlg, kCopies, 1, 9999, &copies)) {
      Complain(dlg, kCopies, "Enter a number of copies between 1 and 9999.", caption);
      return false;
    }
    DWORD range = IsDlgButtonChecked(dlg, kRangeSelection) == BST_CHECKED ? PD_SELECTION
                  : IsDlgButtonChecked(dlg, kRangePages) == BST_CHECKED  ? PD_PAGENUMS
                                                                          : PD_ALLPAGES;
    if (range == PD_PAGENUMS) {
      // A maximum of 0 means no upper bound, so the highest page a WORD can hold is used. "to"
      // must lie between "from" and high: with low 1 and high 65535, from 5 and to 3 are refused.
      long low = std::max<long>(1, s.pd->nMinPage), high = s.pd->nMaxPage ? s.pd->nMaxPage : 0xFFFF;
      long from = 0, to = 0;
      if (!NumberIn(dlg, kFromPage, low, high, &from) || !NumberIn(dlg, kToPage, from, high, &to)) {
        std::string t = "Enter page numbers between " + std::to_string(low) + " and " + std::to_string(high) + ".";
        // The focus goes to "from" whichever of the two fields failed.
        Complain(dlg, kFromPage, t.c_str(), caption);
        return false;
      }
      c.fromPage = static_cast<WORD>(from);
      c.toPage = static_cast<WORD>(to);
    }
    c.copies = static_cast<int>(copies);
    c.range = range;
  }
  c.printer = printer;
  c.landscape = IsDlgButtonChecked(dlg, kPrintLandscape) == BST_CHECKED;
  return true;
}

INT_PTR PrintCommand(HWND dlg, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case kFromPage:
    case kToPage:
      // Typing a page chooses the page range.
      if (HIWORD(wParam) == EN_CHANGE && GetFocus() == GetDlgItem(dlg, LOWORD(wParam)))
        Radio(dlg, kRangeAll, kRangePages, kRangePages);
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR PrintProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PrinterDialogProc<PrintState>(dlg, msg, wParam, lParam, InitPrint, TakePrint, PrintCommand);
}

// Layout in dialog units: the range and copies groups are 58 high and move the orientation group
// down by 64. Print then gets cy = 154 + 54 = 208, and set-up gets 90 + 54 = 144. In both, OK and
// Cancel sit 34 below the orientation group and end 6 units above the bottom edge.
DialogTemplate PrintTemplate(bool setup) {
  DialogTemplate t;
  t.caption = setup ? "Print Setup" : "Print";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 260;
  t.items = PrinterItems(t.cx);
  int y = kBelowPrinter;
  if (!setup) {
    std::vector<DialogItem> more = {
        MakeDialogItem("Button", "Print range", -1, BS_GROUPBOX, 6, y, 132, 58),
        MakeDialogItem("Button", "&All", kRangeAll, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 14, y + 12, 60, 10),
        MakeDialogItem("Button", "&Selection", kRangeSelection, BS_AUTORADIOBUTTON, 14, y + 26, 60, 10),
        MakeDialogItem("Button", "Pa&ges", kRangePages, BS_AUTORADIOBUTTON, 14, y + 40, 34, 10),
        MakeDialogItem("Static", "&from:", -1, SS_RIGHT, 44, y + 41, 20, 9),
        MakeDialogItem("Edit", "", kFromPage, WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, 66, y + 39, 24, 12),
        MakeDialogItem("Static", "&to:", -1, SS_RIGHT, 92, y + 41, 14, 9),
        MakeDialogItem("Edit", "", kToPage, WS_BORDER | WS_TABSTOP | ES_NUMBER, 108, y + 39, 24, 12),
        MakeDialogItem("Button", "Copies", -1, BS_GROUPBOX, 144, y, 110, 58),
        MakeDialogItem("Static", "Number of &copies:", -1, SS_LEFT, 150, y + 14, 72, 9),
        MakeDialogItem("Edit", "", kCopies, WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, 224, y + 12, 24, 12),
    };
    t.items.insert(t.items.end(), more.begin(), more.end());
    y += 64;
  }
  std::vector<DialogItem> orientation = {
      MakeDialogItem("Button", "Orientation", -1, BS_GROUPBOX, 6, y, 248, 26),
      MakeDialogItem("Button", "P&ortrait", kPrintPortrait, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 14, y + 12,
                     60, 10),
      MakeDialogItem("Button", "&Landscape", kPrintLandscape, BS_AUTORADIOBUTTON, 90, y + 12, 60, 10),
      MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 146, y + 34, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 204, y + 34, 50, 14),
  };
  t.items.insert(t.items.end(), orientation.begin(), orientation.end());
  t.cy = y + 54;
  return t;
}

// ---- Page set-up ----

struct PageSetupState {
  const PAGESETUPDLGA* psd = nullptr;
  PageSetupChoice* choice = nullptr;
  // Set from PSD_INTHOUSANDTHSOFINCHES; it picks both the units shown and the scale used to
  // convert typed margins.
  bool inches = false;
};

// Margins are kept in thousandths of an inch or hundredths of a
// millimetre and shown in inches or millimetres.
std::string ShowMargin(const PageSetupState& s, LONG v) {
  char buf[32];
  // For example, 1250 thousandths show as "1.25" and 2500 hundredths of a millimetre show as "25".
  // %g drops trailing zeros, so whole values have no decimal point.
  std::snprintf(buf, sizeof buf, s.inches ? "%.3g" : "%.4g", s.inches ? v / 1000.0 : v / 100.0);
  return buf;
}

bool ReadMargin(HWND dlg, int id, const PageSetupState& s, LONG* out) {
  std::string t = ItemText(dlg, id);
  // A decimal comma is accepted as a point.
  for (char& ch : t)
    if (ch == ',') ch = '.';
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  while (end && *end == ' ') ++end;
  // The limit is in displayed units. "1.25" in inches becomes 1250.5 and then 1250 after
  // truncation; the + 0.5 rounds to the nearest stored unit.
  if (t.empty() || (end && *end) || v < 0 || v > 10000) return false;
  *out = static_cast<LONG>(v * (s.inches ? 1000.0 : 100.0) + 0.5);
  return true;
}

void InitPageSetup(HWND dlg, const PageSetupState& s) {
  const PageSetupChoice& c = *s.choice;
  FillPrinters(dlg, c.printer);
  Radio(dlg, kSetupPortrait, kSetupLandscape, c.landscape ? kSetupLandscape : kSetupPortrait);
  // The order here must match kMargin: left, top, right, bottom.
  const LONG m[4] = {c.margins.left, c.margins.top, c.margins.right, c.margins.bottom};
  for (int i = 0; i < 4; ++i) SetDlgItemTextA(dlg, kMargin[i], ShowMargin(s, m[i]).c_str());
}

// The margins are checked first, in left, top, right, bottom order, and the first bad one takes
// the focus. Text that cannot be read and a margin under the minimum get the same message. The
// choice is written only after every check has passed.
bool TakePageSetup(HWND dlg, const PageSetupState& s) {
  PageSetupChoice& c = *s.choice;
  LONG m[4];
  const LONG minimum[4] = {s.psd->rtMinMargin.left, s.psd->rtMinMargin.top, s.psd->rtMinMargin.right,
                           s.psd->rtMinMargin.bottom};
  for (int i = 0; i < 4; ++i) {
    bool ok = ReadMargin(dlg, kMargin[i], s, &m[i]);
    // The minimum margins are in the same units as the parsed values, because both follow the
    // request's flags.
    if (ok && (s.psd->Flags & PSD_MINMARGINS)) ok = m[i] >= minimum[i];
    if (!ok) {
      Complain(dlg, kMargin[i], "The margins overlap or are off the paper.\nPlease enter a new margin measurement.",
               "Page Setup");
      return false;
    }
  }
  std::string printer = ItemText(dlg, kPrinter);
  if (printer.empty()) {
    Complain(dlg, kPrinter, "No printer is installed.", "Page Setup");
    return false;
  }
  c.printer = printer;
  c.landscape = IsDlgButtonChecked(dlg, kSetupLandscape) == BST_CHECKED;
  c.margins = RECT{m[0], m[1], m[2], m[3]};
  return true;
}

INT_PTR PageSetupProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The page set-up has no controls of its own that react while editing, so other commands return
  // FALSE.
  return PrinterDialogProc<PageSetupState>(dlg, msg, wParam, lParam, InitPageSetup, TakePageSetup, nullptr);
}

// cy = 90 + 114 = 204; OK and Cancel at 182 end at 196. The edits are declared left, right, top,
// bottom, so Tab moves across each row before going down.
DialogTemplate PageSetupTemplate(bool inches) {
  DialogTemplate t;
  t.caption = "Page Setup";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 260;
  const int y = kBelowPrinter;
  t.cy = y + 114;
  t.items = PrinterItems(t.cx);
  std::vector<DialogItem> more = {
      MakeDialogItem("Button", "Orientation", -1, BS_GROUPBOX, 6, y, 80, 52),
      MakeDialogItem("Button", "P&ortrait", kSetupPortrait, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 14, y + 14,
                     60, 10),
      MakeDialogItem("Button", "L&andscape", kSetupLandscape, BS_AUTORADIOBUTTON, 14, y + 30, 60, 10),
      MakeDialogItem("Button", inches ? "Margins (inches)" : "Margins (millimeters)", -1, BS_GROUPBOX, 92, y, 162,
                     52),
      MakeDialogItem("Static", "&Left:", -1, SS_LEFT, 100, y + 14, 26, 9),
      MakeDialogItem("Edit", "", kMargin[0], WS_BORDER | WS_TABSTOP | WS_GROUP, 128, y + 12, 36, 12),
      MakeDialogItem("Static", "&Right:", -1, SS_LEFT, 176, y + 14, 26, 9),
      MakeDialogItem("Edit", "", kMargin[2], WS_BORDER | WS_TABSTOP, 206, y + 12, 36, 12),
      MakeDialogItem("Static", "&Top:", -1, SS_LEFT, 100, y + 32, 26, 9),
      MakeDialogItem("Edit", "", kMargin[1], WS_BORDER | WS_TABSTOP, 128, y + 30, 36, 12),
      MakeDialogItem("Static", "&Bottom:", -1, SS_LEFT, 176, y + 32, 28, 9),
      MakeDialogItem("Edit", "", kMargin[3], WS_BORDER | WS_TABSTOP, 206, y + 30, 36, 12),
      MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 146, y + 92, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 204, y + 92, 50, 14),
  };
  t.items.insert(t.items.end(), more.begin(), more.end());
  return t;
}

}  // namespace

// Looks up the selected name case-insensitively among the installed printers. With no match, the
// status and comment are blank. Only the rows present in the dialog are filled. Called when the
// list is first filled and on each selection change.
void ShowPrinterDetails(HWND dlg) {
  const std::string name = ItemText(dlg, kPrinter);
  tqv::print::PrinterEntry printer;
  bool found = false;
  for (const auto& p : tqv::print::InstalledPrinters()) {
    if (!tqv::text::EqualsNoCase(p.name, name)) continue;
    printer = p;
    found = true;
    break;
  }
  // A printer of the machine takes jobs at once: it is ready.
  const std::string texts[4] = {found ? "Ready" : "", printer.driver,
                                printer.ports.empty() ? "" : printer.ports.front(),
                                found ? tqv::print::PrinterComment(printer) : ""};
  const int ids[4] = {kPrinterStatus, kPrinterType, kPrinterWhere, kPrinterComment};
  for (int i = 0; i < 4; ++i)
    if (GetDlgItem(dlg, ids[i])) SetDlgItemTextA(dlg, ids[i], texts[i].c_str());
}

bool AskPrint(const PRINTDLGA& pd, PrintChoice* choice) {
  PrintState s{&pd, choice};
  DialogTemplate t = PrintTemplate(Setup(pd));
  // The state lives on this frame for the whole modal loop. True comes only from OK, and only then
  // has TakePrint written to *choice.
  return DialogBoxIndirectParamA(nullptr, &t, pd.hwndOwner, PrintProc, reinterpret_cast<LPARAM>(&s)) == IDOK;
}

bool AskPageSetup(const PAGESETUPDLGA& psd, PageSetupChoice* choice) {
  // The units are fixed here for both the template's label and the margin conversions.
  PageSetupState s{&psd, choice, (psd.Flags & PSD_INTHOUSANDTHSOFINCHES) != 0};
  DialogTemplate t = PageSetupTemplate(s.inches);
  return DialogBoxIndirectParamA(nullptr, &t, psd.hwndOwner, PageSetupProc, reinterpret_cast<LPARAM>(&s)) == IDOK;
}

}  // namespace tqv::ui::detail
