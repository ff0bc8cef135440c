#pragma once
// The module object's calls as its sample clients and their tests make them:
// an instance opened (made first when it does not exist), a tree fetched as
// a storage, one edited value stored.
#include <string>

#include "common/AxSimpleStorage.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"

namespace qmd {

// Opens the instance, creating it (sample module, English) when it does not exist.
inline HRESULT OpenOrCreateInstance(IQmdRun* run, const std::string& instanceId, const std::string& name) {
  tqv::com::ComPtr<IQmdConfig> config;
  HRESULT hr = run->QueryInterface(IID_IQmdConfig, config.PutVoid());
  if (FAILED(hr)) return hr;
  LONG exists = 0;
  config->CheckInstanceExistence(tqv::com::Bstr::FromAnsi(instanceId), &exists);
  if (!exists) {
    hr = config->CreateInstance(tqv::com::Bstr::FromAnsi(instanceId), tqv::com::Bstr::FromAnsi(name),
                                tqv::com::Bstr(u"VKx700"), tqv::com::Bstr(u"en"));
    if (FAILED(hr)) return hr;
  }
  return run->Open(tqv::com::Bstr::FromAnsi(instanceId), tqv::com::Bstr(u""));
}

// The module's data interface with the format the samples use for a storage.
inline tqv::com::ComPtr<IDataObject> SampleDataObject(IQmdRun* run, FORMATETC& format) {
  tqv::com::ComPtr<IDataObject> data;
  run->QueryInterface(IID_IDataObject, data.PutVoid());
  format.cfFormat = 1;
  format.lindex = -1;
  format.tymed = TYMED_ISTORAGE;
  return data;
}

// Selects (type, id, amount) and gets it as a storage.
inline HRESULT FetchStorage(IQmdRun* run, DWORD type, BSTR id, long amount, tqv::com::ComPtr<IStorage>& out) {
  HRESULT hr = run->SelectData(type, id, amount);
  if (FAILED(hr)) return hr;
  FORMATETC f;
  tqv::com::ComPtr<IDataObject> data = SampleDataObject(run, f);
  if (!data) return E_NOINTERFACE;
  STGMEDIUM m;
  hr = data->GetData(&f, &m);
  if (SUCCEEDED(hr)) out = tqv::com::ComPtr<IStorage>::Adopt(m.pstg);
  return hr;
}

// Stores one edited value (the "id-group" stream key) of an element through SetData.
inline HRESULT StoreValue(IQmdRun* run, const char16_t* element, const std::u16string& key,
                          const std::u16string& value) {
  CAxSimpleStorage* in = nullptr;
  CreateAxSimpleStorage(&in);
  AddStringStream(in, u"Contains", key + u"\n");
  AddStringStream(in, key.c_str(), value);
  run->SelectData(6, tqv::com::Bstr(element), 1);
  FORMATETC f;
  tqv::com::ComPtr<IDataObject> data = SampleDataObject(run, f);
  STGMEDIUM m;
  m.tymed = TYMED_ISTORAGE;
  m.pstg = in;
  HRESULT hr = data->SetData(&f, &m, FALSE);
  in->Release();
  return hr;
}

}  // namespace qmd
