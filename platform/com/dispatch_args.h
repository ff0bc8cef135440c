#pragma once
// Argument conversion for the Invoke code the interface compiler writes:
// VARIANT <-> C++ parameter types, keyed by the parameter's VARTYPE.
#include <cstring>
#include <type_traits>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"

namespace tqv::com::dispatch {

template <class T>
constexpr bool kIsInterface = std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

template <class T, VARTYPE VT>
struct Value {
  static void Free(T& v) {
    if constexpr (VT == VT_BSTR) {
      SysFreeString(v);
    } else if constexpr (VT == VT_VARIANT) {
      VariantClear(&v);
    } else if constexpr ((VT & VT_ARRAY) != 0) {
      SafeArrayDestroy(v);
    } else if constexpr (kIsInterface<T>) {
      if (v) v->Release();
    }
    if constexpr (VT == VT_VARIANT) {
      VariantInit(&v);
    } else {
      v = T{};
    }
  }

  // An owned copy of src converted to T.
  static HRESULT Read(const VARIANT& src, T& out) {
    if constexpr (VT == VT_VARIANT) {
      VariantInit(&out);
      return VariantCopyInd(&out, &src);
    } else {
      VARIANT tmp;
      VariantInit(&tmp);
      HRESULT hr;
      if constexpr ((VT & VT_ARRAY) != 0) {
        hr = VariantCopyInd(&tmp, &src);
        if (SUCCEEDED(hr) && !(tmp.vt & VT_ARRAY)) hr = DISP_E_TYPEMISMATCH;
        if (SUCCEEDED(hr)) {
          out = tmp.parray;
          return S_OK;
        }
      } else if constexpr (kIsInterface<T>) {
        hr = VariantChangeType(&tmp, &src, 0, VT_UNKNOWN);
        if (SUCCEEDED(hr)) {
          out = nullptr;
          if (tmp.punkVal) {
            using I = std::remove_pointer_t<T>;
            hr = tmp.punkVal->QueryInterface(InterfaceTraits<I>::Iid(), reinterpret_cast<void**>(&out));
            if (FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
          }
        }
      } else {
        hr = VariantChangeType(&tmp, &src, 0, VT);
        if (SUCCEEDED(hr)) {
          std::memcpy(&out, &tmp.llVal, sizeof(T));
          return S_OK;  // ownership moved (BSTR)
        }
      }
      VariantClear(&tmp);
      return hr;
    }
  }

  // Moves v into dst (dst's old contents are freed).
  static void Write(T& v, VARIANT& dst) {
    VariantClear(&dst);
    if constexpr (VT == VT_VARIANT) {
      dst = v;
      VariantInit(&v);
    } else {
      dst.vt = VT;
      std::memcpy(&dst.llVal, &v, sizeof(T));
      v = T{};
    }
  }
};


// [in]: an owned, converted copy.
template <class T, VARTYPE VT>
struct In {
  T value{};
  HRESULT hr = S_OK;
  explicit In(VARIANT* v) { hr = Value<T, VT>::Read(*v, value); }
  ~In() { Value<T, VT>::Free(value); }
  In(const In&) = delete;
  In& operator=(const In&) = delete;
};

// [out] and [in, out]: the caller's by-reference variable when the argument
// is VT_BYREF of the exact type; through a local when it is VT_BYREF|VT_VARIANT.
template <class T, VARTYPE VT>
struct Out {
  VARIANT* arg;
  T local{};
  T* ptr = nullptr;
  bool viaVariant = false;
  HRESULT hr = S_OK;
  Out(VARIANT* v, bool inOut) : arg(v) {
    if (v->vt == VARTYPE(VT_BYREF | VT) && v->byref) {
      ptr = static_cast<T*>(v->byref);
    } else if (v->vt == VARTYPE(VT_BYREF | VT_VARIANT) && v->pvarVal) {
      viaVariant = true;
      if (inOut) hr = Value<T, VT>::Read(*v->pvarVal, local);
      ptr = &local;
    } else if (inOut && !(v->vt & VT_BYREF)) {
      hr = Value<T, VT>::Read(*v, local);  // a value: the result has nowhere to go
      ptr = &local;
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  }
  void Commit() {
    if (viaVariant) Value<T, VT>::Write(local, *arg->pvarVal);
  }
  ~Out() { Value<T, VT>::Free(local); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
};

// [out, retval]: into the result VARIANT when the caller wants one.
template <class T, VARTYPE VT>
struct Ret {
  T value{};
  VARIANT* result;
  explicit Ret(VARIANT* r) : result(r) {}
  void Commit() {
    if (result) Value<T, VT>::Write(value, *result);
  }
  ~Ret() { Value<T, VT>::Free(value); }
  Ret(const Ret&) = delete;
  Ret& operator=(const Ret&) = delete;
};

}  // namespace tqv::com::dispatch

namespace tqv::com::dispatch {
// An [in] argument for an outgoing Invoke: the variant borrows the value.
template <class T, VARTYPE VT>
void Borrow(const T& value, VARIANT& v) {
  if constexpr (VT == VT_VARIANT) {
    v = value;
  } else {
    VariantInit(&v);
    v.vt = VT;
    std::memcpy(&v.llVal, &value, sizeof(T));
  }
}
// An [out] or [in, out] argument for an outgoing Invoke.
template <class T, VARTYPE VT>
void ByRef(T* target, VARIANT& v) {
  VariantInit(&v);
  v.vt = VARTYPE(VT_BYREF | VT);
  v.byref = target;
}
}  // namespace tqv::com::dispatch
