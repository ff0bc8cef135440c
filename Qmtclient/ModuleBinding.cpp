// The relay parameter module's server class (from the module registry) and
// the two module objects of every instance operation: a "remote" one on the
// machine named by the server address and a "local" one on this machine;
// opening the instance in both (also for the window, and again after its
// value file was rewritten); the instance folder.
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/qmtclient.h"
#include "common/Reg.h"
#include "platform/com/activation.h"

namespace qmt {

namespace {
// Registry key under which each instance has a subkey named by its identifier; GetInstanceDir
// reads that subkey's InstanceDir value.
constexpr char kInstancesKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances";
}  // namespace

// Looks the module name up in m_pModuleMap and converts the class id text found there. The module
// list is requested from the server address only while no map exists; later calls reuse the map.
// An unknown module is only logged and returns kModuleNotInstalled, while a bad class id text is
// also shown through ShowError.
HRESULT ClientSession::CLSIDFromModule(std::u16string& module, CLSID* clsid) {
  if (!m_pModuleMap) {
    tqv::com::Variant list;
    HRESULT hr = GetListOfModules(m_ServerAddress.Get(), &list);
    if (FAILED(hr)) return hr;
    m_pDebug->LogText("CLSIDFromModule:\tList of modules gotten");
  }
  // The name is replaced in place by UpperWide's result before the lookup, so the caller's string
  // changes as well.
  module = UpperWide(module);
  auto it = m_pModuleMap->find(module);
  if (it == m_pModuleMap->end()) {
    const std::string message =
        tqv::log::FormatChecked("Module %s is not installed on machine %s.", Ansi(module), m_ServerAddress.Ansi());
    LogFailure("Init", message);
    return kModuleNotInstalled;
  }
  // The map's value is the class id as text, for example "{...}" with braces, which
  // CLSIDFromString turns into the CLSID.
  HRESULT hr = CLSIDFromString(it->second.c_str(), clsid);
  if (FAILED(hr)) {
    const std::string message = tqv::log::FormatChecked("Failed to convert %s to CLSID.", Ansi(it->second));
    LogFailure("Init", message);
    return ShowError(message, IID_IQmtModules, hr);
  }
  return S_OK;
}

// Creates two objects of the module's class and stores their interfaces in m_state. The remote one
// comes from the server address with four interfaces, and the local one is a local server here
// with three. m_state's old pointers are replaced only after both creations succeed; on either
// failure the pointers received so far are released and m_state is left as it was.
HRESULT ClientSession::GetInterfacesFromServer(BSTR moduleName) {
  COSERVERINFO serverInfo;
  COSERVERINFO* server = nullptr;
  std::u16string machine;
  // Without a server address, server stays null and CoCreateInstanceEx activates on the default
  // machine; machine keeps the wide name alive for pwszName until the function ends.
  if (m_ServerAddress.Get()) {
    machine = m_ServerAddress.Wide();
    serverInfo.pwszName = machine.data();
    server = &serverInfo;
  }
  std::u16string module(tqv::com::BstrView(moduleName));
  CLSID clsid{};
  HRESULT hr = CLSIDFromModule(module, &clsid);
  if (FAILED(hr)) return hr;

  // The remote object: any server kind, on the server address.
  MULTI_QI remote[4];
  // The index order is fixed: entries 0 to 3 become config, run, data and debug in the adoption
  // below, and the local object asks for the first three only.
  const IID* remoteIids[4] = {&IID_IQmdConfig, &IID_IQmdRun, &IID_IDataObject, &IID_IQmdDebug};
  for (int i = 0; i < 4; ++i) remote[i].pIID = remoteIids[i];
  // CoCreateInstanceEx can succeed with some entries missing (CO_S_NOTALLINTERFACES); those
  // entries have a failing hr and no pointer, which the log below shows.
  hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, server, 4,
                          remote);
  // Releases each interface pointer that came back, so a failed creation does not keep references
  // to objects that will not be stored.
  auto releaseAll = [](MULTI_QI* qi, int n) {
    for (int i = 0; i < n; ++i)
      if (qi[i].pItf) qi[i].pItf->Release();
  };
  if (FAILED(hr)) {
    releaseAll(remote, 4);
    LogFailure("GetInterfacesFromServer", "Failed to create instance of server.");
    return ShowError("Failed to create instance of server.", IID_IQmtModules, hr);
  }
  // The local object: a local server on this machine.
  std::u16string local = m_ComputerName.Wide();
  // serverInfo is reused with this computer's name only when a server was named; otherwise server
  // is still null.
  if (server) serverInfo.pwszName = local.data();
  MULTI_QI localQi[3];
  for (int i = 0; i < 3; ++i) localQi[i].pIID = remoteIids[i];
  hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_LOCAL_SERVER, server, 3, localQi);
  if (FAILED(hr)) {
    releaseAll(remote, 4);
    releaseAll(localQi, 3);
    LogFailure("GetInterfacesFromServer", "Failed to create instance of server.");
    return ShowError("Failed to create instance of QMT-View data server.", IID_IQmtModules, hr);
  }
  m_pDebug->Log(
      "GetInterfacesFromServer:\t\n HR(IQmdConfig)  = %i\n HR(IQmdRun)     = %i\n HR(IDataObject) = %i\n HR(IQmdDebug)   = %i",
      static_cast<int>(remote[0].hr), static_cast<int>(remote[1].hr), static_cast<int>(remote[2].hr),
      static_cast<int>(remote[3].hr));

  // The new objects replace the old ones (which end when nothing else holds them).
  m_pDebug->LogText("GetInterfacesFromServer:\tReleasing old interfaces");
  // Each entry's reference is taken over without an extra AddRef; an entry that came back without
  // an interface leaves its member empty.
  m_state.remote.config = tqv::com::ComPtr<IQmdConfig>::Adopt(static_cast<IQmdConfig*>(remote[0].pItf));
  m_state.remote.run = tqv::com::ComPtr<IQmdRun>::Adopt(static_cast<IQmdRun*>(remote[1].pItf));
  m_state.remote.data = tqv::com::ComPtr<IDataObject>::Adopt(static_cast<IDataObject*>(remote[2].pItf));
  m_state.remoteDebug = tqv::com::ComPtr<IQmdDebug>::Adopt(static_cast<IQmdDebug*>(remote[3].pItf));
  m_state.local.config = tqv::com::ComPtr<IQmdConfig>::Adopt(static_cast<IQmdConfig*>(localQi[0].pItf));
  m_state.local.run = tqv::com::ComPtr<IQmdRun>::Adopt(static_cast<IQmdRun*>(localQi[1].pItf));
  m_state.local.data = tqv::com::ComPtr<IDataObject>::Adopt(static_cast<IDataObject*>(localQi[2].pItf));

  // The remote object's debug mode follows the client's developer log.
  const long mode = m_pDebug->IsLogOn() ? 1 : 0;
  // A missing debug interface counts as E_NOINTERFACE. This failure is only logged, and the
  // binding still succeeds.
  hr = m_state.remoteDebug ? m_state.remoteDebug->put_DebugMode(mode) : E_NOINTERFACE;
  if (FAILED(hr)) m_pDebug->Log("Failed to set debug mode in server to %i. HR=%i", static_cast<int>(mode), static_cast<int>(hr));

  LPOLESTR text = nullptr;
  // Only the connection log line needs the class id text, so failing to format it still returns
  // S_OK with the objects already stored.
  if (FAILED(StringFromCLSID(clsid, &text))) return S_OK;
  m_pDebug->Log("GetInterfacesFromServer:\tConnected to server %s on machine %s", Ansi(std::u16string_view(text)),
                m_ServerAddress.Ansi());
  CoTaskMemFree(text);
  return S_OK;
}

