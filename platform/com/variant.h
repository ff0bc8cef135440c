#pragma once
// VARIANT: the self-describing value of automation, with the real VARTYPE
// numbers, and the functions that initialise, copy, clear and convert it.
#include <cstdint>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IDispatch;
struct SAFEARRAY;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
using DATE = double;
using LCID = DWORD;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD wReserved1 = 0;
  WORD wReserved2 = 0;
  WORD wReserved3 = 0;
  union {
    LONGLONG llVal = 0;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    char cVal;
    SHORT iVal;
    USHORT uiVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    ULONG* pulVal;
    INT* pintVal;
    UINT* puintVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, array, interface reference) and leaves
// it VT_EMPTY; by-reference variants own nothing.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a new BSTR, a copied array, one more interface reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference source is copied as its target's value.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (dest may be src). Numbers convert to
// and from BSTR without regard to any locale ('.' decimal point); bool is
// -1/0 ("True"/"False" with VARIANT_ALPHABOOL; parsing accepts both).
// DISP_E_TYPEMISMATCH when no conversion exists, DISP_E_OVERFLOW when the
// value does not fit.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

namespace tqv::com {

// Bytes of a scalar value of type vt (numbers, dates, currency, booleans,
// error codes): 1, 2, 4 or 8; 0 for any other type.
ULONG ScalarSize(VARTYPE vt);

// A VARIANT that clears itself.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
  Variant(Variant&& o) noexcept : VARIANT(o) { VariantInit(&o); }
  explicit Variant(const VARIANT& o) : Variant() { VariantCopy(this, &o); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(this, &o);
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = o;
      VariantInit(&o);
    }
    return *this;
  }
  ~Variant() { VariantClear(this); }

  static Variant I4(LONG v);
  static Variant R8(double v);
  static Variant Bool(bool v);
  static Variant Str(std::u16string_view v);
  static Variant StrAnsi(std::string_view v);
  // Takes over an array (VT_ARRAY | elementVt).
  static Variant Array(SAFEARRAY* a, VARTYPE elementVt);
  static Variant Unknown(IUnknown* p);   // adds a reference
  static Variant Dispatch(IDispatch* p);  // adds a reference
  // Takes over what v owns.
  static Variant Adopt(VARIANT& v) {
    Variant r;
    static_cast<VARIANT&>(r) = v;
    VariantInit(&v);
    return r;
  }

  void Clear() { VariantClear(this); }
  VARIANT* Put() {
    VariantClear(this);
    return this;
  }
  // Moves the value out into an [out] VARIANT*.
  void Detach(VARIANT* out) {
    *out = *this;
    VariantInit(this);
  }
  // The value as text (converted; empty text when it does not convert).
  std::u16string ToWide() const;
};

}  // namespace tqv::com
