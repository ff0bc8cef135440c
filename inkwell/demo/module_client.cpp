/*
 * Drives the parameter module server as the parameter tool client does. Open creates the local
 * server object and opens or creates the instance, and its id is kept for every later call. Each
 * exchange selects data with SelectData and then either takes a storage through the object's
 * IDataObject (Fetch) or hands one in (Hand). FetchPrintTree joins the two: it reads the print
 * header line, fetches the whole terminal's tree and writes that line into it as a PrintInfo
 * stream. Open has to succeed before any other call, and Close releases the object.
 */
#include "inkwell/demo/module_client.h"

#include "inkwell/PersistedString.h"
#include "inkwell/demo/storage_handover.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/data_object.h"
#include "qmdvkx700/server/ClientCalls.h"

namespace inkwell::demo {
namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

// Every level below the terminal.
constexpr long kWholeTree = 101;

}  // namespace

HRESULT ModuleClient::Open(const std::string& instanceId, const std::string& instanceName) {
  // Stored before the object is created; Hand, ReadPrintInfo and FetchPrintTree all use it.
  m_id = instanceId;
  HRESULT hr = CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, m_run.PutVoid());
  if (FAILED(hr)) return hr;
  return qmd::OpenOrCreateInstance(m_run.Get(), instanceId, instanceName);
}

void ModuleClient::Close() {
  // Nulling m_run lets Close be called again without a second Close on the server.
  if (m_run) m_run->Close();
  m_run = nullptr;
}

HRESULT ModuleClient::Fetch(DWORD type, const std::string& id, long amount, ComPtr<IStorage>& out) {
  // SelectData chooses what the next GetData returns; amount is passed as the depth, for example
  // kWholeTree.
  HRESULT hr = m_run->SelectData(type, Bstr::FromAnsi(id), amount);
  if (FAILED(hr)) return hr;
  ComPtr<IDataObject> data;
  if (FAILED(hr = m_run->QueryInterface(IID_IDataObject, data.PutVoid()))) return hr;
  FORMATETC f = StorageFormat();
  STGMEDIUM m;
  if (FAILED(hr = data->GetData(&f, &m))) return hr;
  // The storage is adopted, so its reference is released with the ComPtr; a null storage gives
  // E_UNEXPECTED.
  out = ComPtr<IStorage>::Adopt(m.pstg);
  return out ? S_OK : E_UNEXPECTED;
}

HRESULT ModuleClient::Hand(DWORD type, IStorage* storage) {
  HRESULT hr = m_run->SelectData(type, Bstr::FromAnsi(m_id), 0);
  if (FAILED(hr)) return hr;
  ComPtr<IDataObject> data;
  if (FAILED(hr = m_run->QueryInterface(IID_IDataObject, data.PutVoid()))) return hr;
  return HandStorage(data.Get(), storage);
}

HRESULT ModuleClient::StorePrintInfo(const std::u16string& printInfo) {
  ComPtr<ILockBytes> bytes;
  ComPtr<IStorage> storage;
  // An in-memory docfile whose memory is freed when the last reference to it goes.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (SUCCEEDED(hr))
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Put());
  ComPtr<IStream> stream;
  if (SUCCEEDED(hr))
    hr = storage->CreateStream(u"PrintInfo", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  if (SUCCEEDED(hr)) hr = WritePersistedString(stream.Get(), printInfo);
  // The stream is released before the storage is handed over, so no stream of it stays open.
  stream = nullptr;
  return FAILED(hr) ? hr : Hand(1024, storage.Get());
}

HRESULT ModuleClient::StorePrintInfoStorage(IStorage* storage) { return Hand(1024, storage); }

HRESULT ModuleClient::ReadPrintInfo(std::u16string& printInfo) {
  ComPtr<IStorage> info;
  HRESULT hr = Fetch(1, m_id, 0, info);
  if (FAILED(hr)) return hr;
  std::u16string text;
  if (FAILED(hr = ReadPersistedStream(info.Get(), u"Info", text))) return hr;
  // The eighth line of the instance information.
  size_t start = 0;
  // For example, in "a\nb\nc\nd\ne\nf\ng\nPI\n…" seven newlines are passed and start lands on
  // "PI". With fewer than seven newlines start becomes npos and E_UNEXPECTED is returned.
  for (int i = 0; i < 7 && start != std::u16string::npos; ++i) {
    start = text.find(u'\n', start);
    if (start != std::u16string::npos) ++start;
  }
  if (start == std::u16string::npos) return E_UNEXPECTED;
  // When the eighth line has no newline, the npos length takes the rest of the text.
  printInfo = text.substr(start, text.find(u'\n', start) - start);
  return S_OK;
}

HRESULT ModuleClient::FetchPrintTree(ComPtr<IStorage>& tree) {
  std::u16string printInfo;
  // The header line is read first, so a failure stops the call before the tree is fetched.
  HRESULT hr = ReadPrintInfo(printInfo);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Fetch(6, m_id, kWholeTree, tree))) return hr;
  ComPtr<IStream> stream;
  // STGM_CREATE replaces any PrintInfo stream the fetched tree already has.
  hr = tree->CreateStream(u"PrintInfo", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  if (FAILED(hr)) return hr;
  return WritePersistedString(stream.Get(), printInfo);
}

}  // namespace inkwell::demo
