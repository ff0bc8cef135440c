// The compare of the current element after a selection read: the module's
// comparison copied into the root storage, written to a comparison file and
// shown in the difference list.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "platform/fs/file_api.h"

namespace qmt {

HRESULT CQmtDialog::ShowReadDifferences() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  const tqv::com::Bstr element = ElementInfo().GetElementID();
  HRESULT hr = remote.run->ProcessData(2, element.Get());
  if (FAILED(hr)) {
    ArrowCursor();
    return ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  }
  remote.run->SelectData(kSelCompareResult, element.Get(), 0);
  FORMATETC format = ExchangeFormat(TYMED_HGLOBAL);
  ReceivedMedium received;
  hr = remote.data->GetData(&format, &received.medium);
  if (FAILED(hr)) {
    ArrowCursor();
    return ShowComponentError(IID_IDataObject, remote.data.Get(), hr);
  }
  m_session.RootStorageChanged();  // the root storage now holds the compare as well
  if (FAILED(hr = m_session.CopyHGlobalToStorage(received.medium.hGlobal, m_session.RootStorage()))) return hr;
  const std::u16string& id = InstanceInfo().InstanceID();
  if (!IsSafeInstanceId(id)) {
    ArrowCursor();
    return ShowError("Failed to create storage", GUID_NULL, HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  }
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof temp, temp);
  const std::string file = (n == 0 || n >= sizeof temp ? std::string("C:\\") : std::string(temp, n)) + Ansi(id) + ".zpt";
  tqv::com::ComPtr<IStorage> compare;
  hr = StgCreateDocfile(Wide(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, compare.Put());
  if (FAILED(hr)) {
    ArrowCursor();
    return ShowError("Failed to create storage", GUID_NULL, hr);
  }
  hr = m_session.RootStorage()->CopyTo(0, nullptr, nullptr, compare.Get());
  if (SUCCEEDED(hr)) hr = compare->Commit(STGC_DEFAULT);
  if (FAILED(hr)) return ShowError("Failed to copy storage", GUID_NULL, hr);
  compare = nullptr;
  ShowDifferenceList(file);
  return S_OK;
}

}  // namespace qmt
