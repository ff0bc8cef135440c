// The instance key of the shared registry tree: registering, renaming and
// removing an instance, and announcing it to the communication manager.
#include "common/Reg.h"
#include "outside/linkhub/linkhub.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

namespace qmd {

bool CQmdVkx700ConfigObj::IsRegistered() {
  CReg key;
  return key.Open(InstanceKeyPath(m_instanceId)) == ERROR_SUCCESS;
}

std::string CQmdVkx700ConfigObj::ReadInstanceValue(const char* name) {
  CReg key;
  std::string value;
  if (key.Open(InstanceKeyPath(m_instanceId)) != ERROR_SUCCESS) return std::string();
  if (key.QueryString(value, name) != ERROR_SUCCESS) return std::string();
  return value;
}

HRESULT CQmdVkx700ConfigObj::RegisterInstance() {
  CReg key;
  LONG res = key.Create(InstanceKeyPath(m_instanceId));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to create key.");
  struct Text {
    const char* name;
    std::string value;
    const char* failure;
  };
  const Text first[] = {
      {"Name", m_name, "RegisterInstance: Failed to set value(Name)."},
      {"Language", m_language, "RegisterInstance: Failed to set value(Lan)."},
      {"Module", m_module, "RegisterInstance: Failed to set value(Module)."},
  };
  for (const Text& t : first) {
    res = key.SetString(t.value, t.name);
    if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), t.failure);
  }
  res = key.SetDWORD(0, "ParameterSet");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(Param).");
  res = key.SetString(InstanceFolder(m_toolDir, m_instanceId), "InstanceDir");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(InstDir).");

  HRESULT hr = GetTermType();
  if (FAILED(hr)) return hr;
  res = key.SetString(m_termType, "TerminalTypeDB");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(Type).");
  res = key.SetString(m_termVersion, "TerminalVersionDB");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(Version).");
  const bool vectors = tqv::text::EqualsNoCase(m_vectorSupport, "-1");
  const std::string vectorFlag = vectors ? "1" : "0";
  res = key.SetDWORD(vectors ? 1 : 0, "VectorSupport");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(VectorSupport).");
  res = key.SetString(m_ampereLevel, "AmpereLevel");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(AmpereLevel).");

  CReg base;
  res = base.Open(kQmtBaseKey);
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to open key(QMT_BASE).");
  std::string version, revision;
  res = base.QueryString(version, "CurrentVersion");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "RegisterInstance: Failed to query string(CurrentVersion).");
  std::erase(version, '.');
  res = base.QueryString(revision, "CurrentRevision");
  if (res != ERROR_SUCCESS)
    return Error(SystemErrorCode(res), "RegisterInstance: Failed to query string(CurrentRevision).");
  res = key.SetString(version + revision, "QMTVersionInfo");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "RegisterInstance: Failed to set value(Instance).");

  return AddToCommunicationManager(vectorFlag);
}

HRESULT CQmdVkx700ConfigObj::UnregisterInstance() {
  CReg instances;
  LONG res = instances.Open(kInstancesKey);
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "UnregisterInstance:Failed to open key.");
  {
    CReg key;
    res = key.Open(InstanceKeyPath(m_instanceId));
    if (res == ERROR_SUCCESS) res = key.DeleteKey();
    if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "UnregisterInstance:Failed to delete key (1).");
  }
  res = instances.DeleteKeyIfEmpty();
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "UnregisterInstance:Failed to delete key (2).");
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::ChangeRegister() {
  CReg key;
  LONG res = key.Open(InstanceKeyPath(m_instanceId));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "ChangeRegister:Failed to open key.");
  res = key.SetString(m_name, "Name");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "ChangeRegister: Failed to set value(Name).");
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::AddToCommunicationManager(const std::string& vectorFlag) {
  tqv::com::ComPtr<ILinkhub> linkhub;
  HRESULT hr = CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, linkhub.PutVoid());
  if (FAILED(hr)) return hr;
  tqv::com::Bstr id = tqv::com::Bstr::FromAnsi(m_instanceId);
  tqv::com::Bstr flag = tqv::com::Bstr::FromAnsi(vectorFlag);
  tqv::com::Bstr type = tqv::com::Bstr::FromAnsi(m_termType);
  hr = linkhub->AddInstance(id, flag, type);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQmdVkx700ConfigObj::RemoveFromCommunicationManager() {
  tqv::com::ComPtr<ILinkhub> linkhub;
  HRESULT hr = CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, linkhub.PutVoid());
  if (FAILED(hr)) return hr;
  tqv::com::Bstr id = tqv::com::Bstr::FromAnsi(m_instanceId);
  hr = linkhub->RemoveInstance(id);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace qmd
