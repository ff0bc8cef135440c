#pragma once
// IDataObject for test objects that exchange data only through GetData and
// SetData: the other members answer E_NOTIMPL. Use it in an object's
// interface list: Object<..., DataObjectStub>.
#include "platform/com/data_object.h"
#include "platform/com/object.h"

namespace qmt::testing {

struct DataObjectStub : IDataObject {
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

}  // namespace qmt::testing

template <>
struct tqv::com::InterfaceOf<qmt::testing::DataObjectStub> {
  using type = IDataObject;
};
