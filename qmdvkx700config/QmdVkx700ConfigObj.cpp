#include "qmdvkx700config/QmdVkx700ConfigObj.h"

#include "common/Reg.h"
#include "outside/paramdb/param_database.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_client.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700config/FileErrorBox.h"

namespace qmd {

namespace {

// {0C56CA93-B798-11D3-AAB5-00609781BF98}
constexpr CLSID kClsidLanguageServer = {0x0C56CA93, 0xB798, 0x11D3, {0xAA, 0xB5, 0x00, 0x60, 0x97, 0x81, 0xBF, 0x98}};

std::string Ansi(BSTR text) { return tqv::text::WideToAnsi(tqv::com::BstrView(text)); }

// The result of a late-bound call: the method's own code when it failed.
HRESULT CallResult(const tqv::com::InvokeResult& r) { return r.hr == DISP_E_EXCEPTION ? r.scode : r.hr; }

}  // namespace

CQmdVkx700ConfigObj::CQmdVkx700ConfigObj() = default;

CQmdVkx700ConfigObj::~CQmdVkx700ConfigObj() = default;

HRESULT CQmdVkx700ConfigObj::FinalConstruct() {
  HRESULT hr = CoCreateInstance(kClsidLanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&m_languageServer));
  if (FAILED(hr)) {
    m_languageServer = nullptr;
    return Error(hr, "Could not get resource component interface.");
  }
  CReg base;
  LONG res = base.Open(kQmtBaseKey);
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "Failed to open QMT base key.");
  std::string language, databasePath;
  res = base.QueryString(language, "Language");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "Could not read current language from registry.");
  res = base.QueryString(databasePath, "ResourceDbPath");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "Could not get database path from registry.");
  tqv::com::Variant path = tqv::com::Variant::StrAnsi(databasePath);
  hr = CallResult(tqv::com::InvokeByName(m_languageServer, u"OpenTextDatabase", DISPATCH_METHOD, {path}));
  if (FAILED(hr)) return Error(hr, "Could not open database.");
  // A language the server does not offer leaves it usable: not checked.
  tqv::com::Variant code = tqv::com::Variant::StrAnsi(language);
  tqv::com::InvokeByName(m_languageServer, u"SetLanguage", DISPATCH_METHOD, {code});
  return S_OK;
}

void CQmdVkx700ConfigObj::FinalRelease() {
  if (m_languageServer) m_languageServer->Release();
  m_languageServer = nullptr;
  if (m_database) m_database->Release();
  m_database = nullptr;
  delete m_flagSet;
  m_flagSet = nullptr;
  m_switchGroups.clear();
  m_flagIds.clear();
}

HRESULT CQmdVkx700ConfigObj::Error(HRESULT hr, const std::string& text, bool namesInterface) {
  return tqv::com::RaiseErrorAnsi(hr, kProgId, text, namesInterface ? IID_IQmdConfig : GUID_NULL);
}

HRESULT CQmdVkx700ConfigObj::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IQmdConfig ? S_OK : S_FALSE;
}

