// The root storage (the client's copy of module data), the instance
// information record, element trees and parameter sets fetched from the
// module, the window and view titles, and the tree's root node.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/StreamText.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"
#include "qmtview/ViewCalls.h"

namespace qmt {

namespace {

// The view titles: text number, SetTitles type and index. The fourth column
// of the view's parameter list (type 3, index 3, text 868) is left out: the
// list has three columns, so the control would report an error event on
// every window.
struct ViewTitle {
  long text;
  long type;
  long index;
};
constexpr ViewTitle kViewTitles[] = {
    {839, 1, 0}, {840, 1, 1}, {841, 2, 0}, {851, 2, 1}, {852, 2, 2}, {862, 2, 3},
    {865, 3, 0}, {866, 3, 1}, {867, 3, 2}, {869, 4, 0}, {870, 4, 1}, {871, 4, 2},
};

int FieldNumber(const CExtractor& fields, int index) { return tqv::text::AtoI(Ansi(fields.At(index))); }

}  // namespace

HRESULT CQmtDialog::CreateRootStorage() {
  m_pRootStorage = nullptr;
  m_RootType = 0;
  HRESULT hr = S_OK;
  if (m_pDebug->IsLogOn()) {
    // A compound file a developer can look at; it stays in the folder.
    char name[MAX_PATH + 1] = {};
    GetTempFileNameA(m_TempFolder.c_str(), "qmt", 0, name);
    hr = StgCreateDocfile(Wide(name).c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          m_pRootStorage.Put());
  } else {
    tqv::com::ComPtr<ILockBytes> bytes;
    hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
    if (FAILED(hr)) {
      LogFailure("CreateRootStorage", "Failed to create lockbytes object.");
      return ShowError("Failed to create lockbytes object.", GUID_NULL, hr);
    }
    // Nobody reads the bytes under the storage, so it is transacted and never
    // committed: a direct one would write its whole image when it goes.
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CONVERT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_TRANSACTED,
                                      0, m_pRootStorage.Put());
  }
  if (FAILED(hr)) {
    m_pRootStorage = nullptr;
    LogFailure("CreateRootStorage", "Failed to create docfile on client.");
    return ShowError("Failed to create docfile on client.", GUID_NULL, hr);
  }
  m_pDebug->LogText("CreateRootStorage:\tNew root storage created");
  return S_OK;
}

HRESULT CQmtDialog::GetModuleStorage(IQmdRun* run, IDataObject* data, DWORD type, BSTR id, long amount,
                                     STGMEDIUM* medium) {
  HRESULT hr = run->SelectData(type, id, amount);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, run, hr);
  FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
  hr = data->GetData(&format, medium);
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, data, hr);
  return S_OK;
}

HRESULT CQmtDialog::GetInstanceInfo(std::u16string_view instanceId) {
  ReceivedMedium received;
  HRESULT hr = GetModuleStorage(m_pLocalQmdRun.Get(), m_pLocalDataObject.Get(), kSelInstanceInfo, nullptr, 0,
                                &received.medium);
  if (FAILED(hr)) return hr;
  CExtractor fields;
  fields.Extract(ReadStreamText(received.medium.pstg, u"Info"), u"\n");
  m_InstanceInfo.SetInstanceID(instanceId);
  m_InstanceInfo.SetInstanceName(fields.At(0));
  m_InstanceInfo.SetModule(fields.At(1));
  m_InstanceInfo.SetLanguage(fields.At(2));
  m_InstanceInfo.SetCurrentSettingGroup(FieldNumber(fields, 3));
  m_InstanceInfo.SetNumberOfSettingGroups(FieldNumber(fields, 4));
  m_InstanceInfo.SetPrintDepth(FieldNumber(fields, 5));
  m_InstanceInfo.SetOptionFlag(FieldNumber(fields, 6));
  m_InstanceInfo.SetPrintInfo(fields.At(7));
  m_InstanceInfo.SetAmpereLevel(fields.At(8));

  // The terminal's name in the caller's project is the last part of its path.
  const std::u16string& path = m_InstanceInfo.ExternalPath();
  const size_t slash = path.rfind(u'/');
  const std::u16string terminal = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (terminal != m_InstanceInfo.InstanceName()) {
    tqv::com::Bstr name(terminal);
    if (SUCCEEDED(m_pLocalQmdRun->put_InstanceName(name.Get()))) m_InstanceInfo.SetInstanceName(terminal);
  }
  m_pDebug->Log("GetInstanceInfo:\tInstance data gotten for %s - %s", Ansi(m_InstanceInfo.InstanceName()),
                Ansi(instanceId));
  return S_OK;
}

HRESULT CQmtDialog::GetElement(DWORD type, const std::u16string* element, long amount) {
  const tqv::com::Bstr id(element ? *element : m_InstanceInfo.InstanceID());
  m_pDebug->Log("GetElement:\tElement to load is %s", id.Ansi());
  const bool parameters = type == kSelParameters;
  IQmdRun* run = parameters ? m_pQmdRun.Get() : m_pLocalQmdRun.Get();
  IDataObject* data = parameters ? m_pDataObject.Get() : m_pLocalDataObject.Get();
  m_pDebug->Log("GetElement:\tType of data = %s, lAmount = %i", std::string(parameters ? "QMTM_PARAMETERS" : "QMTM_ELEMENT"),
                static_cast<int>(amount));
  HRESULT hr = run->SelectData(type, id.Get(), amount);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, run, hr);
  FORMATETC format = ExchangeFormat(TYMED_HGLOBAL);
  ReceivedMedium received;
  hr = data->GetData(&format, &received.medium);
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, data, hr);
  if (FAILED(hr = CreateRootStorage())) return hr;
  if (FAILED(hr = CopyHGlobalToStorage(received.medium.hGlobal, m_pRootStorage.Get()))) return hr;
  m_RootType = type;
  m_RootElement = std::u16string(id.View());
  m_pDebug->LogText("GetElement:\tData is gotten from server");
  return S_OK;
}

HRESULT CQmtDialog::SetWindowTitles() {
  std::u16string title = m_InstanceInfo.ExternalPath();
  if (!title.empty()) title += u" - ";
  title += u"Qumetra";
  SetWindowTextA(m_hWnd, Ansi(title).c_str());  // the starters find the window by this title
  try {
    for (const ViewTitle& t : kViewTitles) {
      std::u16string text;
      if (!GetText(t.text, &text)) continue;  // that title keeps its text
      CallView(qmtview::kDispSetTitles, {t.type, t.index, Ansi(text)});
    }
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
  // The tool bar's setting-group box shows the active setting group.
  if (HWND combo = m_wndStyleBar.m_wndSettingGroupCombo) {
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(m_InstanceInfo.GetCurrentSettingGroup()), 0);
  }
  return S_OK;
}

HRESULT CQmtDialog::DrawFirstNode() {
  const std::string image = ClientString(IDS_IMAGE_TERM);
  const std::string selectedImage = ClientString(IDS_IMAGE_SELECTED_TERM);
  const std::string name = Ansi(m_InstanceInfo.InstanceName());
  const size_t cut = name.rfind('\\');
  const std::string text = cut == std::string::npos ? name : name.substr(cut + 1);
  const std::string info = "\n" + text + "\n" + image + "\n" + selectedImage + "\n";
  const std::string id = Ansi(m_InstanceInfo.InstanceID());
  try {
    CallView(qmtview::kDispAddNode, {id, info});
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
  m_pDebug->Log("DrawFirstNode:\tNode %s added with info %s", id, info);
  return S_OK;
}

}  // namespace qmt
