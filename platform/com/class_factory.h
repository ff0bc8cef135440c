#pragma once
// IClassFactory and a factory for any Object-derived class.
#include "platform/com/object.h"

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
TQV_INTERFACE_TRAITS(IClassFactory, IUnknown, IID_IClassFactory);

namespace tqv::com {

// Creates T through Object<...>::Create. Aggregatable: whether an outer
// object may be given (CLASS_E_NOAGGREGATION otherwise).
template <class T, bool Aggregatable = true>
class ClassFactory : public Object<IClassFactory> {
 public:
  ClassFactory() : Object(NoModuleLock{}) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!Aggregatable && outer) {
      if (out) *out = nullptr;
      return CLASS_E_NOAGGREGATION;
    }
    return T::template Create<T>(outer, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ModuleLock();
    else
      ModuleUnlock();
    return S_OK;
  }
};

// A new factory for T as IClassFactory (one reference for the caller).
template <class T, bool Aggregatable = true>
IClassFactory* MakeClassFactory() {
  IClassFactory* f = nullptr;
  Object<IClassFactory>::Create<ClassFactory<T, Aggregatable>>(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&f));
  return f;
}

}  // namespace tqv::com
