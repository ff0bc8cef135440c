// The operations behind IQmtModules, IQmtConfig and IQmtRun: each connects
// with the module named by the caller (fresh module objects), works without
// a window (Open, which runs it, is the window's: WindowOpen.cpp) and reports every failure in one
// message box before it returns the failure's code. Called while the window
// is open, each keeps the window's state (StateKeeper) and refuses
// only what would remove or replace the window's instance; what would
// remove or replace an instance that a window of another object or client
// process holds is refused as an Open of it is (HoldInstance).
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/InstanceWindowHold.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/qmtclient.h"
#include "common/Reg.h"
#include "platform/com/safearray.h"
#include "platform/log/checked_format.h"
#include "platform/session/sync.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace qmt {

namespace {
constexpr char kModulesKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules";

// S_OK when a call that removes or replaces the instance may go on: the
// instance is held against Opens until hold ends. When a parameter window
// (of any object or client process of the machine) has it, the call is
// refused as an Open is: logged, that window in front, QMT_E_INSTANCE_OPEN
// without a box of the client's (the caller says it, as the starters do).
HRESULT HoldInstance(ClientSession& session, const char* method, BSTR instanceId, CInstanceWindowHold& hold) {
  DWORD error = 0;
  switch (HoldForCall(hold, session.TempFolder(), tqv::com::BstrView(instanceId), &error)) {
    case CInstanceWindowHold::Result::kHeld: return S_OK;
    case CInstanceWindowHold::Result::kNotAnInstance: return S_OK;
    case CInstanceWindowHold::Result::kNoHold:
      session.Log().Log("%s:\tWARNING --> the instance could not be held (error %u); the call goes on without the check",
                        std::string(method), static_cast<unsigned>(error));
      return S_OK;
    case CInstanceWindowHold::Result::kOpenElsewhere: break;
  }
  LogRefusedAsOpen(session.Log(), method, instanceId);
  return kInstanceInUse;
}
}  // namespace

HRESULT ClientSession::PrepareInstance(BSTR instanceId, BSTR module) {
  HRESULT hr = CreateRootStorage();
  if (FAILED(hr) || FAILED(hr = GetInterfacesFromServer(module))) return hr;
  return OpenModuleInstance(tqv::com::BstrView(instanceId));
}

// --- Lists --------------------------------------------------------------------

HRESULT ClientSession::StoreList(const std::vector<std::u16string>& items, VARIANT* out, const char* method,
                              const char* itemWord) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  HRESULT hr = array ? S_OK : E_OUTOFMEMORY;
  std::u16string failedItem = items.empty() ? u"" : items.front();
  for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(items.size()); ++i) {
    tqv::com::Bstr item(items[static_cast<size_t>(i)]);
    hr = SafeArrayPutElement(array, &i, item.Get());
    if (FAILED(hr)) failedItem = items[static_cast<size_t>(i)];
  }
  if (FAILED(hr)) {
    if (array) SafeArrayDestroy(array);
    const std::string message = tqv::text::Format("Failed to store %s '%s' in safearray.", itemWord, Ansi(failedItem).c_str());
    m_pDebug->Log("FAILED -->\n Method:\t%s\n Message:\t%s.", method, message);
    return ShowError(message, IID_IQmtModules, hr);
  }
  VariantInit(out);
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

