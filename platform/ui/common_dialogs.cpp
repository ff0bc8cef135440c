// The common dialogs: answered by the automation's script, else on a
// display by the person (common_dialogs_person.h), else by the unattended
// policy (cancelled, logged).
#include "platform/ui/common_dialogs.h"

#include <cstring>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/ui/common_dialogs_person.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/model.h"

namespace {

using namespace tqv::ui::detail;

// Per thread; each entry point clears it at the start and CommDlgExtendedError reads it back.
thread_local DWORD t_error = 0;

// Needs room for the NUL as well: "abc" needs size 4. On failure the buffer is left as it was.
bool CopyOut(const std::string& s, char* buf, DWORD size) {
  if (!buf || size == 0 || s.size() + 1 > size) return false;
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return true;
}

// No scripted answer: true when nobody can answer (no display); the dialog
// is then recorded as unexpected and cancelled, logged.
bool NobodyAnswers(const std::string& kind, const std::string& caption, const std::string& text, DWORD flags,
                   const std::string& what) {
  // With a display a person can answer, so this returns false and the caller shows its own dialog.
  if (DisplayActive()) return false;
  RecordShown(kind, caption, text, flags, 0, false);
  LogAnswer(what + ": cancelled");
  return true;
}

// Takes the script's queued answer, else the person's, else cancels. It then adds the default
// extension, checks that an opened file exists, asks before a scripted save replaces a file, and
// writes the path and its offsets into ofn.
BOOL FileDialog(OPENFILENAMEA* ofn, bool save) {
  t_error = 0;
  if (!ofn || !ofn->lpstrFile) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  const char* kind = save ? "SaveFile" : "OpenFile";
  std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  Answer a;
  const bool scripted = NextAnswer(save ? AnswerKind::SaveFile : AnswerKind::OpenFile, title, &a);
  if (!scripted) {
    // The current contents of lpstrFile are recorded as the dialog's text.
    if (NobodyAnswers(kind, title, ofn->lpstrFile, ofn->Flags, std::string(kind) + " dialog \"" + title + "\""))
      return FALSE;
    // The person's dialog checked the name as the flags ask (folder, file,
    // replacing) before it closed.
    a.ok = AskFileName(ofn, save, title, &a.text);
    LogAnswer(std::string(kind) + " dialog \"" + title + "\": the person " + (a.ok ? "chose " + a.text : "cancelled"));
  }
  // A cancel is recorded with result 0 and the initial file name, and it sets no extended error.
  if (!a.ok) {
    RecordShown(kind, title, ofn->lpstrFile, ofn->Flags, 0, scripted);
    return FALSE;
  }
  std::string path = a.text;
  std::string name = tqv::fs::FileNameOf(path);
  // The default extension is added only when the file name has no dot at all: "report" with
  // lpstrDefExt "txt" becomes "report.txt", while "report.v2" stays as it is.
  if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt && name.find('.') == std::string::npos) {
    path += std::string(".") + ofn->lpstrDefExt;
    name = tqv::fs::FileNameOf(path);
  }
  // Only when opening: a missing file is recorded with result 0 and the call fails, with t_error
  // left at 0.
  if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !tqv::fs::Exists(path)) {
    // The dialog would not close on a file that is not there.
    RecordShown(kind, title, path + " (missing)", ofn->Flags, 0, false);
    return FALSE;
  }
  // Recorded as accepted before the replace question below.
  RecordShown(kind, title, path, ofn->Flags, IDOK, scripted);
  // Only a scripted save asks here, because the person's dialog already asked before it closed.
  if (scripted && save && (ofn->Flags & OFN_OVERWRITEPROMPT) && tqv::fs::Exists(path)) {
    std::string q = name + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(ofn->hwndOwner, q.c_str(), title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return FALSE;
  }
  // A buffer that is too small fails with FNERR_BUFFERTOOSMALL and leaves lpstrFile unchanged.
  if (!CopyOut(path, ofn->lpstrFile, ofn->nMaxFile)) {
    t_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  size_t sep = tqv::fs::LastSeparator(path);
  // For "C:\dir\a.txt", sep is 6, so nFileOffset is 7 and the dot at 8 gives nFileExtension 9. For
  // "C:\d.x\f", the dot is before the separator, so nFileExtension is the path's length.
  ofn->nFileOffset = static_cast<WORD>(sep == std::string::npos ? 0 : sep + 1);
  size_t dot = path.rfind('.');
  ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && (sep == std::string::npos || dot > sep)
                                              ? dot + 1
                                              : path.size());
  // The title is copied only when it fits; a title that does not fit does not fail the call.
  if (ofn->lpstrFileTitle) CopyOut(name, ofn->lpstrFileTitle, ofn->nMaxFileTitle);
  return TRUE;
}

