#pragma once
// The format descriptor of every data exchange between the suite's
// components (client, module, communication setup, print server):
// clipboard format 1, no target device, aspect 0, index -1, and the medium.
// Header only, so that components that do not link the common library can
// use it too.
#include "platform/com/data_object.h"

inline FORMATETC ExchangeFormat(DWORD tymed) {
  FORMATETC f;
  f.cfFormat = 1;
  f.ptd = nullptr;
  f.dwAspect = 0;
  f.lindex = -1;
  f.tymed = tymed;
  return f;
}

// The check of a descriptor a storage exchange receives: format 1, the
// storage medium (or, for a get, a stream), index -1; the failure the first
// wrong field gives.
inline HRESULT CheckExchangeFormat(const FORMATETC* format, bool forGet) {
  if (!format) return E_POINTER;
  if (format->cfFormat != 1) return DV_E_FORMATETC;
  const bool medium = format->tymed == TYMED_ISTORAGE || (forGet && format->tymed == TYMED_ISTREAM);
  if (!medium) return DV_E_TYMED;
  if (format->lindex != -1) return DV_E_LINDEX;
  return S_OK;
}
