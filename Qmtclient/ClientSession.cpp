// Construction of the session, its properties, the state kept for calls
// beside an open window, and the refusals of calls that would remove or
// replace the window's instance.
#include "Qmtclient/ClientSession.h"

#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/Resource.h"
#include "platform/log/checked_format.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"

namespace qmt {

ClientSession::ClientSession() {
  // The temporary folder "...\QMT\" (made when missing) holds the log.
  m_TempFolder = CDebug::LogFilePath("");
  m_pDebug = std::make_unique<CDebugDialog>(m_TempFolder + ClientString(IDS_LOG_FILE));
  ReadComputerName();
  m_ServerAddress = m_ComputerName;
}

ClientSession::~ClientSession() {
  m_pDebug.reset();
  m_pModuleMap.reset();
}

void ClientSession::ReadComputerName() {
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

// --- Properties -------------------------------------------------------------

HRESULT ClientSession::get_ServerAddress(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_ServerAddress.CopyOut();
  return S_OK;
}

HRESULT ClientSession::put_ServerAddress(BSTR value) {
  m_ServerAddress = tqv::com::Bstr::Copy(value);
  // Both are held in lower case from now on.
  if (m_ServerAddress.Get()) m_ServerAddress = tqv::com::Bstr(LowerWide(m_ServerAddress.View()));
  if (m_ComputerName.Get()) m_ComputerName = tqv::com::Bstr(LowerWide(m_ComputerName.View()));
  if (ServerIsThisMachine()) return S_OK;
  // Module servers run on this machine only: there are no remote machines
  // here, so distributed use takes the refusal of a system that lacks it.
  std::string message = "Distributed QMT is only allowed at WinNT 4.0 or greater.";
  m_ServerAddress = m_ComputerName;
  message += "\nQMT will run on local machine.";
  m_pDebug->Log("FAILED -->\n Method:\tputServerAddress\n Message:\t%s.", message);
  ShowError(message, GUID_NULL, kDistributedRefused);
  return S_OK;
}

HRESULT ClientSession::get_NavigationEnvironment(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_NavigationEnvironment.CopyOut();
  return S_OK;
}

HRESULT ClientSession::put_NavigationEnvironment(BSTR value) {
  m_NavigationEnvironment = tqv::com::Bstr::Copy(value);
  return S_OK;
}

HRESULT ClientSession::get_OPCPath(BSTR* value) {
  if (!value) return E_POINTER;
  *value = m_OPCPath.CopyOut();
  return S_OK;
}

HRESULT ClientSession::put_OPCPath(BSTR value) {
  m_OPCPath = tqv::com::Bstr::Copy(value);
  return S_OK;
}

HRESULT ClientSession::get_CommSetup(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_lCommSetup;
  return S_OK;
}

HRESULT ClientSession::put_CommSetup(LONG value) {
  m_lCommSetup = value;
  return S_OK;
}

// --- Calls beside the open window ---------------------------------------------

ClientSession::StateKeeper::StateKeeper(ClientSession& session) : m_session(session) {
  if (!session.IsWindowOpen()) return;
  m_kept = session.m_state;
  ++session.m_besideWindow;
}

ClientSession::StateKeeper::~StateKeeper() {
  if (!m_kept) return;
  // The operation's module objects end here (nothing else holds them).
  m_session.m_state = std::move(*m_kept);
  --m_session.m_besideWindow;
}

HRESULT ClientSession::RefuseWhileWindowOpen(const char* method, BSTR instanceId) {
  if (!IsWindowOpen()) return S_OK;
  std::string message;
  if (!instanceId) {
    message = "The parameter window of this object is already open.";
  } else if (tqv::text::EqualsNoCase(tqv::com::BstrView(instanceId), std::u16string_view(m_window->WindowInstance()))) {
    message = tqv::log::FormatChecked("Instance %s is open in the parameter window.", Ansi(instanceId));
  } else {
    return S_OK;
  }
  m_pDebug->Log("%s:\tRefused: %s", std::string(method), message);
  return ShowError(message, GUID_NULL, kInstanceInUse);
}

}  // namespace qmt
