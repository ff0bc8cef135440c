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

// What an operation would replace: the window's connections to the module,
// the root storage with the note of what it holds, the records and the
// latest read.
struct ClientSession::StateKeeper::Kept {
  tqv::com::ComPtr<IQmdDebug> debug;
  tqv::com::ComPtr<IDataObject> data;
  tqv::com::ComPtr<IQmdRun> run;
  tqv::com::ComPtr<IQmdConfig> config;
  tqv::com::ComPtr<IDataObject> localData;
  tqv::com::ComPtr<IQmdRun> localRun;
  tqv::com::ComPtr<IQmdConfig> localConfig;
  tqv::com::ComPtr<IStorage> root;
  DWORD rootType = 0;
  std::u16string rootElement;
  CInstanceInfo instance;
  CElementInfo element;
  std::u16string lastReadId;
  long lastReadAmount = 0;
};

ClientSession::StateKeeper::StateKeeper(ClientSession& session) : m_session(session) {
  if (!session.IsWindowOpen()) return;
  ClientSession& s = session;
  m_kept = std::make_unique<Kept>(Kept{s.m_pQmdDebug, s.m_pDataObject, s.m_pQmdRun, s.m_pQmdConfig,
                                       s.m_pLocalDataObject, s.m_pLocalQmdRun, s.m_pLocalQmdConfig,
                                       s.m_pRootStorage, s.m_RootType, s.m_RootElement, s.m_InstanceInfo,
                                       s.m_ElementInfo, s.m_LastReadId, s.m_LastReadAmount});
  ++s.m_besideWindow;
}

ClientSession::StateKeeper::~StateKeeper() {
  if (!m_kept) return;
  ClientSession& s = m_session;
  Kept& k = *m_kept;
  // The operation's module objects end here (nothing else holds them).
  s.m_pQmdDebug = std::move(k.debug);
  s.m_pDataObject = std::move(k.data);
  s.m_pQmdRun = std::move(k.run);
  s.m_pQmdConfig = std::move(k.config);
  s.m_pLocalDataObject = std::move(k.localData);
  s.m_pLocalQmdRun = std::move(k.localRun);
  s.m_pLocalQmdConfig = std::move(k.localConfig);
  s.m_pRootStorage = std::move(k.root);
  s.m_RootType = k.rootType;
  s.m_RootElement = std::move(k.rootElement);
  s.m_InstanceInfo = k.instance;
  s.m_ElementInfo = k.element;
  s.m_LastReadId = std::move(k.lastReadId);
  s.m_LastReadAmount = k.lastReadAmount;
  --s.m_besideWindow;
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
