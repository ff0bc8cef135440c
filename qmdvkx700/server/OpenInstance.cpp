// Opening and closing an instance, and the properties of the open instance.
#include <algorithm>

#include "common/Reg.h"
#include "outside/langserver/language_server.h"
#include "platform/com/activation.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"
#include "platform/text/letter_case.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"

namespace qmd {

HRESULT CQmdVkx700Obj::Open(BSTR pwcsInstID, BSTR pwcsCallerAddress) {
  if (m_bOpen) return ReportError("Server is already open.", IID_IQmdRun, kOpenState);
  m_callerAddress = tqv::com::Bstr(tqv::com::BstrView(pwcsCallerAddress));

  // The id names a registry key and the instance folder.
  const std::string id = tqv::com::Bstr::Copy(pwcsInstID).Ansi();
  if (!IsValidInstanceId(id)) return ReportError("Invalid instance id.", IID_IQmdRun, E_INVALIDARG);

  m_pInstanceData = std::make_unique<CInstanceData>(tqv::com::Bstr::FromAnsi(id).Get(), m_pLog.get());
  m_pOptions = std::make_unique<CVirtualFlags>(m_pDatabase.Get());
  m_pTerminalValues = std::make_unique<CValueFile>();
  m_pToolValues = std::make_unique<CValueFile>();
  m_pDataSelection = std::make_unique<CDataSelection>();

  HRESULT hr = CreateLanguageInterface();
  if (FAILED(hr)) {
    DestroyInstanceObjects();
    return hr;
  }

  m_optionFilePath = tqv::com::Bstr::Adopt(m_pInstanceData->getOptionFilePath());
  std::string virtualFlagFile = m_optionFilePath.Ansi();
  if (!virtualFlagFile.empty()) {
    virtualFlagFile.back() = '_';
    DeleteFileA(virtualFlagFile.c_str());
  }

  hr = Initialize();
  if (FAILED(hr)) {
    DestroyInstanceObjects();
    return hr;
  }
  m_bOpen = true;
  return S_OK;
}

void CQmdVkx700Obj::DestroyInstanceObjects() {
  m_pInstanceData.reset();
  m_pOptions.reset();
  m_pTerminalValues.reset();
  m_pToolValues.reset();
  m_pDataSelection.reset();
}

HRESULT CQmdVkx700Obj::CreateLanguageInterface() {
  m_pLanguageServer = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                m_pLanguageServer.PutVoid());
  if (FAILED(hr)) {
    LogFailure("CreateLanguageInterface", "Could not get resource component interface.");
    return ReportError("Could not get resource component interface.", IID_ILanguageServer, hr);
  }
  CReg base;
  LONG res = base.Open(kQmtBaseKey);
  if (res != 0) {
    LogFailure("getLanguageAndDatabase", "Failed to open QMT base key.");
    return ReportError("Failed to open QMT base key.", GUID_NULL, SystemErrorCode(res));
  }
  std::string path;
  res = base.QueryString(path, "ResourceDbPath");
  if (res != 0) {
    LogFailure("getLanguageDatabase", "Could not get database path from registry.");
    return ReportError("Could not get database path from registry.", GUID_NULL, SystemErrorCode(res));
  }
  hr = m_pLanguageServer->OpenTextDatabase(tqv::com::Bstr::FromAnsi(path));
  if (FAILED(hr)) {
    LogFailure("CreateLanguageInterface", "Could not open database.");
    return ReportError("Could not open database.", IID_ILanguageServer, hr);
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::Initialize() {
  tqv::com::Bstr dbPath = tqv::com::Bstr::Adopt(m_pInstanceData->getDatabasePath());
  tqv::com::Bstr language = tqv::com::Bstr::Adopt(m_pInstanceData->getLanguage());
  HRESULT hr = m_pDatabase->DbOpen(dbPath, language, tqv::com::Bstr(u""));
  if (FAILED(hr)) return hr;

  long res = m_pOptions->OpenOptions(m_optionFilePath);
  if (res < 0) {
    LogFailure("Initialize", "Failed to load instance options.");
    return ReportError("Failed to load instance options.", IID_IQmdRun, res);
  }
  m_pOptions->SetLanguageServer(m_pLanguageServer.Get());

  const long group = m_pInstanceData->getParameterSet();
  res = m_pTerminalValues->Load(m_pInstanceData->ValueFilePath(true));
  if (res < 0) {
    LogFailure("Initialize", "Failed to load terminal values.");
    return ReportError("Failed to load terminal values.", IID_IQmdRun, res);
  }
  m_pTerminalValues->SetLanguageServer(m_pLanguageServer.Get());
  m_pTerminalValues->SetParameterSet(group);
  m_pTerminalValues->SetCallerAddress(m_callerAddress);

  // The handshake codes of the terminal (setting group codes among them).
  RelayContext relay = MakeRelayContext();
  hr = m_pRelay->GetSettingGroupCodes(relay);
  if (FAILED(hr)) {
    LogFailure("Initialize", "Failed get setting group codes.");
    return ReportError("Failed to get setting group codes.", IID_IQmdRun, hr);
  }

  res = m_pToolValues->Load(m_pInstanceData->ValueFilePath(false));
  if (res < 0) {
    LogFailure("Initialize", "Failed to load QMT values.");
    return ReportError("Failed to load QMT values.", IID_IQmdRun, res);
  }
  m_pToolValues->SetLanguageServer(m_pLanguageServer.Get());
  m_pToolValues->SetParameterSet(group);
  m_pToolValues->SetCallerAddress(m_callerAddress);
  return S_OK;
}

HRESULT CQmdVkx700Obj::RequireCurrentInstance() {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (m_transferMode != 0) return S_OK;
  if (!m_pToolValues->ChangedOnDisk() && !m_pTerminalValues->ChangedOnDisk() && !m_pOptions->ChangedOnDisk())
    return S_OK;
  m_pLog->LogText("RequireCurrentInstance:\tThe instance files were saved by another; they are loaded again");
  return Initialize();
}

HRESULT CQmdVkx700Obj::Close() {
  if (!m_bOpen) return S_OK;
  DestroyInstanceObjects();
  if (m_pLanguageServer) m_pLanguageServer->CloseTextDatabase();
  m_pLanguageServer = nullptr;
  m_bOpen = false;
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_ParameterSet(LONG* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_pInstanceData->getParameterSet();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_ParameterSet(LONG newVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  m_pInstanceData->setParameterSet(newVal);
  m_pTerminalValues->SetParameterSet(newVal);
  m_pToolValues->SetParameterSet(newVal);
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_Language(BSTR* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_pInstanceData->getLanguage();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_Language(BSTR newVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  std::u16string language(tqv::com::BstrView(newVal));
  HRESULT hr = m_pLanguageServer->SetLanguage(tqv::com::Bstr(language));
  if (hr == 1012) {
    language = u"en";
  } else if (FAILED(hr)) {
    LogFailure("put_Language", "Failed to set current language to language component.");
    return ReportError("Failed to set current language to language component.", GUID_NULL, hr);
  }
  tqv::com::Variant current;
  hr = DbGetInfo(2, current);
  if (FAILED(hr)) return hr;
  if (current.vt != VT_BSTR)
    return ReportError("Query for current language returns wrong VARIANT type.", IID_IParamDatabase, kWrongAnswerForm);
  const std::u16string databaseLanguage(tqv::com::BstrView(current.bstrVal));
  m_pLog->Log("Current language is %s. New language is %s", tqv::text::WideToAnsi(databaseLanguage),
              tqv::text::WideToAnsi(language));
  language = tqv::text::LowerAscii(language);
  if (tqv::text::LowerAscii(databaseLanguage) != language) {
    tqv::com::Variant answer;
    hr = DbSetInfo(8, language, answer);
    if (FAILED(hr)) return hr;
    for (long kind : {14L, 15L, 16L}) {
      tqv::com::Variant info;
      hr = DbGetInfo(kind, info);
      if (FAILED(hr)) return hr;
    }
  }
  m_pInstanceData->setLanguage(tqv::com::Bstr(language));
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_AccessLevel(LONG* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_accessLevel;
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_AccessLevel(LONG newVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  m_accessLevel = newVal;
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_InstanceName(BSTR* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_pInstanceData->getName();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_InstanceName(BSTR newVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!IsValidInstanceName(tqv::com::BstrView(newVal)))
    return ReportError("An instance name cannot hold a line break.", IID_IQmdRun, E_INVALIDARG);
  m_pInstanceData->setName(newVal ? newVal : u"");
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_DebugMode(LONG newVal) {
  long res = m_pLog->SetStatus(newVal != 0);
  if (res != 0) return ReportError("Failed to set debug mode", IID_IQmdRun, SystemErrorCode(res));
  return S_OK;
}

// Database calls: E_POINTER means the database is not open; it is opened
// and asked once more.
HRESULT CQmdVkx700Obj::ReopenDatabase() {
  if (!m_pInstanceData) return E_POINTER;
  tqv::com::Bstr dbPath = tqv::com::Bstr::Adopt(m_pInstanceData->getDatabasePath());
  tqv::com::Bstr language = tqv::com::Bstr::Adopt(m_pInstanceData->getLanguage());
  return m_pDatabase->DbOpen(dbPath, language, tqv::com::Bstr(u""));
}

HRESULT CQmdVkx700Obj::DbGetInfo(long kind, tqv::com::Variant& out) {
  out.Clear();
  HRESULT hr = m_pDatabase->DbGetInfo(kind, out.Put());
  if (hr == E_POINTER) {
    if (FAILED(ReopenDatabase())) return E_POINTER;
    hr = m_pDatabase->DbGetInfo(kind, out.Put());
  }
  return hr;
}

HRESULT CQmdVkx700Obj::DbQuery(long kind, const std::u16string& id, tqv::com::Variant& out) {
  out.Clear();
  tqv::com::Bstr b(id);
  HRESULT hr = m_pDatabase->DbQuery(kind, 0, b, out.Put());
  if (hr == E_POINTER) {
    if (FAILED(ReopenDatabase())) return E_POINTER;
    hr = m_pDatabase->DbQuery(kind, 0, b, out.Put());
  }
  return hr;
}

HRESULT CQmdVkx700Obj::DbSetInfo(long kind, const std::u16string& value, tqv::com::Variant& out) {
  out.Clear();
  tqv::com::Bstr b(value);
  HRESULT hr = m_pDatabase->DbSetInfo(kind, b, out.Put());
  if (hr == E_POINTER) {
    if (FAILED(ReopenDatabase())) return E_POINTER;
    hr = m_pDatabase->DbSetInfo(kind, b, out.Put());
  }
  return hr;
}

}  // namespace qmd
