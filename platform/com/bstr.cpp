/*
 * Allocates each BSTR as one malloc block holding a 32-bit byte count, then the text, then zero
 * bytes. The BSTR points just past the count, so SysFreeString and the length functions step back
 * four bytes. The Bstr class owns one such pointer, copies it by byte length, and converts to and
 * from Windows-1252 through the codepage functions.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

#include "platform/text/codepage.h"

namespace {
// Layout: [uint32 byte count][characters][two zero bytes].
BSTR AllocBytes(const void* src, std::size_t bytes) {
  // The cap keeps the byte count within 32 bits and keeps the size sum below from overflowing.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + 2 + 1));
  if (!block) return nullptr;
  std::uint32_t n = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &n, sizeof n);
  unsigned char* text = block + sizeof n;
  if (src)
    std::memcpy(text, src, bytes);
  else
    std::memset(text, 0, bytes);
  // Three zero bytes give a whole zero OLECHAR even for odd lengths. With 5 bytes, bytes 5 to 7
  // are zero, and the unit at bytes 6 and 7 ends the text. With 4 bytes, bytes 4 and 5 end it.
  text[bytes] = 0;
  text[bytes + 1] = 0;
  text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}
std::size_t WideLength(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return AllocBytes(text, WideLength(text) * sizeof(OLECHAR));
}

// The length is in characters, e.g. len 3 copies 6 bytes.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len) { return AllocBytes(text, std::size_t(len) * sizeof(OLECHAR)); }

BSTR SysAllocStringByteLen(const char* bytes, UINT len) { return AllocBytes(bytes, len); }

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len) {
  if (!target) return FALSE;
  // The copy is made before the old text is freed, so text may be the old string, and *target is
  // unchanged on failure.
  BSTR fresh = SysAllocStringLen(text, len);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  // Null text gives an empty, non-null BSTR.
  return SysReAllocStringLen(target, text, text ? UINT(WideLength(text)) : 0);
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<unsigned char*>(text) - sizeof n, sizeof n);
  return n;
}

// An odd byte count rounds down, e.g. 5 bytes is 2 characters.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

namespace tqv::com {

Bstr::Bstr(std::u16string_view text) : b_(SysAllocStringLen(text.data(), UINT(text.size()))) {}
Bstr::Bstr(const char16_t* text) : b_(SysAllocString(text)) {}
Bstr Bstr::FromAnsi(std::string_view ansi) { return Bstr(text::AnsiToWide(ansi)); }
// Copying by byte length keeps odd lengths and embedded zeros exactly.
Bstr::Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(o.b_), SysStringByteLen(o.b_)) : nullptr) {}
Bstr& Bstr::operator=(const Bstr& o) {
  if (this != &o) {
    // The copy is made first, and the old text is freed by tmp's destructor.
    Bstr tmp(o);
    std::swap(b_, tmp.b_);
  }
  return *this;
}
Bstr& Bstr::operator=(Bstr&& o) noexcept {
  if (this != &o) {
    SysFreeString(b_);
    b_ = std::exchange(o.b_, nullptr);
  }
  return *this;
}
BSTR* Bstr::Put() {
  SysFreeString(b_);
  b_ = nullptr;
  return &b_;
}
// The caller gets its own allocation, and this object keeps its text.
BSTR Bstr::CopyOut() const { return Bstr(*this).Detach(); }
std::string Bstr::Ansi() const { return text::WideToAnsi(View()); }

}  // namespace tqv::com
