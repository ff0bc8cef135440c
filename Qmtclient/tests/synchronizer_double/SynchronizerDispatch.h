#pragma once
// The synchronizer's interface _clsQMTSynchronizer for the client's test
// doubles, answered through the dispatch table of the synchronizer's own
// interface definition: Language (put, a text) and Run(instance) with a long
// result, so that a call the real synchronizer would refuse (a wrong number
// of arguments, say) fails here too. A double derives and says what each
// call does; OnRun's HRESULT is Run's, with error information when it fails.
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "synchronizer/synchronizer.h"

namespace qmt::testing {

class SynchronizerDispatch : public tqv::com::Object<tqv::com::DispatchImpl<_clsQMTSynchronizer>, ISupportErrorInfo> {
 public:
  virtual void OnLanguage(const std::string& language) = 0;
  // The instance to synchronise; S_OK gives the result 0.
  virtual HRESULT OnRun(const std::string& instance) = 0;

  HRESULT put_Language(BSTR language) override {
    OnLanguage(tqv::com::Bstr::Copy(language).Ansi());
    return S_OK;
  }
  HRESULT Run(BSTR strQMTInstance, LONG* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    const HRESULT hr = OnRun(tqv::com::Bstr::Copy(strQMTInstance).Ansi());
    if (FAILED(hr)) return tqv::com::RaiseErrorAnsi(hr, "prjQMTSynchronizer", "The run failed.", IID__clsQMTSynchronizer);
    return hr;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID__clsQMTSynchronizer ? S_OK : S_FALSE; }
};

}  // namespace qmt::testing
