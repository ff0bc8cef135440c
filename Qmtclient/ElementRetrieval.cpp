// The root storage (the client's copy of module data), the instance
// information record, and element trees and parameter sets fetched from the
// module.
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"

namespace qmt {

namespace {

// Reads the field at the given index as an integer through AtoI.
int FieldNumber(const CExtractor& fields, int index) { return tqv::text::AtoI(Ansi(fields.At(index))); }

}  // namespace

// The previous root is dropped and the type reset first, so after a failure no root is held and
// rootType is 0.
HRESULT ClientSession::CreateRootStorage() {
  m_state.root = nullptr;
  m_state.rootType = 0;
  HRESULT hr = S_OK;
  if (m_pDebug->IsLogOn()) {
    // A compound file a developer can look at; it stays in the folder.
    char name[MAX_PATH + 1] = {};
    // With 0 as the number, the name is made unique, with the prefix "qmt", in the client's
    // temporary folder.
    GetTempFileNameA(m_TempFolder.c_str(), "qmt", 0, name);
    hr = StgCreateDocfile(Wide(name).c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          m_state.root.Put());
  } else {
    tqv::com::ComPtr<ILockBytes> bytes;
    hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
    if (FAILED(hr)) {
      LogFailure("CreateRootStorage", "Failed to create lockbytes object.");
      return ShowError("Failed to create lockbytes object.", GUID_NULL, hr);
    }
    // Nobody reads the bytes under the storage, so it is transacted and never
    // committed: a direct one would write its whole image when it goes.
    hr = StgCreateDocfileOnILockBytes(
        bytes.Get(), STGM_CONVERT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_TRANSACTED, 0, m_state.root.Put());
  }
  if (FAILED(hr)) {
    m_state.root = nullptr;
    LogFailure("CreateRootStorage", "Failed to create docfile on client.");
    return ShowError("Failed to create docfile on client.", GUID_NULL, hr);
  }
  m_pDebug->LogText("CreateRootStorage:\tNew root storage created");
  return S_OK;
}

// The module picks what to send with SelectData, then GetData hands it over as a storage medium.
// Each failure is reported with the failing interface, and its code is returned.
HRESULT ClientSession::GetModuleStorage(IQmdRun* run, IDataObject* data, DWORD type, BSTR id, long amount,
                                     STGMEDIUM* medium) {
  HRESULT hr = run->SelectData(type, id, amount);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, run, hr);
  FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
  hr = data->GetData(&format, medium);
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, data, hr);
  return S_OK;
}

HRESULT ClientSession::GetInstanceInfo(std::u16string_view instanceId) {
  ReceivedMedium received;
  HRESULT hr = GetModuleStorage(m_state.local.run.Get(), m_state.local.data.Get(), kSelInstanceInfo, nullptr, 0,
                                &received.medium);
  if (FAILED(hr)) return hr;
  CExtractor fields;
  // The "Info" stream holds newline-separated fields, read by position 0 to 8 in the order set
  // below.
  fields.Extract(ReadStreamText(received.medium.pstg, u"Info"), u"\n");
  m_state.instance.SetInstanceID(instanceId);
  m_state.instance.SetInstanceName(fields.At(0));
  m_state.instance.SetModule(fields.At(1));
  m_state.instance.SetLanguage(fields.At(2));
  m_state.instance.SetCurrentSettingGroup(FieldNumber(fields, 3));
  m_state.instance.SetNumberOfSettingGroups(FieldNumber(fields, 4));
  m_state.instance.SetPrintDepth(FieldNumber(fields, 5));
  m_state.instance.SetOptionFlag(FieldNumber(fields, 6));
  m_state.instance.SetPrintInfo(fields.At(7));
  m_state.instance.SetAmpereLevel(fields.At(8));

  // The terminal's name in the caller's project is the last part of its path.
  const std::u16string& path = m_state.instance.ExternalPath();
  const size_t slash = path.rfind(u'/');
  const std::u16string terminal = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (terminal != m_state.instance.InstanceName()) {
    tqv::com::Bstr name(terminal);
    // The local name is changed only when the module accepts the new one.
    if (SUCCEEDED(m_state.local.run->put_InstanceName(name.Get()))) m_state.instance.SetInstanceName(terminal);
  }
  m_pDebug->Log("GetInstanceInfo:\tInstance data gotten for %s - %s", Ansi(m_state.instance.InstanceName()),
                Ansi(instanceId));
  return S_OK;
}

// A null element requests the instance itself. Parameters come from the remote run and data pair,
// every other type from the local one.
HRESULT ClientSession::GetElement(DWORD type, const std::u16string* element, long amount) {
  const tqv::com::Bstr id(element ? *element : m_state.instance.InstanceID());
  m_pDebug->Log("GetElement:\tElement to load is %s", id.Ansi());
  const bool parameters = type == kSelParameters;
  IQmdRun* run = parameters ? m_state.remote.run.Get() : m_state.local.run.Get();
  IDataObject* data = parameters ? m_state.remote.data.Get() : m_state.local.data.Get();
  m_pDebug->Log("GetElement:\tType of data = %s, lAmount = %i", std::string(parameters ? "QMTM_PARAMETERS" : "QMTM_ELEMENT"),
                static_cast<int>(amount));
  HRESULT hr = run->SelectData(type, id.Get(), amount);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, run, hr);
  FORMATETC format = ExchangeFormat(TYMED_HGLOBAL);
  ReceivedMedium received;
  hr = data->GetData(&format, &received.medium);
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, data, hr);
  // The root storage is made fresh for every fetch, so it always reflects the last element
  // fetched.
  if (FAILED(hr = CreateRootStorage())) return hr;
  if (FAILED(hr = CopyHGlobalToStorage(received.medium.hGlobal, m_state.root.Get()))) return hr;
  // Type and element are recorded only after the copy succeeds; RootHolds therefore matches a
  // fetch only if it completed.
  m_state.rootType = type;
  m_state.rootElement = std::u16string(id.View());
  m_pDebug->LogText("GetElement:\tData is gotten from server");
  return S_OK;
}

// True when the current root already holds this type of data for this element.
bool ClientSession::RootHolds(DWORD type, std::u16string_view element) const {
  return m_state.root && m_state.rootType == type && m_state.rootElement == element;
}

}  // namespace qmt