HRESULT CQmdVkx700ConfigObj::TakeInstanceId(BSTR id, const char* method) {
  m_instanceId = Ansi(id);
  if (!IsValidInstanceId(m_instanceId))
    return Error(E_INVALIDARG, std::string(method) + ": Invalid instance id.", true);
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::TakeName(BSTR name, const char* method) {
  if (!IsValidInstanceName(tqv::com::BstrView(name)))
    return Error(E_INVALIDARG, std::string(method) + ": An instance name cannot hold a line break.", true);
  m_name = Ansi(name);
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CreateInstance(BSTR pwcsInstID, BSTR pwcsName, BSTR pwcsModule, BSTR pwcsLan) {
  m_ampereLevel = "5";
  HRESULT hr = TakeInstanceId(pwcsInstID, "CreateInstance");
  if (FAILED(hr)) return hr;
  hr = TakeName(pwcsName, "CreateInstance");
  if (FAILED(hr)) return hr;
  m_module = Ansi(pwcsModule);
  m_language = Ansi(pwcsLan);
  if (m_language.empty()) m_language = "en";
  if (IsRegistered()) {
    DeleteInstance(pwcsInstID);
    m_instanceId = Ansi(pwcsInstID);
    SetErrorInfo(0, nullptr);
  }
  hr = GetPaths();
  if (FAILED(hr)) return hr;
  hr = CreateInstanceDirectory();
  if (FAILED(hr)) return hr;
  return RegisterInstance();
}

HRESULT CQmdVkx700ConfigObj::DeleteInstance(BSTR pwcsInstID) {
  HRESULT hr = TakeInstanceId(pwcsInstID, "DeleteInstance");
  if (FAILED(hr)) return hr;
  if (!IsRegistered()) return Error(kNotRegistered, "DeleteInstance: Instance is not registered", true);
  hr = DeleteInstanceDirectory();
  if (FAILED(hr)) return hr;
  hr = UnregisterInstance();
  if (FAILED(hr)) return hr;
  hr = RemoveFromCommunicationManager();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQmdVkx700ConfigObj::CheckInstanceExistence(BSTR pwcsInstID, LONG* bRes) {
  if (!bRes) return E_POINTER;
  HRESULT hr = TakeInstanceId(pwcsInstID, "CheckInstanceExistence");
  if (FAILED(hr)) return hr;
  *bRes = 1;
  CReg key;
  LONG res = key.Open(InstanceKeyPath(m_instanceId));
  if (res == ERROR_FILE_NOT_FOUND) {
    *bRes = 0;
    return S_OK;
  }
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "CheckInstanceExistence: Failed to open registry key.", true);
  std::string folder;
  res = key.QueryString(folder, "InstanceDir");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "CheckInstanceExistence: Failed to query registry value.", true);
  const std::string dataFile = InstanceFilePath(folder, m_instanceId, ".dat");
  if (FILE* f = tqv::fs::OpenFile(dataFile, "rb")) {
    fclose(f);
  } else {
    DWORD err = GetLastError();
    if (!IsNotFound(err))
      return Error(SystemErrorCode(err), "CheckInstanceExistence: Can't open the data file.", true);
    // Only an instance whose folder is there but whose value file is gone is
    // removed; a folder that cannot be reached deletes nothing.
    if (tqv::fs::IsFolder(folder)) {
      std::string id = m_instanceId;
      tqv::com::Bstr idArg = tqv::com::Bstr::FromAnsi(id);
      DeleteInstance(idArg);
      m_instanceId = id;
      SetErrorInfo(0, nullptr);
    }
    *bRes = 0;
  }
  for (const char* extension : {".opt", ".plc"}) {
    FILE* f = tqv::fs::OpenFile(InstanceFilePath(folder, m_instanceId, extension), "rb");
    if (f) {
      fclose(f);
      continue;
    }
    DWORD err = GetLastError();
    if (err == ERROR_SUCCESS || IsNotFound(err)) return S_OK;
    return Error(SystemErrorCode(err), "CheckInstanceExistence: Can't open file.", true);
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::ChangeName(BSTR pwcsInstID, BSTR pwcsName) {
  HRESULT hr = TakeInstanceId(pwcsInstID, "ChangeName");
  if (FAILED(hr)) return hr;
  hr = TakeName(pwcsName, "ChangeName");
  if (FAILED(hr)) return hr;
  if (!IsRegistered()) return Error(kNotRegistered, "ChangeName: Instance is not registered", true);
  return ChangeRegister();
}

HRESULT CQmdVkx700ConfigObj::SetupCommunication(BSTR) { return E_NOTIMPL; }

HRESULT CQmdVkx700ConfigObj::put_CallerAddress(BSTR newVal) {
  m_callerAddress = newVal ? tqv::com::Bstr::Copy(newVal) : tqv::com::Bstr();
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::put_ReadWriteDir(BSTR newVal) {
  m_readWriteDir = newVal ? tqv::com::Bstr::Copy(newVal) : tqv::com::Bstr();
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::put_WriteFileFlag(LONG newVal) {
  m_writeFileFlag = newVal;
  return S_OK;
}

}  // namespace qmd
