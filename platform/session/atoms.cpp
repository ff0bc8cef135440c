// Global atoms: kept by the session broker.
#include "platform/session/atoms.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/session/endpoint.h"
#include "platform/session/wire.h"

namespace {

using namespace tqv::session::detail;
namespace wire = tqv::session::wire;

constexpr std::size_t kMaxAtomName = 255;

// "#123" names an integer atom; 0 when the name is no such number.
ATOM IntegerAtom(const char* name) {
  // A name not starting with '#' is a string atom.
  if (name[0] != '#') return 0;
  const char* p = name + 1;
  if (*p == '\0') return 0;
  unsigned long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + static_cast<unsigned long>(*p - '0');
    // The check after each digit keeps `v` from overflowing. For example, "#123" gives 1, 12, 123,
    // while "#49152" reaches MAXINTATOM and returns 0. Such names, and "#0", go to the broker as
    // string atoms.
    if (v >= MAXINTATOM) return 0;
  }
  return static_cast<ATOM>(v);
}

bool CheckName(LPCSTR name, ATOM* integer) {
  *integer = 0;
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A pointer value this small carries the atom number itself (MAKEINTATOM). Numbers 0xC000 and up
  // are refused here.
  if (IS_INTRESOURCE(name)) {
    ATOM a = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    if (a == 0 || a >= MAXINTATOM) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    *integer = a;
    return true;
  }
  std::size_t n = std::strlen(name);
  // Length is counted in bytes.
  if (n == 0 || n > kMaxAtomName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *integer = IntegerAtom(name);
  return true;
}

std::optional<std::string> AtomCall(wire::Type type, const std::string& name, ATOM atom) {
  wire::Writer f(type, NewRequestId());
  // Add and Find carry the name; Name and Delete carry the number.
  if (type == wire::kAtomAdd || type == wire::kAtomFind) f.Str(name);
  else f.U32(atom);
  return Call(f);
}

}  // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
  ATOM integer = 0;
  if (!CheckName(name, &integer)) return 0;
  // Integer atoms are returned as they are, with no broker call and nothing stored.
  if (integer != 0) return integer;
  auto reply = AtomCall(wire::kAtomAdd, name, 0);
  auto r = OkReply(reply, ERROR_NOT_ENOUGH_MEMORY);
  return r ? static_cast<ATOM>(r->U32()) : 0;
}

ATOM GlobalFindAtomA(LPCSTR name) {
  ATOM integer = 0;
  if (!CheckName(name, &integer)) return 0;
  if (integer != 0) return integer;
  auto reply = AtomCall(wire::kAtomFind, name, 0);
  if (reply) {
    wire::Reader r(*reply);
    // The reply holds the status first, then the atom number.
    if (r.U32() == wire::kOk) return static_cast<ATOM>(r.U32());
  }
  // A missing reply and an unknown name both end here.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0 || atom == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name;
  if (atom < MAXINTATOM) {
    // For example, atom 123 is named "#123".
    name = "#" + std::to_string(atom);
  } else {
    auto reply = AtomCall(wire::kAtomName, {}, atom);
    auto r = OkReply(reply, ERROR_INVALID_HANDLE);
    if (!r) {
      // The buffer is emptied only when the broker answered; with no reply at all it is left
      // untouched.
      if (reply) buffer[0] = '\0';
      return 0;
    }
    name = r->Str();
  }
  // For example, with size 4 and name "#123", n is 3: "#12" is copied, ERROR_MORE_DATA is set, and
  // 3 is returned.
  std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  if (n < name.size()) SetLastError(ERROR_MORE_DATA);
  return static_cast<UINT>(n);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  // Integer atoms are not stored, so deleting one succeeds without a call.
  if (atom != 0 && atom < MAXINTATOM) return 0;
  auto reply = AtomCall(wire::kAtomDelete, {}, atom);
  if (reply) {
    wire::Reader r(*reply);
    if (r.U32() == wire::kOk) return 0;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return atom;
}
