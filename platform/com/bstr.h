#pragma once
// BSTR: a UTF-16 text allocated with its byte length (32 bits) stored just
// before the first character and a terminating zero after the last. A null
// BSTR counts as the empty text everywhere.
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/win_types.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
// len characters from text (text may be null: the characters are zero).
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// len bytes from bytes (null: zero bytes); the byte length may be odd.
BSTR SysAllocStringByteLen(const char* bytes, UINT len);
// Replaces *target with a copy of text; FALSE when out of memory.
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

namespace tqv::com {

// A BSTR owned by this object.
class Bstr {
 public:
  Bstr() = default;
  Bstr(std::nullptr_t) {}
  explicit Bstr(std::u16string_view text);
  explicit Bstr(const char16_t* text);
  // From Windows-1252 bytes.
  static Bstr FromAnsi(std::string_view ansi);
  // Takes ownership of an allocated BSTR.
  static Bstr Adopt(BSTR b) {
    Bstr r;
    r.b_ = b;
    return r;
  }
  // Copies a BSTR owned by someone else.
  static Bstr Copy(BSTR b) { return b ? Bstr(std::u16string_view(b, SysStringLen(b))) : Bstr(); }
  Bstr(const Bstr& o);
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(const Bstr& o);
  Bstr& operator=(Bstr&& o) noexcept;
  ~Bstr() { SysFreeString(b_); }

  BSTR Get() const { return b_; }
  // Frees the current text and gives the address for an [out] BSTR.
  BSTR* Put();
  // Gives up ownership (for returning through an [out] BSTR*).
  BSTR Detach() { return std::exchange(b_, nullptr); }
  // A new copy for an [out] BSTR*.
  BSTR CopyOut() const;
  UINT Length() const { return SysStringLen(b_); }
  bool Empty() const { return Length() == 0; }
  std::u16string_view View() const { return {b_ ? b_ : u"", Length()}; }
  std::u16string Wide() const { return std::u16string(View()); }
  // As Windows-1252 bytes (characters without a form there become '?').
  std::string Ansi() const;
  operator BSTR() const { return b_; }

 private:
  BSTR b_ = nullptr;
};

inline std::u16string_view BstrView(BSTR b) { return {b ? b : u"", SysStringLen(b)}; }

}  // namespace tqv::com
