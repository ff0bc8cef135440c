/*
 * Gives the storage tests small fixtures: fixed byte patterns, streams written into and read back
 * from a storage by name, sub-storages, a flat listing of a storage tree, streams on global
 * memory, and 4-byte counts. Each helper takes a raw IStorage or returns a ComPtr, so tests can
 * chain them. Every create and open below uses exclusive sharing.
 */
#pragma once
// Helpers shared by the storage tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/testing/memory_storage.h"

namespace tqv::storage::testutil {

using tqv::com::ComPtr;

// The create mode replaces an existing element of the same name, while the open modes fail on a
// missing one.
inline constexpr DWORD kCreateRW = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kOpenRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kOpenR = STGM_READ | STGM_SHARE_EXCLUSIVE;

inline std::string Pattern(std::size_t n, unsigned seed) {
  std::string v(n, '\0');
  // Each byte depends only on its index and the seed. For example, Pattern(3, 3) is the bytes 11,
  // 14, 17, so equal calls give equal strings.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * seed + 11) % 251);
  return v;
}

inline HRESULT PutStream(IStorage* storage, const std::u16string& name, const std::string& bytes) {
  ComPtr<IStream> s;
  HRESULT hr = storage->CreateStream(name.c_str(), kCreateRW, 0, 0, s.Put());
  if (hr < 0) return hr;
  ULONG written = 0;
  // The count of bytes written is not checked; the result is the Write HRESULT, or the
  // CreateStream failure.
  return s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
}

inline std::string GetStream(IStorage* storage, const std::u16string& name) {
  ComPtr<IStream> s;
  // Any result other than S_OK, success codes included, yields the marker text instead of
  // contents.
  if (storage->OpenStream(name.c_str(), nullptr, kOpenR, 0, s.Put()) != S_OK) return "<missing>";
  std::string out;
  char buf[8192];
  for (;;) {
    ULONG got = 0;
    // Reads in 8 KiB pieces until a read fails or returns nothing; a failing read keeps what came
    // before it.
    if (s->Read(buf, sizeof buf, &got) < 0 || got == 0) break;
    out.append(buf, got);
  }
  return out;
}

// The HRESULT is dropped; on failure the returned pointer is empty, so callers test it against
// null.
inline ComPtr<IStorage> SubStorage(IStorage* storage, const std::u16string& name, bool create) {
  ComPtr<IStorage> sub;
  if (create) {
    storage->CreateStorage(name.c_str(), kCreateRW, 0, 0, sub.Put());
  } else {
    storage->OpenStorage(name.c_str(), nullptr, kOpenRW, nullptr, 0, sub.Put());
  }
  return sub;
}

// "name:kind[:size]" of every element, in enumeration order, "/" for levels.
inline void ListTree(IStorage* storage, const std::string& prefix, std::vector<std::string>& out) {
  IEnumSTATSTG* e = nullptr;
  if (storage->EnumElements(0, nullptr, 0, &e) != S_OK) return;
  STATSTG st;
  ULONG got = 0;
  // Takes one element per Next; the caller owns the returned name, which is freed right after it
  // is narrowed.
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    std::string name;
    // Each UTF-16 unit is cast to a char, and the name is widened back the same way below to open
    // a sub-storage.
    for (const char16_t* p = st.pwcsName; *p; ++p) name.push_back(static_cast<char>(*p));
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STREAM) {
      out.push_back(prefix + name + ":" + std::to_string(st.cbSize));
    } else {
      out.push_back(prefix + name + "/");
      ComPtr<IStorage> sub;
      std::u16string wide(name.begin(), name.end());
      // A sub-storage that cannot be opened is still listed, but its children are not.
      if (storage->OpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put()) == S_OK)
        ListTree(sub.Get(), prefix + name + "/", out);
    }
  }
  e->Release();
}

// A new compound file in memory (on global memory); null when it cannot
// be made.
using tqv::testing::MemoryStorage;

// A stream on global memory holding bytes, positioned at its start.
inline ComPtr<IStream> StreamOf(const std::string& bytes) {
  ComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // Rewinds after writing so that the first Read sees the first byte.
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return stream;
}

// n as 4 little-endian bytes.
inline std::string LittleEndian32(std::uint32_t n) {
  std::string s(4, '\0');
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace tqv::storage::testutil