// GHND gives zeroed moveable memory, and the caller owns the returned handle.
HGLOBAL MakeDevMode(const DEVMODEA& mode) {
  HGLOBAL h = GlobalAlloc(GHND, sizeof(DEVMODEA));
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), &mode, sizeof(DEVMODEA));
  GlobalUnlock(h);
  return h;
}

// The three strings follow the header, each with its NUL. With an 8-byte header, driver "drv",
// name "P" and no port, the offsets are 8, 12 and 14 and the block is 15 bytes.
HGLOBAL MakeDevNames(const tqv::print::PrinterEntry& p, bool isDefault) {
  std::string port = p.ports.empty() ? "" : p.ports.front();
  size_t size = sizeof(DEVNAMES) + p.driver.size() + 1 + p.name.size() + 1 + port.size() + 1;
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (!h) return nullptr;
  char* base = static_cast<char*>(GlobalLock(h));
  DEVNAMES dn;
  dn.wDriverOffset = sizeof(DEVNAMES);
  dn.wDeviceOffset = static_cast<WORD>(dn.wDriverOffset + p.driver.size() + 1);
  dn.wOutputOffset = static_cast<WORD>(dn.wDeviceOffset + p.name.size() + 1);
  dn.wDefault = isDefault ? DN_DEFAULTPRN : 0;
  std::memcpy(base, &dn, sizeof(dn));
  std::memcpy(base + dn.wDriverOffset, p.driver.c_str(), p.driver.size() + 1);
  std::memcpy(base + dn.wDeviceOffset, p.name.c_str(), p.name.size() + 1);
  std::memcpy(base + dn.wOutputOffset, port.c_str(), port.size() + 1);
  GlobalUnlock(h);
  return h;
}

// The read is bounded by the block's size, so a name with no NUL stops at the end. A null or
// too-small handle gives an empty name.
std::string DeviceFromDevNames(HGLOBAL h) {
  if (!h || GlobalSize(h) < sizeof(DEVNAMES)) return "";
  const char* base = static_cast<const char*>(GlobalLock(h));
  DEVNAMES dn;
  std::memcpy(&dn, base, sizeof(dn));
  std::string name;
  if (dn.wDeviceOffset < GlobalSize(h)) name.assign(base + dn.wDeviceOffset, strnlen(base + dn.wDeviceOffset, GlobalSize(h) - dn.wDeviceOffset));
  GlobalUnlock(h);
  return name;
}

// Compares without case and takes the first match.
bool FindPrinterEntry(const std::string& name, tqv::print::PrinterEntry* out) {
  for (auto& p : tqv::print::InstalledPrinters()) {
    if (tqv::text::EqualsNoCase(p.name, name)) {
      *out = p;
      return true;
    }
  }
  return false;
}

// The print dialog shown from a program's own template: the standard
// controls it holds (printer list 1139 with the printer's status, type,
// where and comment, copies 1154) are filled and read; the program's hook
// sees every message first.
constexpr int kPrinterCombo = 1139;
constexpr int kCopiesEdit = 1154;
// The print range radio buttons of the standard template: all, selection,
// pages. They show and set PD_SELECTION / PD_PAGENUMS.
constexpr int kRangeAll = 1056;
constexpr int kRangeSelection = 1057;
constexpr int kRangePages = 1058;
// Thread-local because TemplatePrintProc receives pd only with WM_INITDIALOG. PrintDlgA sets these
// before the dialog and clears the hook and pd after it.
thread_local LPOFNHOOKPROC t_hook = nullptr;
thread_local std::string t_printer;
thread_local PRINTDLGA* t_pd = nullptr;

// Does nothing when the template has no All button. Selection wins over page numbers when both
// flags are set.
void ShowPrintRange(HWND dlg, DWORD flags) {
  if (!GetDlgItem(dlg, kRangeAll)) return;
  const int chosen = (flags & PD_SELECTION) ? kRangeSelection : (flags & PD_PAGENUMS) ? kRangePages : kRangeAll;
  for (int id : {kRangeAll, kRangeSelection, kRangePages})
    if (GetDlgItem(dlg, id)) CheckDlgButton(dlg, id, id == chosen ? BST_CHECKED : BST_UNCHECKED);
  if (flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dlg, kRangeSelection), FALSE);
  if (flags & PD_NOPAGENUMS) EnableWindow(GetDlgItem(dlg, kRangePages), FALSE);
}

