#pragma once
// ILocalTest::CountElements as the test server does it, shared with the
// in-process object the session benchmark measures against.
#include "platform/com/com_ptr.h"
#include "platform/memory/hglobal.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::session::testing {

// The number of elements directly in storage.
inline HRESULT CountElements(IStorage* storage, LONG* count) {
  if (!storage || !count) return E_POINTER;
  tqv::com::ComPtr<IEnumSTATSTG> e;
  HRESULT hr = storage->EnumElements(0, nullptr, 0, e.Put());
  if (FAILED(hr)) return hr;
  STATSTG st{};
  ULONG got = 0;
  *count = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    ++*count;
    CoTaskMemFree(st.pwcsName);
  }
  return S_OK;
}

}  // namespace tqv::session::testing
