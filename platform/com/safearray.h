#pragma once
// SAFEARRAY: arrays of automation values with bounds per dimension. Index
// arrays and bounds name the dimensions left to right (the first dimension
// varies fastest in memory); an empty dimension has upper bound lower - 1.
#include "platform/base/win_errors.h"
#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements = 0;
  LONG lLbound = 0;
};

// fFeatures flags.
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct SAFEARRAY {
  USHORT cDims = 0;
  USHORT fFeatures = 0;
  ULONG cbElements = 0;
  ULONG cLocks = 0;
  void* pvData = nullptr;
  // Bounds as stored: rgsabound[0] is the last (rightmost) dimension.
  SAFEARRAYBOUND rgsabound[1];
};

// Element types: VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE, VT_BSTR, VT_ERROR,
// VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH, VT_UI1, VT_I8, VT_UI4, VT_INT,
// VT_UINT. bounds[0] is the first dimension. Null on a bad type or count.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
// nDim counts from 1 (the first dimension).
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* lbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* ubound);
// indices[0] is the index in the first dimension. BSTR, VARIANT and interface
// elements are copied in both directions (the caller frees what it gets).
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** ptr);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
// Changes the element count of the last dimension, keeping the contents.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* lastBound);

namespace tqv::com {
// Total number of elements of all dimensions.
ULONG SafeArrayElementCount(const SAFEARRAY* psa);
// A one-dimensional array of BSTR (lower bound 0) from texts.
SAFEARRAY* MakeBstrVector(const std::u16string* texts, std::size_t count);
}  // namespace tqv::com