// Clears both range flags, then sets the one whose button is checked; with All checked neither
// flag is set.
void TakePrintRange(HWND dlg, PRINTDLGA* pd) {
  if (!pd || !GetDlgItem(dlg, kRangeAll)) return;
  pd->Flags &= ~(PD_SELECTION | PD_PAGENUMS);
  if (IsDlgButtonChecked(dlg, kRangeSelection) == BST_CHECKED) pd->Flags |= PD_SELECTION;
  if (IsDlgButtonChecked(dlg, kRangePages) == BST_CHECKED) pd->Flags |= PD_PAGENUMS;
}

INT_PTR TemplatePrintProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HWND combo = GetDlgItem(dlg, kPrinterCombo);
    if (combo) {
      for (const auto& p : tqv::print::InstalledPrinters()) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
      }
      // Selects the printer PrintDlgA chose; a start index of -1 searches the whole list.
      SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t_printer.c_str()));
      ShowPrinterDetails(dlg);
    }
    const auto* pd = reinterpret_cast<const PRINTDLGA*>(lParam);
    // Copies is shown as 1 when pd->nCopies is 0.
    if (GetDlgItem(dlg, kCopiesEdit)) SetDlgItemInt(dlg, kCopiesEdit, pd && pd->nCopies ? pd->nCopies : 1, FALSE);
    if (pd) ShowPrintRange(dlg, pd->Flags);
  }
  // The hook sees each message after this procedure's own initialisation. A nonzero return from
  // the hook skips everything below, including OK and Cancel.
  if (t_hook && t_hook(dlg, msg, wParam, lParam)) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wParam) == kPrinterCombo && HIWORD(wParam) == CBN_SELCHANGE) {
    ShowPrinterDetails(dlg);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) {
      char name[256] = "";
      GetDlgItemTextA(dlg, kPrinterCombo, name, sizeof(name));
      // An empty combo text keeps the printer chosen before.
      if (*name) t_printer = name;
      TakePrintRange(dlg, t_pd);
    }
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the dialog set the default focus.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

DWORD CommDlgExtendedError() { return t_error; }

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return FileDialog(ofn, true); }

