// PreparePrinter: the print dialog and the user's choices stored for Print.
#include "inkwell/HeaderInfo.h"
#include "inkwell/InkwellBase.h"
#include "inkwell/PrintDialogs.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/ServerText.h"

namespace inkwell {
namespace {

// The PRINTDLG flags of the shown print dialog: PD_SELECTION,
// PD_NOPAGENUMS, PD_USEDEVMODECOPIES, PD_HIDEPRINTTOFILE.
constexpr DWORD kPrepareFlags = 0x140009;

void ChoiceBox(ILanguageServer* texts, long number) {
  MessageBoxA(nullptr, ServerText(texts, number).c_str(), nullptr, MB_OK | MB_ICONSTOP);
}

// After OK: a box for each missing choice; true when the dialog must be
// shown again. needFileName: a file name is needed even without the
// print-to-file check (the setup dialog can only print into a file).
bool ChoicesMissing(const CPrintDialogBase& dlg, ILanguageServer* texts, bool needFileName) {
  bool again = false;
  if (!dlg.m_terminalValues && !dlg.m_toolValues) {
    ChoiceBox(texts, 1205);
    again = true;
  }
  if ((needFileName || dlg.m_printToFile) && dlg.m_fileName.empty()) {
    ChoiceBox(texts, 1200);
    again = true;
  }
  return again;
}

PrintChoices ChoicesOf(const CPrintDialogBase& dlg) {
  PrintChoices c;
  for (int g = 0; g < 4; ++g) c.setGroups[g] = dlg.m_group[g];
  c.qmtValues = dlg.m_toolValues;
  c.terminalValues = dlg.m_terminalValues;
  return c;
}

}  // namespace

HRESULT CInkwellBase::PreparePrinter(LONG, LONG* selection, LONG* buttonId) {
  if (!selection || !buttonId) return E_POINTER;
  *selection = 0;
  *buttonId = 2;
  if (HRESULT hr = RequireKeptStorage("PreparePrinter"); FAILED(hr)) return hr;
  ConnectTextServer();
  std::string layoutPath;
  if (HRESULT hr = LoadPaths(m_strEnvironmentPath, layoutPath); FAILED(hr)) return hr;
  WriteEnvironmentFile(m_pKeptStorage.Get(), m_strEnvironmentPath);

  CQmtPrintDialog dlg(false, kPrepareFlags, GetActiveWindow());
  if (m_pTextServer) dlg.SetLanguageServer(m_pTextServer.Get());
  dlg.SetTextTables(&m_printDialogTexts, &m_headerDialogTexts);
  if (HRESULT hr = ResetPrintToFile(); FAILED(hr)) return hr;
  PrintChoices stored;
  bool firstUse = false;
  if (HRESULT hr = LoadPrintSettings(stored, firstUse); FAILED(hr)) return hr;
  for (int g = 0; g < 4; ++g) dlg.m_group[g] = stored.setGroups[g];
  dlg.m_toolValues = stored.qmtValues;
  dlg.m_terminalValues = stored.terminalValues;

  INT_PTR result = IDCANCEL;
  do {
    result = dlg.DoModal();
  } while (result == IDOK && ChoicesMissing(dlg, m_pTextServer.Get(), false));

  m_bHeaderChanged = dlg.m_headerChanged;
  if (result == IDOK) {
    *buttonId = 1;
    *selection = (dlg.Flags() & PD_SELECTION) ? 0 : 1;
    const PrintChoices choices = ChoicesOf(dlg);
    PrinterNames printer{dlg.GetDriverName(), dlg.GetDeviceName(), dlg.GetPortName()};
    if (HRESULT hr = SavePrintSettings(&choices, printer); FAILED(hr)) return hr;
    DEVMODEA mode;
    if (!dlg.GetDevMode(mode)) return ReportError(E_UNEXPECTED, "The print dialog gave no device mode.", IID_IPrintObject);
    if (HRESULT hr = SaveDevMode(mode); FAILED(hr)) return hr;
    if (dlg.m_printToFile) {
      if (HRESULT hr = SavePrintToFile(kFileFromPrintDialog, dlg.m_fileName); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  if (result == IDCANCEL && firstUse) {
    if (!dlg.GetDefaults()) return RunSetupDialog(selection, buttonId);
    // A first use again next time; a failure here is not reported.
    DeletePrintSettings();
  }
  return S_OK;
}

// A computer without printer: only printing into a file.
HRESULT CInkwellBase::RunSetupDialog(LONG* selection, LONG* buttonId) {
  CPrintSetupDlg setup(nullptr);
  if (m_pTextServer) setup.SetLanguageServer(m_pTextServer.Get());
  setup.SetTextTables(&m_printDialogTexts, &m_headerDialogTexts);
  INT_PTR result = IDCANCEL;
  do {
    result = setup.DoModal();
  } while (result == IDOK && ChoicesMissing(setup, m_pTextServer.Get(), true));
  if (result != IDOK) {
    m_bHeaderChanged = setup.m_headerChanged;
    *buttonId = 2;
    *selection = 0;
    DeletePrintSettings();  // a failure here is not reported
    return S_OK;
  }
  setup.m_headerChanged = 1;
  m_bHeaderChanged = 1;
  *buttonId = 1;
  *selection = setup.m_selection == 0 ? 0 : 1;
  if (HRESULT hr = SaveSetupDialogSettings(ChoicesOf(setup)); FAILED(hr)) return hr;
  return SavePrintToFile(kFileFromSetupDialog, setup.m_fileName);
}

}  // namespace inkwell
