#pragma once
// The test class TestCalc: a dual interface, a custom interface, error
// information and an event source. Used by the unit tests in-process and by
// the test server library.
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/data_object.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/com_test.h"

namespace tqv::com::testing {

class TestCalc
    : public Object<DispatchImpl<ITestCalc>, ITestBlob, ISupportErrorInfo, IConnectionPointContainer, IDataObject> {
 public:
  HRESULT FinalConstruct() override;

  HRESULT Add(LONG a, LONG b, LONG* sum) override;
  HRESULT Concat(BSTR tail, BSTR* text) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT Split(BSTR text, VARIANT* list) override;
  HRESULT Divide(double a, double b, double* quotient, VARIANT_BOOL* exact) override;
  HRESULT Fail(BSTR why) override;
  HRESULT CountCells(SAFEARRAY* cells, LONG* count) override;
  HRESULT Child(ITestCalc** child) override;
  HRESULT Fire(LONG value) override;
  HRESULT Bump(LONG* value, VARIANT* any) override;
  HRESULT Level(LONG level, SHORT* echoed) override;
  HRESULT Echo(VARIANT* value, VARIANT* copy) override;

  HRESULT Store(HGLOBAL block, GUID tag, ULONG* size) override;
  HRESULT Fetch(HGLOBAL* block, GUID* tag) override;
  HRESULT Peer(ITestCalc* calc, LONG* sum) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.Enum(out); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override { return points_.Find(iid, out); }

  // Format 1 gives a storage tree: "Element/" with the string stream "Info"
  // holding the name.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  static inline const char16_t kSource[] = u"ComTest.TestCalc.1";

 private:
  Bstr name_{u"calc"};
  std::vector<BYTE> stored_;
  GUID tag_{};
  ConnectionPoints points_;
};

// A factory for TestCalc (one reference for the caller).
IClassFactory* NewTestCalcFactory();

}  // namespace tqv::com::testing
