// Construction and destruction of the main dialog object, and the text
// properties of the COM interfaces.
#include "Qmtclient/QmtDialog.h"

#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "inkwell/inkwell.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/qmtclient.h"
#include "common/Reg.h"
#include "platform/com/activation.h"
#include "platform/process/process.h"

namespace qmt {

namespace {
constexpr char kBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
}  // namespace

CQmtDialog::CQmtDialog() : m_MenuTable(MainMenuTextTable()) {
  // The temporary folder "...\QMT\" (made when missing) holds the log.
  m_TempFolder = CDebug::LogFilePath("");
  m_pDebug = std::make_unique<CDebugDialog>(m_TempFolder + ClientString(IDS_LOG_FILE));
  ReadComputerName();
  CreatePrintServer();
  // Reports its own failures; the object goes on without a text server.
  CreateLanguageInterface();
  m_ServerAddress = m_ComputerName;
  m_pCustomizeDlg = std::make_unique<CCustomizeDlg>();
}

CQmtDialog::~CQmtDialog() {
  m_pCustomizeDlg.reset();  // stores the customize flag
  if (m_pLanguage) m_pLanguage->CloseTextDatabase();
  m_pDebug.reset();
  m_pModuleMap.reset();
}

void CQmtDialog::ReadComputerName() {
  std::string name(260, '\0');
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetComputerNameA(name.data(), &size)) {
    name.assign(size + 1, '\0');
    size = static_cast<DWORD>(name.size());
    if (!GetComputerNameA(name.data(), &size)) {
      m_pDebug->Log("Failed to read computer name. GetLastError returns %u", static_cast<unsigned>(GetLastError()));
      return;  // the computer name stays empty (null)
    }
  }
  name.resize(size);
  m_ComputerName = tqv::com::Bstr::FromAnsi(name);
}

void CQmtDialog::CreatePrintServer() {
  HRESULT hr = CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject,
                                m_pPrintObject.PutVoid());
  if (SUCCEEDED(hr)) hr = m_pPrintObject->QueryInterface(IID_IDataObject, m_pPrintDataObject.PutVoid());
  if (FAILED(hr)) {
    m_pPrintObject = nullptr;
    m_pPrintDataObject = nullptr;
    LogFailure("CQmtDialog", "Could not get print server interface.");
    ShowError("Could not get print server interface.", IID_IQmtRun, hr);
  }
}

// --- Properties -------------------------------------------------------------

HRESULT CQmtDialog::get_Language(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_Language.CopyOut();
  return S_OK;
}

HRESULT CQmtDialog::put_Language(BSTR value) {
  tqv::com::Bstr code = tqv::com::Bstr::Copy(value);
  ApplyLanguage(code, "putLanguage");
  CReg reg;
  LONG rc = reg.Open(kBaseKey);
  if (rc == 0) rc = reg.SetString(code.Ansi(), "Language");
  if (rc != 0) {
    LogFailure("putLanguage", "Registry entries for this application is corrupt.");
    ShowError("Registry entries for this application is corrupt.", GUID_NULL, SystemCode(rc));
  }
  m_Language = std::move(code);
  return S_OK;
}

HRESULT CQmtDialog::get_ServerAddress(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_ServerAddress.CopyOut();
  return S_OK;
}

HRESULT CQmtDialog::put_ServerAddress(BSTR value) {
  m_ServerAddress = tqv::com::Bstr::Copy(value);
  // Both are held in lower case from now on.
  if (m_ServerAddress.Get()) m_ServerAddress = tqv::com::Bstr(LowerWide(m_ServerAddress.View()));
  if (m_ComputerName.Get()) m_ComputerName = tqv::com::Bstr(LowerWide(m_ComputerName.View()));
  if (SameText(m_ServerAddress.Get(), m_ComputerName.Get())) return S_OK;
  // Module servers run on this machine only: there are no remote machines
  // here, so distributed use takes the refusal of a system that lacks it.
  std::string message = "Distributed QMT is only allowed at WinNT 4.0 or greater.";
  m_ServerAddress = m_ComputerName;
  message += "\nQMT will run on local machine.";
  m_pDebug->Log("FAILED -->\n Method:\tputServerAddress\n Message:\t%s.", message);
  ShowError(message, GUID_NULL, kDistributedRefused);
  return S_OK;
}

HRESULT CQmtDialog::get_NavigationEnvironment(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_NavigationEnvironment.CopyOut();
  return S_OK;
}

HRESULT CQmtDialog::put_NavigationEnvironment(BSTR value) {
  m_NavigationEnvironment = tqv::com::Bstr::Copy(value);
  return S_OK;
}

HRESULT CQmtDialog::get_OPCPath(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_OPCPath.CopyOut();
  return S_OK;
}

HRESULT CQmtDialog::put_OPCPath(BSTR value) {
  m_OPCPath = tqv::com::Bstr::Copy(value);
  return S_OK;
}

HRESULT CQmtDialog::get_CommSetup(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_lCommSetup;
  return S_OK;
}

HRESULT CQmtDialog::put_CommSetup(LONG value) {
  m_lCommSetup = value;
  return S_OK;
}

}  // namespace qmt
