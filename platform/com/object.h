#pragma once
// Implementing objects: Object<Interfaces...> gives a class reference
// counting, QueryInterface over its interface list (and each interface's
// bases), aggregation (an inner object delegates IUnknown to its outer
// object and hands the outer object a separate non-delegating IUnknown), and
// FinalConstruct/FinalRelease hooks. Every interface used here needs
// InterfaceTraits (the interface compiler writes them; hand-written
// interfaces use TQV_INTERFACE_TRAITS).
#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>

#include "platform/base/win_errors.h"
#include "platform/com/unknown.h"

namespace tqv::com {

template <class I>
struct InterfaceTraits;  // static const IID& Iid(); using Base = <base interface or void>

template <>
struct InterfaceTraits<IUnknown> {
  static const IID& Iid() { return IID_IUnknown; }
  using Base = void;
};

// The interface an entry of the list stands for (an implementation helper
// such as DispatchImpl<I> stands for I).
template <class E>
struct InterfaceOf {
  using type = E;
};

template <class E>
using InterfaceOfT = typename InterfaceOf<E>::type;

// True when iid names I or one of its bases.
template <class I>
bool IidIsOrBase(REFIID iid) {
  if (iid == InterfaceTraits<I>::Iid()) return true;
  using B = typename InterfaceTraits<I>::Base;
  if constexpr (std::is_void_v<B>) {
    return false;
  } else {
    return IidIsOrBase<B>(iid);
  }
}

// Objects alive plus explicit locks of this module (DllCanUnloadNow, server
// shutdown). The hook runs whenever the count changes.
LONG ModuleLock();
LONG ModuleUnlock();
LONG ModuleLockCount();
void SetModuleLockHook(void (*hook)(LONG count));

template <class... Interfaces>
class Object : public Interfaces... {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  Object() : inner_(this) { ModuleLock(); }
  // Class objects and other helpers that must not keep the module alive.
  struct NoModuleLock {};
  explicit Object(NoModuleLock) : inner_(this), counted_(false) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return outer_ ? outer_->QueryInterface(iid, out) : InternalQueryInterface(iid, out);
  }
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : InternalAddRef(); }
  ULONG Release() override { return outer_ ? outer_->Release() : InternalRelease(); }

  // The object's own IUnknown: the identity when not aggregated, the
  // non-delegating unknown the outer object holds when aggregated.
  IUnknown* NonDelegatingUnknown() { return outer_ ? static_cast<IUnknown*>(&inner_) : Identity(); }
  // The outer object when aggregated, else this object.
  IUnknown* ControllingUnknown() { return outer_ ? outer_ : Identity(); }

  HRESULT InternalQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      IUnknown* u = NonDelegatingUnknown();
      u->AddRef();
      *out = u;
      return S_OK;
    }
    void* p = FindInterface(iid);
    if (!p) return E_NOINTERFACE;
    AddRef();
    *out = p;
    return S_OK;
  }
  ULONG InternalAddRef() { return ++refs_; }
  ULONG InternalRelease() {
    ULONG n = --refs_;
    if (n == 0) {
      refs_ = 1;  // guards against re-entry during FinalRelease
      FinalRelease();
      delete this;
    }
    return n;
  }

  // Creates T (a class derived from Object), aggregated when outer is given
  // (then iid must be IID_IUnknown), runs FinalConstruct and asks for iid.
  template <class T>
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T();
    if (!obj) return E_OUTOFMEMORY;
    Object* base = static_cast<Object*>(obj);
    base->outer_ = outer;
    base->refs_ = 1;
    HRESULT hr = base->FinalConstruct();
    if (SUCCEEDED(hr)) hr = base->InternalQueryInterface(iid, out);
    base->InternalRelease();
    return hr;
  }

 protected:
  virtual ~Object() {
    if (counted_) ModuleUnlock();
  }
  virtual HRESULT FinalConstruct() { return S_OK; }
  virtual void FinalRelease() {}
  // The interface pointer for iid (not IUnknown), or null. The default looks
  // for the exact interfaces in list order, then for their bases in list
  // order; override to answer in another order or to delegate to an
  // aggregated inner object.
  virtual void* FindInterface(REFIID iid) {
    void* p = nullptr;
    ((p == nullptr && iid == InterfaceTraits<InterfaceOfT<Interfaces>>::Iid()
          ? (p = static_cast<InterfaceOfT<Interfaces>*>(static_cast<Interfaces*>(this)))
          : nullptr),
     ...);
    if (p) return p;
    ((p == nullptr && IidIsOrBase<InterfaceOfT<Interfaces>>(iid)
          ? (p = static_cast<InterfaceOfT<Interfaces>*>(static_cast<Interfaces*>(this)))
          : nullptr),
     ...);
    return p;
  }
  // A given interface of the list as a pointer, for explicit FindInterface overrides.
  template <class I, class Via = I>
  void* As() {
    return static_cast<I*>(static_cast<Via*>(this));
  }
  bool Aggregated() const { return outer_ != nullptr; }

 private:
  IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

  struct Inner final : IUnknown {
    explicit Inner(Object* o) : self(o) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return self->InternalQueryInterface(iid, out); }
    ULONG AddRef() override { return self->InternalAddRef(); }
    ULONG Release() override { return self->InternalRelease(); }
    Object* self;
  };

  std::atomic<ULONG> refs_{0};
  IUnknown* outer_ = nullptr;
  Inner inner_;
  bool counted_ = true;
};

}  // namespace tqv::com

// Declares the IID and base of a hand-written interface (at global scope).
#define TQV_INTERFACE_TRAITS(Interface, BaseInterface, IidConstant) \
  template <>                                                       \
  struct tqv::com::InterfaceTraits<Interface> {                     \
    static const IID& Iid() { return IidConstant; }                 \
    using Base = BaseInterface;                                     \
  }