// Uses the printer in hDevNames, else the default. If neither names an installed printer it tries
// the default, then the first installed one, and fails with PDERR_NODEFAULTPRN only when no
// printer is installed.
BOOL PrintDlgA(PRINTDLGA* pd) {
  t_error = 0;
  if (!pd) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  std::string def = tqv::print::DefaultPrinterName();
  tqv::print::PrinterEntry printer;
  std::string chosen = DeviceFromDevNames(pd->hDevNames);
  if (chosen.empty()) chosen = def;
  if (chosen.empty() || !FindPrinterEntry(chosen, &printer)) {
    if (tqv::print::InstalledPrinters().empty()) {
      t_error = PDERR_NODEFAULTPRN;
      return FALSE;
    }
    if (!FindPrinterEntry(def, &printer)) printer = tqv::print::InstalledPrinters().front();
  }
  DEVMODEA mode = tqv::print::DefaultDevMode(printer.name);
  // A caller's device mode replaces the default one when its block is large enough.
  if (pd->hDevMode && GlobalSize(pd->hDevMode) >= sizeof(DEVMODEA)) {
    std::memcpy(&mode, GlobalLock(pd->hDevMode), sizeof(DEVMODEA));
    GlobalUnlock(pd->hDevMode);
  }
  const char* kind = (pd->Flags & PD_PRINTSETUP) ? "PrintSetup" : "Print";
  const DialogTemplate* own = (pd->Flags & PD_ENABLEPRINTTEMPLATE) && pd->lpPrintTemplateName
                                  ? tqv::ui::FindDialogTemplate(pd->lpPrintTemplateName)
                                  : nullptr;
  // PD_RETURNDEFAULT skips both dialog paths and only hands back the chosen printer's handles.
  if (own && !(pd->Flags & PD_RETURNDEFAULT)) {
    // A dialog the script works through like any other.
    t_hook = (pd->Flags & PD_ENABLEPRINTHOOK) ? pd->lpfnPrintHook : nullptr;
    t_printer = printer.name;
    t_pd = pd;
    INT_PTR r = DialogBoxIndirectParamA(pd->hInstance, own, pd->hwndOwner, TemplatePrintProc,
                                        reinterpret_cast<LPARAM>(pd));
    t_hook = nullptr;
    t_pd = nullptr;
    if (r != IDOK) return FALSE;
    // The template path keeps only the printer; the device mode is reset to that printer's
    // default.
    if (!FindPrinterEntry(t_printer, &printer)) {
      t_error = PDERR_PRINTERNOTFOUND;
      return FALSE;
    }
    mode = tqv::print::DefaultDevMode(printer.name);
  } else if (!(pd->Flags & PD_RETURNDEFAULT)) {
    Answer a;
    const bool scripted = NextAnswer(AnswerKind::Print, "Print", &a);
    if (!scripted) {
      if (NobodyAnswers(kind, "", printer.name, pd->Flags, std::string(kind) + " dialog")) return FALSE;
      PrintChoice c;
      c.printer = printer.name;
      // Copies come from the device mode (at least 1) when PD_USEDEVMODECOPIES is set or nCopies
      // is 0, otherwise from nCopies. For example, nCopies 0 with dmCopies 0 gives 1.
      c.copies = (pd->Flags & PD_USEDEVMODECOPIES) || !pd->nCopies ? std::max<int>(1, mode.dmCopies) : pd->nCopies;
      c.landscape = mode.dmOrientation == DMORIENT_LANDSCAPE;
      c.range = pd->Flags & (PD_SELECTION | PD_PAGENUMS);
      c.fromPage = pd->nFromPage;
      c.toPage = pd->nToPage;
      a.ok = AskPrint(*pd, &c);
      LogAnswer(std::string(kind) + " dialog: the person " + (a.ok ? "chose " + c.printer : "cancelled"));
      a.text = c.printer;
      // The person's choice goes into the same Answer fields a script fills: text holds the
      // printer, value the copies, and button is 1 for landscape.
      a.value = static_cast<DWORD>(c.copies);
      a.button = c.landscape ? 1 : 0;
      // The range and pages are written back only for the Print dialog, not for print setup.
      if (a.ok && !(pd->Flags & PD_PRINTSETUP)) {
        pd->Flags = (pd->Flags & ~(PD_SELECTION | PD_PAGENUMS)) | c.range;
        if (c.range == PD_PAGENUMS) {
          pd->nFromPage = c.fromPage;
          pd->nToPage = c.toPage;
        }
      }
    }
    if (!a.ok) {
      RecordShown(kind, "", printer.name, pd->Flags, 0, scripted);
      return FALSE;
    }
    // An empty printer name keeps the printer picked above and the device mode taken so far.
    if (!a.text.empty()) {
      if (!FindPrinterEntry(a.text, &printer)) {
        RecordShown(kind, "", a.text + " (no such printer)", pd->Flags, 0, false);
        t_error = PDERR_PRINTERNOTFOUND;
        return FALSE;
      }
      mode = tqv::print::DefaultDevMode(printer.name);
    }
    // A copy count of 0 becomes 1.
    mode.dmCopies = static_cast<SHORT>(std::max<DWORD>(1, a.value));
    mode.dmOrientation = a.button ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmFields |= DM_COPIES | DM_ORIENTATION;
    RecordShown(kind, "", printer.name, pd->Flags, IDOK, scripted);
  }
  // The name is cut to at most CCHDEVICENAME - 1 characters.
  std::strncpy(mode.dmDeviceName, printer.name.c_str(), CCHDEVICENAME - 1);
  // The caller's old handles are freed and replaced by new ones.
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = MakeDevMode(mode);
  pd->hDevNames = MakeDevNames(printer, tqv::text::EqualsNoCase(printer.name, def));
  // With PD_USEDEVMODECOPIES the count stays in the device mode and nCopies reports 1.
  if (pd->Flags & PD_USEDEVMODECOPIES) {
    pd->nCopies = 1;
  } else {
    pd->nCopies = static_cast<WORD>(mode.dmCopies);
  }
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    // PD_RETURNIC also gets a full device context from CreateDCA here.
    pd->hDC = CreateDCA(printer.driver.c_str(), printer.name.c_str(), nullptr, &mode);
    if (!pd->hDC) {
      t_error = PDERR_PRINTERNOTFOUND;
      return FALSE;
    }
  }
  return TRUE;
}

