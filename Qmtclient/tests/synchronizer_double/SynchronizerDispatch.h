#pragma once
// The synchronizer's dispatch interface as the client uses it, for the
// client's test doubles: Language (put, a text) and Run(instance, out long
// result). A double derives and says what each call does.
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/rpc.h"

namespace qmt::testing {

class SynchronizerDispatch : public tqv::com::Object<IDispatch> {
 public:
  virtual void OnLanguage(const std::string& language) = 0;
  // The instance to synchronise; the result Run hands back is 0.
  virtual void OnRun(const std::string& instance) = 0;

  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    const std::u16string name(names[0]);
    if (name == u"Run") *ids = 1;
    else if (name == u"Language") *ids = 2;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == 2 && (flags & DISPATCH_PROPERTYPUT) && p->cArgs == 1 && p->rgvarg[0].vt == VT_BSTR) {
      OnLanguage(tqv::com::Bstr::Copy(p->rgvarg[0].bstrVal).Ansi());
      return S_OK;
    }
    // Arguments come last first: the result, then the instance.
    if (id == 1 && p->cArgs == 2 && p->rgvarg[1].vt == VT_BSTR) {
      OnRun(tqv::com::Bstr::Copy(p->rgvarg[1].bstrVal).Ansi());
      if (p->rgvarg[0].vt == (VT_BYREF | VT_I4) && p->rgvarg[0].plVal) *p->rgvarg[0].plVal = 0;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace qmt::testing
