/*
 * Implements the VARIANT lifecycle (initialise, clear, deep copy, copy through a reference) and
 * conversion between types, plus the Variant wrapper's factories and ScalarSize. VariantChangeType
 * first copies the source through any reference, then picks one conversion by source and target
 * type. Numbers go through a Number holding either an exact integer or a double, and ToInteger
 * range-checks integer targets; text passes through narrow strings and the shared number parsers
 * and formatters. Results are built in a local and moved into dest only on success.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <cfenv>
#include <limits>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant only points at storage held elsewhere, so nothing is freed; for other
  // variants, arrays, BSTRs and interface references are released, and all other types hold plain
  // values.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      SafeArrayDestroy(v->parray);
    } else {
      switch (v->vt) {
        case VT_BSTR:
          SysFreeString(v->bstrVal);
          break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
          if (v->punkVal) v->punkVal->Release();
          break;
        default:
          break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Self-copy returns early because clearing dest would free the very value being copied.
  if (dest == src) return S_OK;
  VARIANT tmp;
  VariantInit(&tmp);
  // The shallow copy carries vt and plain values. Owned parts are then replaced by duplicates, and
  // an early failure returns before dest is touched.
  tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (src->parray) {
        HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR) {
      if (src->bstrVal) {
        // Copying by byte length keeps embedded nulls and odd byte counts intact.
        tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
        if (!tmp.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
      if (tmp.punkVal) tmp.punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  VARIANT value;
  VariantInit(&value);
  VARTYPE vt = VARTYPE(src->vt & ~VT_BYREF);
  if (!src->byref) return E_INVALIDARG;
  // A reference to a VARIANT is followed recursively, so the copy gets that variant's value.
  if (vt == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
  // value borrows the pointed-to payload without owning it, and VariantCopy below makes dest's own
  // duplicate; e.g. VT_BYREF|VT_I4 pointing at 7 yields VT_I4 7. value is never cleared since it
  // owns nothing.
  value.vt = vt;
  if (vt & VT_ARRAY) {
    value.parray = *src->pparray;
  } else {
    switch (vt) {
      // Scalars are read by width, so VT_R4 moves through the 32-bit slot and VT_R8 or VT_DATE
      // through the 64-bit one.
      case VT_I2: case VT_BOOL: case VT_UI2: value.iVal = *src->piVal; break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: value.lVal = *src->plVal; break;
      case VT_R8: case VT_DATE: case VT_I8: case VT_UI8: case VT_CY: value.llVal = *src->pllVal; break;
      case VT_UI1: case VT_I1: value.bVal = *src->pbVal; break;
      case VT_BSTR: value.bstrVal = *src->pbstrVal; break;
      case VT_UNKNOWN: case VT_DISPATCH: value.punkVal = *src->ppunkVal; break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

namespace {

// VT_CY and VT_DECIMAL are absent, so number and text conversions refuse them with
// DISP_E_TYPEMISMATCH.
bool IsNumeric(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BOOL: case VT_UI1: case VT_I1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// A number as exact integer or double.
struct Number {
  bool isInt = true;
  long long i = 0;
  unsigned long long u = 0;  // for VT_UI8 above the signed range
  bool big = false;
  double d = 0;
};

Number ReadNumber(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    case VT_I2: n.i = v.iVal; break;
    case VT_BOOL: n.i = v.boolVal; break;
    case VT_UI2: n.i = v.uiVal; break;
    case VT_I4: case VT_INT: case VT_ERROR: n.i = v.lVal; break;
    case VT_UI4: case VT_UINT: n.i = v.ulVal; break;
    case VT_UI1: n.i = v.bVal; break;
    case VT_I1: n.i = v.cVal; break;
    case VT_I8: n.i = v.llVal; break;
    case VT_UI8:
      // Values above INT64_MAX cannot fit in i and become doubles, e.g. 2^63 is read as
      // 9.223372036854775808e18.
      if (v.ullVal > (unsigned long long)std::numeric_limits<long long>::max()) {
        n.isInt = false;
        n.d = double(v.ullVal);
      } else {
        n.i = (long long)v.ullVal;
      }
      break;
    case VT_R4: n.isInt = false; n.d = v.fltVal; break;
    case VT_R8: case VT_DATE: n.isInt = false; n.d = v.dblVal; break;
    default: break;
  }
  return n;
}

// Doubles round to the nearest integer, halves to even.
HRESULT ToInteger(const Number& n, long long lo, long long hi, long long& out) {
  if (n.isInt) {
    if (n.i < lo || n.i > hi) return DISP_E_OVERFLOW;
    out = n.i;
    return S_OK;
  }
  if (std::isnan(n.d)) return DISP_E_OVERFLOW;
  // nearbyint follows the current rounding mode. In the default mode halves go to even, so 2.5
  // gives 2 and 3.5 gives 4, and for VT_UI1 255.5 rounds to 256 and is rejected.
  double r = std::nearbyint(n.d);
  if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;
  out = (long long)r;
  return S_OK;
}

HRESULT NumberToType(const Number& n, VARTYPE vt, VARIANT& out) {
  long long i = 0;
  HRESULT hr = S_OK;
  // Clearing the whole 64-bit slot first means narrower writes leave no stale upper bytes.
  out.llVal = 0;
  switch (vt) {
    case VT_I2: hr = ToInteger(n, -32768, 32767, i); out.iVal = SHORT(i); break;
    case VT_UI2: hr = ToInteger(n, 0, 65535, i); out.uiVal = USHORT(i); break;
    case VT_I4: case VT_INT: case VT_ERROR: hr = ToInteger(n, INT32_MIN, INT32_MAX, i); out.lVal = LONG(i); break;
    case VT_UI4: case VT_UINT: hr = ToInteger(n, 0, UINT32_MAX, i); out.ulVal = ULONG(i); break;
    case VT_UI1: hr = ToInteger(n, 0, 255, i); out.bVal = BYTE(i); break;
    case VT_I1: hr = ToInteger(n, -128, 127, i); out.cVal = char(i); break;
    case VT_I8: hr = ToInteger(n, INT64_MIN, INT64_MAX, i); out.llVal = i; break;
    case VT_UI8: hr = ToInteger(n, 0, INT64_MAX, i); out.ullVal = (unsigned long long)i; break;
    case VT_BOOL: out.boolVal = (n.isInt ? n.i != 0 : n.d != 0) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: {
      double d = n.isInt ? double(n.i) : n.d;
      // Finite values beyond the float range fail; infinities and NaN pass through as float.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out.fltVal = float(d);
      break;
    }
    case VT_R8: case VT_DATE: out.dblVal = n.isInt ? double(n.i) : n.d; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  // vt is set only after the range check passes, so after a failure out keeps the type the caller
  // initialised it with.
  out.vt = vt;
  return S_OK;
}

std::string NumberText(const VARIANT& v, USHORT flags) {
  if (v.vt == VT_BOOL) {
    if (flags & VARIANT_ALPHABOOL) return v.boolVal ? "True" : "False";
    return v.boolVal ? "-1" : "0";
  }
  // VT_R4 is formatted from the float widened to double. VT_UI8 is printed unsigned directly,
  // since ReadNumber turns values above INT64_MAX into doubles.
  if (v.vt == VT_R4) return tqv::text::FormatDouble(double(v.fltVal));
  Number n = ReadNumber(v);
  if (v.vt == VT_UI8) return std::to_string(v.ullVal);
  if (n.isInt) return std::to_string(n.i);
  return tqv::text::FormatDouble(n.d);
}

HRESULT TextToType(std::u16string_view text, VARTYPE vt, VARIANT& out) {
  std::string s = tqv::text::WideToAnsi(text);
  // For a bool target, "true" and "false" match case-insensitively after trimming spaces and tabs.
  // Other text falls to number parsing, where "-1" or "5" give VARIANT_TRUE and "0" gives
  // VARIANT_FALSE.
  if (vt == VT_BOOL) {
    std::string t = s;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    if (tqv::text::EqualsNoCase(t, "true")) {
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (tqv::text::EqualsNoCase(t, "false")) {
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  // Integer parsing is tried first so "42" stays exact; "2.5" parses as a double and is rounded
  // for an integer target.
  if (auto i = tqv::text::ParseInt(s)) {
    n.i = *i;
  } else if (auto d = tqv::text::ParseDouble(s)) {
    n.isInt = false;
    n.d = *d;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return NumberToType(n, vt, out);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT in;
  VariantInit(&in);
  HRESULT hr = VariantCopyInd(&in, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  // Branches are tested in order, so a same-type request such as VT_BSTR to VT_BSTR moves the copy
  // unchanged before any special target or source is considered.
  if (in.vt == vt) {
    out = in;
    VariantInit(&in);
  } else if (vt == VT_VARIANT) {
    out = in;
    VariantInit(&in);
  } else if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if (vt == VT_NULL) {
    out.vt = VT_NULL;
  } else if (in.vt == VT_EMPTY) {
    if (vt == VT_BSTR) {
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocString(u"");
    } else {
      Number zero;
      hr = NumberToType(zero, vt, out);
    }
  } else if (in.vt == VT_NULL) {
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_BSTR && IsNumeric(in.vt)) {
    std::u16string text = tqv::text::AnsiToWide(NumberText(in, flags));
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  } else if (in.vt == VT_BSTR && IsNumeric(vt)) {
    hr = TextToType(tqv::com::BstrView(in.bstrVal), vt, out);
  } else if (IsNumeric(in.vt) && IsNumeric(vt)) {
    hr = NumberToType(ReadNumber(in), vt, out);
  } else if ((in.vt == VT_UNKNOWN || in.vt == VT_DISPATCH) && (vt == VT_UNKNOWN || vt == VT_DISPATCH)) {
    if (!in.punkVal) {
      out.vt = vt;
      out.punkVal = nullptr;
    } else {
      void* p = nullptr;
      // The reference QueryInterface returns is the one out owns; in's own reference is dropped
      // when in is cleared. A null pointer stays null.
      hr = in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (SUCCEEDED(hr)) {
        out.vt = vt;
        out.punkVal = static_cast<IUnknown*>(p);
      } else {
        hr = DISP_E_TYPEMISMATCH;
      }
    }
  } else if (in.vt == VT_DISPATCH && IsNumeric(vt) == false && vt != VT_BSTR) {
    hr = DISP_E_TYPEMISMATCH;
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  VariantClear(&in);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  // dest is cleared only now, after in was taken as a separate copy, which is why dest may equal
  // src.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt) {
  // The locale argument is ignored, so results match VariantChangeType.
  return VariantChangeType(dest, src, flags, vt);
}

void ClearExcepInfo(EXCEPINFO* e) {
  if (!e) return;
  // The three strings are freed, then the whole structure is reset so no freed pointer stays in
  // it.
  SysFreeString(e->bstrSource);
  SysFreeString(e->bstrDescription);
  SysFreeString(e->bstrHelpFile);
  *e = EXCEPINFO{};
}

namespace tqv::com {

Variant Variant::I4(LONG v) {
  Variant r;
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
Variant Variant::R8(double v) {
  Variant r;
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
Variant Variant::Bool(bool v) {
  Variant r;
  r.vt = VT_BOOL;
  r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
Variant Variant::Str(std::u16string_view v) {
  Variant r;
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocStringLen(v.data(), UINT(v.size()));
  return r;
}
Variant Variant::StrAnsi(std::string_view v) { return Str(text::AnsiToWide(v)); }
// The array is stored as given, without a copy, and the Variant frees it when cleared.
Variant Variant::Array(SAFEARRAY* a, VARTYPE elementVt) {
  Variant r;
  r.vt = VARTYPE(VT_ARRAY | elementVt);
  r.parray = a;
  return r;
}
Variant Variant::Unknown(IUnknown* p) {
  Variant r;
  r.vt = VT_UNKNOWN;
  r.punkVal = p;
  if (p) p->AddRef();
  return r;
}
Variant Variant::Dispatch(IDispatch* p) {
  // An IDispatch is an IUnknown at the same address: the one pointer slot
  // holds either.
  Variant r = Unknown(p);
  r.vt = VT_DISPATCH;
  return r;
}
std::u16string Variant::ToWide() const {
  Variant t;
  // VARIANT_ALPHABOOL makes booleans read "True"/"False". A failed conversion returns the same
  // empty text as an empty string would.
  if (FAILED(VariantChangeType(&t, this, VARIANT_ALPHABOOL, VT_BSTR))) return {};
  return std::u16string(BstrView(t.bstrVal));
}

ULONG ScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: case VT_UI4: case VT_INT: case VT_UINT: return 4;
    case VT_R8: case VT_DATE: case VT_I8: case VT_UI8: case VT_CY: return 8;
    case VT_UI1: case VT_I1: return 1;
    default: return 0;
  }
}

}  // namespace tqv::com
