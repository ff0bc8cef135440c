// CQmtPrintDialog: the system's print dialog with this library's template
// 1538 and a hook that adds the setting groups, the kinds of value, printing
// into a file and the header and footer dialog.
#include <cstring>

#include "inkwell/DialogItems.h"
#include "inkwell/DialogTemplates.h"
#include "inkwell/PrintDialogs.h"
#include "platform/memory/hglobal.h"
#include "platform/ui/controls.h"

namespace inkwell {
namespace {

// Ids of the template's print-to-file check box, file name field and browse button (the first
// three) and of the properties button, printer list and copies field, which ShowFileChoice and
// OnInitDialog enable, disable or hide.
constexpr int kPrintToFile = 219, kFileName = 220, kBrowse = 221;
constexpr int kProperties = 1025, kPrinterList = 1139, kCopies = 1154;
const CPrintDialogBase::Controls kControls = {{201, 205, 207, 208}, kPrintToFile, kFileName, kBrowse, 222, 245, 249};

}  // namespace

CQmtPrintDialog::CQmtPrintDialog(bool, DWORD flags, HWND parent) : CPrintDialogBase(kControls) {
  m_pd.Flags = flags;
  m_pd.hwndOwner = parent;
}

CQmtPrintDialog::~CQmtPrintDialog() { FreeHandles(); }

// Nulls both handles after freeing them, so a later call or the destructor never frees the same
// block twice.
void CQmtPrintDialog::FreeHandles() {
  if (m_pd.hDevMode) GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) GlobalFree(m_pd.hDevNames);
  m_pd.hDevMode = nullptr;
  m_pd.hDevNames = nullptr;
}

// Works on a copy, so the template and hook fields never stay in m_pd. lCustData carries this
// object to HookProc's WM_INITDIALOG. The handles are taken back even on cancel, so m_pd holds
// whatever the dialog left.
INT_PTR CQmtPrintDialog::DoModal() {
  RegisterPrintTemplate();
  PRINTDLGA pd = m_pd;
  pd.Flags = m_pd.Flags | PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK;
  pd.lpPrintTemplateName = kPrintTemplateName;
  pd.lpfnPrintHook = &CQmtPrintDialog::HookProc;
  pd.lCustData = reinterpret_cast<LPARAM>(this);
  const BOOL ok = PrintDlgA(&pd);
  m_dialog = nullptr;
  m_pd.hDevMode = pd.hDevMode;
  m_pd.hDevNames = pd.hDevNames;
  if (!ok) return IDCANCEL;
  // Only the selection and page-number choices come back; every other flag stays as the caller set
  // it. For example, with caller flags 0 and "Selection" picked, m_pd.Flags becomes PD_SELECTION.
  m_pd.Flags = (m_pd.Flags & ~(PD_SELECTION | PD_PAGENUMS)) | (pd.Flags & (PD_SELECTION | PD_PAGENUMS));
  return IDOK;
}

// PD_RETURNDEFAULT with both handles null makes PrintDlgA fill in the default printer's handles
// without showing anything. The old handles are freed only on success, so a failure keeps them.
bool CQmtPrintDialog::GetDefaults() {
  PRINTDLGA pd = m_pd;
  pd.Flags = m_pd.Flags | PD_RETURNDEFAULT;
  pd.hDevMode = nullptr;
  pd.hDevNames = nullptr;
  if (!PrintDlgA(&pd)) return false;
  FreeHandles();
  m_pd.hDevMode = pd.hDevMode;
  m_pd.hDevNames = pd.hDevNames;
  return true;
}

bool CQmtPrintDialog::GetDevMode(DEVMODEA& mode) const {
  // Copies only the fixed DEVMODEA part. It fails when there is no handle or the block is smaller
  // than that.
  if (!m_pd.hDevMode || GlobalSize(m_pd.hDevMode) < sizeof(DEVMODEA)) return false;
  std::memcpy(static_cast<void*>(&mode), GlobalLock(m_pd.hDevMode), sizeof(DEVMODEA));
  GlobalUnlock(m_pd.hDevMode);
  return true;
}

std::string CQmtPrintDialog::DevName(int which) const {
  if (!m_pd.hDevNames || GlobalSize(m_pd.hDevNames) < sizeof(DEVNAMES)) return std::string();
  const size_t size = GlobalSize(m_pd.hDevNames);
  const char* base = static_cast<const char*>(GlobalLock(m_pd.hDevNames));
  DEVNAMES dn;
  std::memcpy(&dn, base, sizeof dn);
  // which 0 picks the driver, 1 the device, any other value the output port; each offset is taken
  // in bytes from the block's start.
  const WORD offset = which == 0 ? dn.wDriverOffset : which == 1 ? dn.wDeviceOffset : dn.wOutputOffset;
  std::string name;
  // An offset past the block gives an empty name, and strnlen stops at the block's end even when
  // no terminator is found.
  if (offset < size) name.assign(base + offset, strnlen(base + offset, size - offset));
  GlobalUnlock(m_pd.hDevNames);
  return name;
}

std::string CQmtPrintDialog::GetDriverName() const { return DevName(0); }
std::string CQmtPrintDialog::GetDeviceName() const { return DevName(1); }
std::string CQmtPrintDialog::GetPortName() const { return DevName(2); }

// Print to file: the file name instead of the printer and the copies.
void CQmtPrintDialog::ShowFileChoice(HWND dialog) {
  // Only the value 1 counts as printing to file.
  EnableItem(dialog, kFileName, m_printToFile == 1);
  EnableItem(dialog, kPrinterList, m_printToFile != 1);
  EnableItem(dialog, kCopies, m_printToFile != 1);
}

BOOL CQmtPrintDialog::OnInitDialog(HWND dialog) {
  m_dialog = dialog;
  ReadStation();
  // Reset on every opening, so a dialog shown again starts with printing to file off and no file
  // name.
  m_printToFile = 0;
  m_fileName.clear();
  if (m_printTexts) LocaliseDialog(dialog, m_textServer.Get(), 2364, *m_printTexts, 1);
  Exchange(dialog, false);
  EnableItem(dialog, kBrowse, false);
  EnableItem(dialog, kFileName, false);
  ShowWindow(GetDlgItem(dialog, kProperties), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kBrowse), SW_HIDE);
  return TRUE;
}

BOOL CQmtPrintDialog::OnCommand(HWND dialog, int id, int code) {
  // Commands the shared base handles stop here; the rest fall through to this dialog's own items.
  if (OnSharedCommand(dialog, id, code)) return TRUE;
  switch (id) {
    case kPrintToFile:
      if (code != BN_CLICKED) return FALSE;
      Exchange(dialog, true);
      ShowFileChoice(dialog);
      return TRUE;
    case IDOK:
      Exchange(dialog, true);
      // FALSE lets the print dialog's own OK handling run after Exchange has taken the items'
      // values.
      return FALSE;  // the print dialog takes the printer and ends
    default:
      return FALSE;
  }
}

// WM_INITDIALOG's lParam is the PRINTDLGA whose lCustData DoModal set to this object. It is kept
// in DWLP_USER, and messages before it find 0 and are ignored.
UINT_PTR CQmtPrintDialog::HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* pd = reinterpret_cast<const PRINTDLGA*>(lParam);
    auto* self = reinterpret_cast<CQmtPrintDialog*>(pd->lCustData);
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->OnInitDialog(dialog);
    return FALSE;  // the print dialog goes on with its own set-up
  }
  auto* self = reinterpret_cast<CQmtPrintDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == WM_COMMAND && self) return self->OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
  return FALSE;
}

}  // namespace inkwell