HRESULT ClientSession::GetListOfModules(BSTR serverAddress, VARIANT* modules) {
  if (!modules) return E_POINTER;
  VariantInit(modules);
  const bool given = serverAddress != nullptr;
  const bool local = given && tqv::text::EqualsNoCase(TrimWide(tqv::com::BstrView(serverAddress)),
                                                      TrimWide(m_ComputerName.View()));
  const std::string machineText = local ? std::string("local machine") : Ansi(serverAddress);
  const std::string machine = Ansi(serverAddress);
  m_pDebug->Log("GetListOfModules:\tReading modules on %s", machineText);

  // The local registry is opened for reading and writing, another machine's for reading.
  auto open = [&](CReg& reg, const std::string& path) {
    return local || !given ? reg.Open(path) : reg.OpenRemote(machine.c_str(), path);
  };
  CReg modulesKey;
  LONG rc = open(modulesKey, kModulesKey);
  if (rc != 0) {
    const std::string message = tqv::log::FormatChecked("Failed to open registry key %s on %s.", std::string(kModulesKey),
                                                        machineText);
    m_pDebug->Log("FAILED -->\n Method:\tGetListOfModules\n Message:\t%s.", message);
    return ShowError(message, IID_IQmtModules, SystemCode(rc));
  }
  m_pModuleMap = std::make_unique<ModuleMap>();
  for (DWORD index = 0;; ++index) {
    char name[260] = {};
    DWORD size = sizeof name;
    rc = modulesKey.EnumKey(index, name, &size);
    if (rc == ERROR_NO_MORE_ITEMS) {
      rc = 0;
      break;
    }
    if (rc != 0) break;
    CReg moduleKey;
    if ((rc = open(moduleKey, tqv::log::FormatChecked("%s\\%s", std::string(kModulesKey), name))) != 0) break;
    std::string clsid;
    if (moduleKey.QueryString(clsid, "ServerCLSID") != 0) {
      m_pDebug->Log("GetListOfModules:\tServer CLSID for %s = %s", name, std::string("<NULL>"));
      continue;
    }
    (*m_pModuleMap)[UpperWide(Wide(name))] = Wide(clsid);
    m_pDebug->Log("GetListOfModules:\tServer CLSID for %s = %s", name, clsid);
  }
  if (rc != 0) {
    const std::string message = tqv::log::FormatChecked(
        "Failed in enumerating and getting server CLSIDs from key %s on machine %s.", std::string(kModulesKey), machineText);
    m_pDebug->Log("FAILED -->\n Method:\tGetListOfModules\n Message:\t%s.", message);
    return ShowError(message, IID_IQmtModules, SystemCode(rc));
  }
  std::vector<std::u16string> names;
  for (const auto& entry : *m_pModuleMap) names.push_back(entry.first);
  return StoreList(names, modules, "GetListOfModules", "Module");
}

HRESULT ClientSession::GetListOfFBs(BSTR instanceId, BSTR module, VARIANT* functionBlocks) {
  if (!functionBlocks) return E_POINTER;
  VariantInit(functionBlocks);
  const StateKeeper kept(*this);
  HRESULT hr = GetInterfacesFromServer(module);
  if (FAILED(hr) || FAILED(hr = OpenModuleInstance(tqv::com::BstrView(instanceId)))) return hr;
  m_pDebug->LogText("GetListOfElements:\tQMT Server opened");
  // The module answers with the function blocks of the instance it has open.
  const tqv::com::Bstr recordId = m_state.instance.GetInstanceID();
  ReceivedMedium received;
  hr = GetModuleStorage(m_state.local.run.Get(), m_state.local.data.Get(), kSelFunctionBlocks, recordId.Get(),
                        kWholeInstance, &received.medium);
  if (FAILED(hr)) return hr;
  m_pDebug->LogText("GetListOfElements:\tFunctionBlocks gotten for module");
  return StoreList(SplitList(ReadStreamText(received.medium.pstg, u"Info")), functionBlocks, "GetListOfFBs",
                   "function block");
}

// --- Instances ----------------------------------------------------------------

HRESULT ClientSession::CreateInstance(BSTR instanceId, BSTR name, BSTR module) {
  // The module makes an existing instance anew.
  HRESULT hr = RefuseWhileWindowOpen("CreateInstance", instanceId);
  CInstanceWindowHold hold;
  if (SUCCEEDED(hr)) hr = HoldInstance(*this, "CreateInstance", instanceId, hold);
  if (FAILED(hr)) return hr;
  const StateKeeper kept(*this);
  hr = GetInterfacesFromServer(module);
  if (FAILED(hr)) return hr;
  // Both objects create it, also on one machine (the module re-creates an existing instance).
  for (IQmdConfig* config : {m_state.remote.config.Get(), m_state.local.config.Get()}) {
    hr = config->CreateInstance(instanceId, name, module, m_Language.Get());
    if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, config, hr);
  }
  return S_OK;
}

HRESULT ClientSession::DeleteInstance(BSTR instanceId, BSTR module) {
  HRESULT hr = RefuseWhileWindowOpen("DeleteInstance", instanceId);
  CInstanceWindowHold hold;
  if (SUCCEEDED(hr)) hr = HoldInstance(*this, "DeleteInstance", instanceId, hold);
  if (FAILED(hr)) return hr;
  const StateKeeper kept(*this);
  hr = GetInterfacesFromServer(module);
  if (FAILED(hr)) return hr;
  hr = m_state.remote.config->DeleteInstance(instanceId);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  if (ServerIsThisMachine()) return S_OK;
  hr = m_state.local.config->DeleteInstance(instanceId);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.local.config.Get(), hr);
  return S_OK;
}

HRESULT ClientSession::CheckInstanceExistence(BSTR instanceId, BSTR module, LONG* result) {
  if (!result) return E_POINTER;
  const StateKeeper kept(*this);
  HRESULT hr = GetInterfacesFromServer(module);
  if (FAILED(hr)) return hr;
  // The answer returned is the local module's.
  for (IQmdConfig* config : {m_state.remote.config.Get(), m_state.local.config.Get()}) {
    hr = config->CheckInstanceExistence(instanceId, result);
    if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, config, hr);
  }
  return S_OK;
}

