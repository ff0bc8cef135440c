/*
 * Implements the SAFEARRAY API on plain heap memory. Each descriptor is allocated with a hidden
 * element-type word in front of it, and every element operation reads its type from that word.
 * Bounds are stored in reverse, so the last dimension sits at rgsabound[0], while Bound() lets
 * callers work first-dimension-first. Elements lie in memory with the first dimension varying
 * fastest. Array, BSTR, interface and VARIANT elements are owned by the array and released on
 * destroy, on redim and on overwrite. The lock count blocks destroy and redim.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/com/dispatch.h"

namespace {

// The element type is kept in a hidden word in front of the descriptor.
struct Header {
  // Read back through HiddenVt and never written after AllocDescriptor.
  VARTYPE vt;
  // Aligning to max_align_t puts the SAFEARRAY that follows on a fully aligned address.
  // offsetof(Header, descriptor) is the distance from the block start to the descriptor.
  alignas(std::max_align_t) unsigned char descriptor[1];
};

// A zero return marks a type this array cannot hold, and SafeArrayCreate refuses it.
ULONG ElementSize(VARTYPE vt) {
  if (ULONG n = tqv::com::ScalarSize(vt)) return n;
  switch (vt) {
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Only valid for descriptors made by AllocDescriptor, because it steps back to the Header in front
// of psa.
VARTYPE& HiddenVt(SAFEARRAY* psa) {
  auto* bytes = reinterpret_cast<unsigned char*>(psa) - offsetof(Header, descriptor);
  return reinterpret_cast<Header*>(bytes)->vt;
}

SAFEARRAY* AllocDescriptor(VARTYPE vt, UINT cDims) {
  // SAFEARRAY already holds one bound, so only cDims - 1 more are added. cDims is at least 1 here
  // because SafeArrayCreate rejects zero.
  std::size_t size = offsetof(Header, descriptor) + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  // calloc leaves cLocks and pvData zero, and later code relies on both.
  auto* raw = static_cast<unsigned char*>(std::calloc(1, size));
  if (!raw) return nullptr;
  reinterpret_cast<Header*>(raw)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(raw + offsetof(Header, descriptor));
  psa->cDims = USHORT(cDims);
  psa->cbElements = ElementSize(vt);
  psa->fFeatures = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) psa->fFeatures |= FADF_BSTR;
  if (vt == VT_UNKNOWN) psa->fFeatures |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) psa->fFeatures |= FADF_DISPATCH;
  if (vt == VT_VARIANT) psa->fFeatures |= FADF_VARIANT;
  return psa;
}

void FreeDescriptor(SAFEARRAY* psa) {
  std::free(reinterpret_cast<unsigned char*>(psa) - offsetof(Header, descriptor));
}

// Bound of dimension d (0 = first dimension).
SAFEARRAYBOUND& Bound(SAFEARRAY* psa, UINT d) { return psa->rgsabound[psa->cDims - 1 - d]; }

// The count is taken from the bounds, so the descriptor must still be intact when this runs.
void ClearElements(SAFEARRAY* psa) {
  VARTYPE vt = HiddenVt(psa);
  ULONG n = tqv::com::SafeArrayElementCount(psa);
  if (!psa->pvData) return;
  if (vt == VT_BSTR) {
    auto* p = static_cast<BSTR*>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) SysFreeString(p[i]), p[i] = nullptr;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    auto* p = static_cast<IUnknown**>(psa->pvData);
    for (ULONG i = 0; i < n; ++i)
      if (p[i]) p[i]->Release(), p[i] = nullptr;
  } else if (vt == VT_VARIANT) {
    auto* p = static_cast<VARIANT*>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) VariantClear(&p[i]);
  }
}

// Makes dest an independent copy of src, with a new BSTR, an extra interface reference or a deep
// VARIANT copy. Other types are copied byte for byte.
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      // Copying by byte length keeps embedded nulls and odd byte counts.
      BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
      if (s && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(dest) = copy;
      return S_OK;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
      IUnknown* p = *static_cast<IUnknown* const*>(src);
      if (p) p->AddRef();
      *static_cast<IUnknown**>(dest) = p;
      return S_OK;
    }
    case VT_VARIANT: {
      auto* d = static_cast<VARIANT*>(dest);
      // VariantCopy clears its destination first, so raw memory must hold a valid empty VARIANT
      // beforehand.
      VariantInit(d);
      return VariantCopy(d, static_cast<const VARIANT*>(src));
    }
    default:
      std::memcpy(dest, src, ElementSize(vt));
      return S_OK;
  }
}

}  // namespace

namespace tqv::com {
ULONG SafeArrayElementCount(const SAFEARRAY* psa) {
  if (!psa) return 0;
  ULONG n = 1;
  // The product of all dimension counts, so any zero-length dimension gives 0.
  for (UINT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
  return n;
}

SAFEARRAY* MakeBstrVector(const std::u16string* texts, std::size_t count) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, ULONG(count));
  if (!psa) return nullptr;
  auto* data = static_cast<BSTR*>(psa->pvData);
  for (std::size_t i = 0; i < count; ++i) data[i] = SysAllocStringLen(texts[i].data(), UINT(texts[i].size()));
  return psa;
}
}  // namespace tqv::com

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds) {
  // The 0xFFFF cap matches the USHORT cDims field.
  if (cDims == 0 || cDims > 0xFFFF || !bounds || ElementSize(vt) == 0) return nullptr;
  SAFEARRAY* psa = AllocDescriptor(vt, cDims);
  if (!psa) return nullptr;
  unsigned long long total = 1;
  for (UINT d = 0; d < cDims; ++d) {
    // Bound() writes each bound into its reversed slot. For bounds {3,0},{4,1}, rgsabound[1] gets
    // {3,0} and rgsabound[0] gets {4,1}.
    Bound(psa, d) = bounds[d];
    total *= bounds[d].cElements;
    // The running product is checked after every dimension, so a huge shape fails here before any
    // allocation is sized from it.
    if (total > 0x7FFFFFFFull) {
      FreeDescriptor(psa);
      return nullptr;
    }
  }
  std::size_t bytes = std::size_t(total) * psa->cbElements;
  // An empty array still receives a one-byte block, so a null pvData always means allocation
  // failure.
  psa->pvData = std::calloc(bytes ? bytes : 1, 1);
  if (!psa->pvData) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // An array that is still locked, for example inside AccessData/UnaccessData, is left untouched.
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  ClearElements(psa);
  std::free(psa->pvData);
  FreeDescriptor(psa);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = HiddenVt(psa);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* lbound) {
  if (!psa || !lbound) return E_INVALIDARG;
  // nDim counts from 1, so nDim 1 is the first dimension.
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *lbound = Bound(psa, nDim - 1).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* ubound) {
  if (!psa || !ubound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = Bound(psa, nDim - 1);
  *ubound = LONG(b.lLbound + LONGLONG(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** ptr) {
  if (!psa || !indices || !ptr) return E_INVALIDARG;
  // The first dimension has stride 1. With dimensions {3,0},{2,1}, indices (1,2) give relative
  // (1,1) and offset 1 + 1*3 = 4.
  unsigned long long offset = 0, stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = Bound(psa, d);
    LONGLONG rel = LONGLONG(indices[d]) - b.lLbound;
    if (rel < 0 || rel >= LONGLONG(b.cElements)) return DISP_E_BADINDEX;
    offset += (unsigned long long)rel * stride;
    stride *= b.cElements;
  }
  *ptr = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value) {
  if (!value) return E_INVALIDARG;
  void* cell = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
  if (FAILED(hr)) return hr;
  // The caller receives its own copy, which it must free.
  return CopyElement(HiddenVt(psa), value, cell);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value) {
  void* cell = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
  if (FAILED(hr)) return hr;
  VARTYPE vt = HiddenVt(psa);
  // BSTR and interface elements are given as the value itself, not its address.
  if (vt == VT_BSTR) {
    BSTR src = const_cast<BSTR>(static_cast<const OLECHAR*>(value));
    // The copy is made before the old string is freed, so storing a cell's own BSTR back still
    // works.
    BSTR copy = src ? SysAllocStringByteLen(reinterpret_cast<const char*>(src), SysStringByteLen(src)) : nullptr;
    if (src && !copy) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(cell));
    *static_cast<BSTR*>(cell) = copy;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    auto* p = static_cast<IUnknown*>(const_cast<void*>(value));
    // AddRef comes before Release, so storing the same pointer again never drops it to zero.
    if (p) p->AddRef();
    IUnknown*& slot = *static_cast<IUnknown**>(cell);
    if (slot) slot->Release();
    slot = p;
    return S_OK;
  }
  if (vt == VT_VARIANT) return VariantCopy(static_cast<VARIANT*>(cell), static_cast<const VARIANT*>(value));
  std::memcpy(cell, value, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  // Each successful access holds one lock until SafeArrayUnaccessData.
  SafeArrayLock(psa);
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = HiddenVt(psa);
  std::vector<SAFEARRAYBOUND> bounds(psa->cDims);
  // Bounds are read first-first, which is the order SafeArrayCreate expects, so the copy keeps the
  // same shape.
  for (UINT d = 0; d < psa->cDims; ++d) bounds[d] = Bound(psa, d);
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds.data());
  if (!copy) return E_OUTOFMEMORY;
  ULONG n = tqv::com::SafeArrayElementCount(psa);
  for (ULONG i = 0; i < n; ++i) {
    HRESULT hr = CopyElement(vt, static_cast<unsigned char*>(copy->pvData) + std::size_t(i) * psa->cbElements,
                             static_cast<unsigned char*>(psa->pvData) + std::size_t(i) * psa->cbElements);
    if (FAILED(hr)) {
      // Destroying the partial copy releases the elements copied so far. The rest are still zeroed
      // from calloc.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* lastBound) {
  if (!psa || !lastBound) return E_INVALIDARG;
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  VARTYPE vt = HiddenVt(psa);
  ULONG oldCount = tqv::com::SafeArrayElementCount(psa);
  // inner is the product of every dimension except the last, the one in rgsabound[0]. For
  // dimensions 3 and 4: oldCount 12 / 4 = 3. Resizing the last dimension to 2 gives newCount 6.
  ULONG inner = psa->cDims > 1 ? oldCount / (psa->rgsabound[0].cElements ? psa->rgsabound[0].cElements : 1) : 1;
  // When the last dimension is empty, oldCount is 0 and the division cannot recover inner, so the
  // product is recomputed.
  if (psa->cDims > 1 && psa->rgsabound[0].cElements == 0) {
    inner = 1;
    for (UINT d = 0; d + 1 < psa->cDims; ++d) inner *= Bound(psa, d).cElements;
  }
  ULONG newCount = inner * lastBound->cElements;
  // The last dimension varies slowest, so shrinking it drops a tail of whole slices. Here that
  // tail is cells 6 to 11, which are released.
  if (newCount < oldCount) {
    for (ULONG i = newCount; i < oldCount; ++i) {
      void* cell = static_cast<unsigned char*>(psa->pvData) + std::size_t(i) * psa->cbElements;
      if (vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(cell));
      else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && *static_cast<IUnknown**>(cell))
        (*static_cast<IUnknown**>(cell))->Release();
      else if (vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(cell));
    }
  }
  void* data = std::realloc(psa->pvData, std::size_t(newCount ? newCount : 1) * psa->cbElements);
  if (!data) return E_OUTOFMEMORY;
  // Added cells start zeroed, which reads as null BSTRs, null interfaces and empty VARIANTs.
  if (newCount > oldCount)
    std::memset(static_cast<unsigned char*>(data) + std::size_t(oldCount) * psa->cbElements, 0,
                std::size_t(newCount - oldCount) * psa->cbElements);
  psa->pvData = data;
  // Only the last dimension's count and lower bound change.
  psa->rgsabound[0] = *lastBound;
  return S_OK;
}