// Opens the instance in the local object first, then in the remote one, each with this computer's
// name, and then sets the language. It stops at the first failure, so a remote failure leaves the
// local object open. With close set, each object's Close runs first and its result is ignored.
HRESULT ClientSession::OpenInBoth(std::u16string_view instanceId, bool close) {
  tqv::com::Bstr id(instanceId);
  for (IQmdRun* run : {m_state.local.run.Get(), m_state.remote.run.Get()}) {
    if (!run) return ShowComponentError(IID_IQmdRun, nullptr, E_NOINTERFACE);
    if (close) run->Close();
    HRESULT hr = run->Open(id.Get(), m_ComputerName.Get());
    if (SUCCEEDED(hr)) hr = run->put_Language(m_Language.Get());
    if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, run, hr);
  }
  return S_OK;
}

HRESULT ClientSession::OpenModuleInstance(std::u16string_view instanceId) { return OpenInBoth(instanceId, false); }

HRESULT ClientSession::ReopenModuleInstance(std::u16string_view instanceId) { return OpenInBoth(instanceId, true); }

// Binds fresh objects for the module and makes sure the instance exists locally when the server is
// another machine. It then opens the instance in both objects. Only the remote object then gets
// the navigation environment and the OPC path.
HRESULT ClientSession::OpenWindowInstance(BSTR instanceId, BSTR module, BSTR externalPath) {
  HRESULT hr = GetInterfacesFromServer(module);
  if (FAILED(hr)) return hr;
  if (!ServerIsThisMachine()) {
    // The instance must exist on this machine too.
    LONG exists = 0;
    hr = m_state.local.config->CheckInstanceExistence(instanceId, &exists);
    if (FAILED(hr)) {
      m_pDebug->LogText("Open:\tFailed to query m_pLocalQmdConfig->CheckInstanceExistence");
      return hr;
    }
    // CreateInstance runs only when exists is 0, and its result stays in hr so a failure can be
    // returned.
    if (!exists &&
        FAILED(hr = m_state.local.config->CreateInstance(instanceId, externalPath, module, m_Language.Get()))) {
      m_pDebug->LogText("Open:\tFailed to create local instance");
      return hr;
    }
  }
  if (FAILED(hr = OpenModuleInstance(tqv::com::BstrView(instanceId)))) return hr;
  const ModuleObject& remote = m_state.remote;
  hr = remote.run->put_NavigationEnvironment(m_NavigationEnvironment.Get());
  if (SUCCEEDED(hr)) hr = remote.run->put_OPCPath(m_OPCPath.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  return S_OK;
}

// For example, an empty address, or an address equal to m_ComputerName, makes OpenWindowInstance
// skip the local existence check.
bool ClientSession::ServerIsThisMachine() const {
  // An empty address (a starter's empty server host) names this machine, as
  // it does for the system's activation.
  return m_ServerAddress.View().empty() || SameText(m_ServerAddress.Get(), m_ComputerName.Get());
}

// Returns 0 or a registry error code, and on success gives the instance folder through folder. The
// key is built first so every warning can name it. For an identifier "A1", the key is
// kInstancesKey followed by "\A1".
long ClientSession::GetInstanceDir(std::string* folder) {
  const std::string key = std::string(kInstancesKey) + "\\" + m_state.instance.GetInstanceID().Ansi();
  // The identifier names a key below Instances and nothing else.
  if (!IsSafeInstanceId(m_state.instance.InstanceID())) {
    m_pDebug->Log("\tGetInstanceDir:\tWARNING --> Failed to open %s, lRes=%i", key, static_cast<int>(ERROR_INVALID_NAME));
    // An identifier rejected by IsSafeInstanceId yields ERROR_INVALID_NAME (123) before any
    // registry access.
    return ERROR_INVALID_NAME;
  }
  CReg reg;
  LONG rc = reg.Open(key);
  if (rc != 0) {
    m_pDebug->Log("\tGetInstanceDir:\tWARNING --> Failed to open %s, lRes=%i", key, static_cast<int>(rc));
    return rc;
  }
  // The string value InstanceDir of the instance's key is read into *folder, and any nonzero
  // result is logged and returned.
  rc = reg.QueryString(*folder, "InstanceDir");
  if (rc != 0) {
    m_pDebug->Log("\tGetInstanceDir:\tWARNING --> Failed to read %s, lRes=%i", std::string("InstanceDir"),
                  static_cast<int>(rc));
    return rc;
  }
  return 0;
}

}  // namespace qmt