BOOL PageSetupDlgA(PAGESETUPDLGA* psd) {
  t_error = 0;
  if (!psd) return FALSE;
  std::string name = tqv::print::DefaultPrinterName();
  const bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
  // 1000 thousandths of an inch, or 2500 hundredths of a millimetre, is used on every side when
  // the caller gives no PSD_MARGINS.
  const LONG defaultMargin = inches ? 1000 : 2500;
  const RECT shownMargins = (psd->Flags & PSD_MARGINS)
                                ? psd->rtMargin
                                : RECT{defaultMargin, defaultMargin, defaultMargin, defaultMargin};
  bool person = false;
  PageSetupChoice c;
  if (!(psd->Flags & PSD_RETURNDEFAULT)) {
    Answer a;
    const bool scripted = NextAnswer(AnswerKind::PageSetup, "Page Setup", &a);
    if (!scripted) {
      if (NobodyAnswers("PageSetup", "", "", psd->Flags, "page set-up dialog")) return FALSE;
      std::string current = DeviceFromDevNames(psd->hDevNames);
      c.printer = current.empty() ? name : current;
      if (psd->hDevMode && GlobalSize(psd->hDevMode) >= sizeof(DEVMODEA)) {
        DEVMODEA held;
        std::memcpy(&held, GlobalLock(psd->hDevMode), sizeof(DEVMODEA));
        GlobalUnlock(psd->hDevMode);
        c.landscape = held.dmOrientation == DMORIENT_LANDSCAPE;
      }
      c.margins = shownMargins;
      a.ok = person = AskPageSetup(*psd, &c);
      LogAnswer(std::string("page set-up dialog: the person ") + (a.ok ? "chose " + c.printer : "cancelled"));
    }
    RecordShown("PageSetup", "", "", psd->Flags, a.ok ? IDOK : IDCANCEL, scripted);
    if (!a.ok) return FALSE;
  }
  // Only the person's choice changes the printer; a scripted answer keeps the default printer.
  if (person) name = c.printer;
  if (name.empty()) {
    t_error = PDERR_NODEFAULTPRN;
    return FALSE;
  }
  DEVMODEA mode = tqv::print::DefaultDevMode(name);
  if (person) {
    mode.dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmFields |= DM_ORIENTATION;
  }
  tqv::gdi::DeviceInfo d = tqv::print::DeviceFor(mode);
  // A width of 2550 pixels at 300 dpi gives 8500 thousandths of an inch, or 21590 hundredths of a
  // millimetre.
  auto conv = [&](int px, int dpi) {
    return inches ? static_cast<LONG>(px * 1000LL / dpi) : static_cast<LONG>(px * 2540LL / dpi);
  };
  psd->ptPaperSize = POINT{conv(d.physicalWidth, d.dpiX), conv(d.physicalHeight, d.dpiY)};
  psd->rtMargin = person ? c.margins : shownMargins;
  // Without PSD_MINMARGINS the minimum margins are zeroed.
  if (!(psd->Flags & PSD_MINMARGINS)) psd->rtMinMargin = RECT{};
  tqv::print::PrinterEntry p;
  if (person) {
    // The person's printer and orientation: the device mode is written
    // into the caller's block; new names are handed back and the caller's
    // old ones left to the caller, which compares the handles.
    if (psd->hDevMode && GlobalSize(psd->hDevMode) >= sizeof(DEVMODEA)) {
      std::memcpy(GlobalLock(psd->hDevMode), &mode, sizeof(DEVMODEA));
      GlobalUnlock(psd->hDevMode);
    } else {
      psd->hDevMode = MakeDevMode(mode);
    }
    if (!tqv::text::EqualsNoCase(DeviceFromDevNames(psd->hDevNames), name) && FindPrinterEntry(name, &p))
      psd->hDevNames = MakeDevNames(p, tqv::text::EqualsNoCase(name, tqv::print::DefaultPrinterName()));
    return TRUE;
  }
  // Without the person, handles are made only where the caller has none, and existing ones are
  // left as they are.
  if (!psd->hDevMode) psd->hDevMode = MakeDevMode(mode);
  if (!psd->hDevNames && FindPrinterEntry(name, &p)) psd->hDevNames = MakeDevNames(p, true);
  return TRUE;
}

// A scripted answer's value is taken as the colour; its top byte is masked off below.
BOOL ChooseColorA(CHOOSECOLORA* cc) {
  t_error = 0;
  if (!cc) return FALSE;
  Answer a;
  const bool scripted = NextAnswer(AnswerKind::Color, "", &a);
  if (!scripted) {
    if (NobodyAnswers("Color", "", "", cc->Flags, "colour dialog")) return FALSE;
    COLORREF chosen = 0;
    a.ok = AskColor(cc, &chosen);
    a.value = chosen;
    // The chosen colour is logged as the decimal value of the COLORREF.
    LogAnswer(std::string("colour dialog: the person ") + (a.ok ? "chose " + std::to_string(chosen) : "cancelled"));
  }
  RecordShown("Color", "", "", cc->Flags, a.ok ? IDOK : IDCANCEL, scripted);
  if (!a.ok) return FALSE;
  cc->rgbResult = a.value & 0xFFFFFF;
  return TRUE;
}
