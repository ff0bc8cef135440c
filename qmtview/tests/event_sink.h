#pragma once
// A host's event sink for tests of the view control: records every event
// with its texts and number, and whether all arguments came by reference.
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace qmtview::testing {

// The host's event sink: records every event with its texts, and whether
// all arguments came by reference.
struct Event {
  DISPID id = 0;
  std::vector<std::string> texts;
  long number = 0;
  bool byReference = true;
};

class EventSink : public tqv::com::Object<IDispatch> {
 public:
  std::vector<Event> events;
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Event e;
    e.id = id;
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      if (v.vt == (VT_BYREF | VT_BSTR)) {
        e.texts.push_back(tqv::com::Bstr::Copy(*v.pbstrVal).Ansi());
      } else if (v.vt == (VT_BYREF | VT_I4)) {
        e.number = *v.plVal;
      } else {
        e.byReference = false;
      }
    }
    events.push_back(std::move(e));
    return S_OK;
  }
  std::vector<Event> Take(DISPID id) {
    std::vector<Event> out;
    for (const auto& e : events) {
      if (e.id == id) out.push_back(e);
    }
    return out;
  }
};

}  // namespace qmtview::testing
