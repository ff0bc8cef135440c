// Print: the kept storage on the printer or into the print file, as the
// stored settings say.
#include "inkwell/HeaderInfo.h"
#include "inkwell/InkwellBase.h"
#include "inkwell/PrintDialogs.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/PrintJob.h"
#include "inkwell/ServerText.h"
#include "platform/base/win_errors.h"
#include "platform/profile/profile.h"

namespace inkwell {
namespace {

// The PRINTDLG flags of the never shown dialog that finds the default
// printer: PD_NOSELECTION, PD_NOPAGENUMS, PD_USEDEVMODECOPIES.
constexpr DWORD kDefaultsFlags = 0x4000c;

}  // namespace

HRESULT CInkwellBase::Print() {
  if (HRESULT hr = RequireKeptStorage("Print"); FAILED(hr)) return hr;
  ConnectTextServer();
  std::string layoutPath;
  if (HRESULT hr = LoadPaths(m_strEnvironmentPath, layoutPath); FAILED(hr)) return hr;
  WriteEnvironmentFile(m_pKeptStorage.Get(), m_strEnvironmentPath);
  // The station of the client's window replaces the stream's; a missing
  // value leaves the stream's (an existing empty one still replaces it).
  bool found = false;
  const std::string station = ReadStationBayTerminal(&found);
  if (found) WritePrivateProfileStringA(kEnvSection, "STATION_BAY", station.c_str(), m_strEnvironmentPath.c_str());
  // The header values as this print wrote them, read before anything can
  // call out (and let another print write the file).
  EnvironmentValues environment = EnvironmentValues::Read(m_strEnvironmentPath);

  DWORD fileFlag = kNoFileRequest;
  std::string fileName;
  if (HRESULT hr = LoadPrintToFile(fileFlag, fileName); FAILED(hr)) return hr;
  if (HRESULT hr = ResetPrintToFile(); FAILED(hr)) return hr;
  bool firstUse = false;
  if (HRESULT hr = LoadPrintSettings(m_choices, firstUse); FAILED(hr)) return hr;
  const PrintOptions options{m_choices, m_pTextServer.Get(), std::move(environment)};

  if (fileFlag == kNoFileRequest) {
    CQmtPrintDialog dlg(false, kDefaultsFlags, GetActiveWindow());
    if (m_pTextServer) dlg.SetLanguageServer(m_pTextServer.Get());
    dlg.SetTextTables(&m_printDialogTexts, &m_headerDialogTexts);
    if (!dlg.GetDefaults()) {
      if (HRESULT hr = DeletePrintSettings(); FAILED(hr)) return hr;
      return ReportError(kNoPrinterError, ServerText(m_pTextServer.Get(), 1203), IID_IPrintObject);
    }
    if (firstUse) {
      PrinterNames printer{dlg.GetDriverName(), dlg.GetDeviceName(), dlg.GetPortName()};
      if (HRESULT hr = SavePrintSettings(nullptr, printer); FAILED(hr)) return hr;
      DEVMODEA mode;
      if (!dlg.GetDevMode(mode)) return ReportError(E_UNEXPECTED, "The default printer gave no device mode.", IID_IPrintObject);
      if (HRESULT hr = SaveDevMode(mode); FAILED(hr)) return hr;
    }
    return PrintOnPrinter(layoutPath, options);
  }

  HRESULT hr = PrintToFile(m_pKeptStorage.Get(), fileName, options, IID_IPrintObject);
  if (fileFlag == kFileFromSetupDialog) {
    // A computer without printer starts again with a first use, also after
    // a failed print.
    HRESULT deleted = DeletePrintSettings();
    if (SUCCEEDED(hr)) hr = deleted;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CInkwellBase::PrintOnPrinter(const std::string& layoutPath, const PrintOptions& options) {
  PrinterNames printer;
  if (HRESULT hr = LoadPrinterNames(printer); FAILED(hr)) return hr;
  DEVMODEA mode;
  if (HRESULT hr = LoadDevMode(mode); FAILED(hr)) return hr;
  // The store keeps no driver-private bytes: the device mode goes without.
  mode.dmDriverExtra = 0;
  HDC dc = CreateDCA(printer.driver.c_str(), printer.device.c_str(), printer.port.c_str(), &mode);
  if (!dc)
    return ReportError(SystemError(GetLastError()), "Failed to create the device context of printer " + printer.device + ".",
                       IID_IPrintObject);
  HRESULT hr = PrintOnPaper(m_pKeptStorage.Get(), dc, layoutPath, options);
  DeleteDC(dc);
  return hr;
}

}  // namespace inkwell