HRESULT ClientSession::ElementHasParameters(BSTR instanceId, BSTR elementId, BSTR module, LONG* result) {
  if (!result) return E_POINTER;
  const StateKeeper kept(*this);
  HRESULT hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  ReceivedMedium received;
  hr = GetModuleStorage(m_state.local.run.Get(), m_state.local.data.Get(), kSelElementLocation, elementId, 0,
                        &received.medium);
  if (FAILED(hr)) return hr;
  // The element location: identifier, name path and identifier path.
  *result = static_cast<LONG>(SplitList(ReadStreamText(received.medium.pstg, u"Info")).size());
  return S_OK;
}

// --- Relay transfers ------------------------------------------------------------

HRESULT ClientSession::TransferWholeInstance(BSTR instanceId, BSTR module, bool read) {
  HRESULT hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  // The amount selects the whole instance (the module transfers the one it has open).
  const tqv::com::Bstr recordId = m_state.instance.GetInstanceID();
  hr = m_state.remote.run->SelectData(kSelParameters, recordId.Get(), kWholeInstance);
  if (SUCCEEDED(hr)) hr = read ? m_state.remote.run->ReadData(1) : m_state.remote.run->WriteData();
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, m_state.remote.run.Get(), hr);
  if (read) SetLastRead(m_state.instance.InstanceID(), kWholeInstance);
  return S_OK;
}

HRESULT ClientSession::ReadFromTerminal(BSTR instanceId, BSTR module, BSTR, LONG) {
  // The open window's latest read is no longer what the relay holds.
  if (m_window) m_window->LatestReadStale();
  const StateKeeper kept(*this);
  return TransferWholeInstance(instanceId, module, true);
}

HRESULT ClientSession::WriteToTerminal(BSTR instanceId, BSTR module, BSTR, LONG) {
  const StateKeeper kept(*this);
  return TransferWholeInstance(instanceId, module, false);
}

// --- Packed instances -------------------------------------------------------------

HRESULT ClientSession::Compress(BSTR instanceId, BSTR module, BSTR path, LONG compress) {
  // Decompressing replaces the instance's files.
  HRESULT hr = compress ? S_OK : RefuseWhileWindowOpen("Compress", instanceId);
  CInstanceWindowHold hold;
  if (SUCCEEDED(hr) && !compress) hr = HoldInstance(*this, "Compress", instanceId, hold);
  if (FAILED(hr)) return hr;
  const StateKeeper kept(*this);
  hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  // The packing names the instance it works on: the one just opened.
  m_state.instance.SetInstanceID(tqv::com::BstrView(instanceId));
  return compress ? CompressParameters(Ansi(path)) : DecompressParameters(Ansi(path));
}

HRESULT ClientSession::Cut(BSTR instanceId, BSTR module) {
  HRESULT hr = RefuseWhileWindowOpen("Cut", instanceId);
  CInstanceWindowHold hold;
  if (SUCCEEDED(hr)) hr = HoldInstance(*this, "Cut", instanceId, hold);
  if (FAILED(hr)) return hr;
  const StateKeeper kept(*this);
  hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  hr = m_state.remote.config->WriteInstance(instanceId);
  if (SUCCEEDED(hr)) hr = m_state.remote.config->DeleteInstance(instanceId);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  return S_OK;
}

HRESULT ClientSession::Copy(BSTR instanceId, BSTR module) {
  const StateKeeper kept(*this);
  HRESULT hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  hr = m_state.remote.config->WriteInstance(instanceId);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  Sleep(1000);
  return S_OK;
}

HRESULT ClientSession::Paste(BSTR instanceId, BSTR module) {
  // The module makes an existing instance anew before the import.
  HRESULT hr = RefuseWhileWindowOpen("Paste", instanceId);
  CInstanceWindowHold hold;
  if (SUCCEEDED(hr)) hr = HoldInstance(*this, "Paste", instanceId, hold);
  if (FAILED(hr)) return hr;
  const StateKeeper kept(*this);
  hr = CreateRootStorage();
  if (FAILED(hr) || FAILED(hr = GetInterfacesFromServer(module))) return hr;
  const tqv::com::Bstr name(u"NewTerminal");
  hr = m_state.remote.config->CreateInstance(instanceId, name.Get(), module, m_Language.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  if (FAILED(hr = OpenModuleInstance(tqv::com::BstrView(instanceId)))) return hr;
  hr = m_state.remote.config->ReadInstance(instanceId);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  return S_OK;
}

}  // namespace qmt
