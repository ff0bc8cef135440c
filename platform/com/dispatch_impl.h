#pragma once
// DispatchImpl<I>: IDispatch for an object implementing the dual interface I,
// from the dispatch table the interface compiler wrote for I. Use it in the
// interface list of Object: Object<DispatchImpl<IFoo>, IBar>.
#include "platform/com/dispatch_table.h"
#include "platform/com/object.h"

namespace tqv::com {

template <class I>
class DispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override { return NoTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return NoTypeInfo(out); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return NamesToIds(DispatchTraits<I>::Table(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) override {
    return InvokeByTable(DispatchTraits<I>::Table(), static_cast<I*>(this), id, flags, params, result, excepInfo,
                         argErr);
  }
};

template <class I>
struct InterfaceOf<DispatchImpl<I>> {
  using type = I;
};

}  // namespace tqv::com
