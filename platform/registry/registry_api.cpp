// The Win32 registry functions over the store.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/registry/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"
#include "platform/registry/value_kinds.h"

using tqv::registry::detail::Db;
using tqv::registry::detail::Err;
using tqv::registry::detail::KeyId;
using tqv::registry::detail::OpenKey;
using tqv::registry::detail::Run;

namespace {

// Standard and generic access bits that MapAccess strips from a request or maps to key rights;
// kWow64Flags is the pair of view-selection bits, which are dropped and never appear in the
// granted rights.
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kWow64Flags = 0x0300;
// Rights that change a key; refused on read-only keys.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

// The rights a request asks for, with generic rights mapped to key rights.
REGSAM MapAccess(REGSAM sam, bool readOnly) {
  // Keeps only the specific bits. Example: sam = 0x80000000 (generic read) leaves r = 0, then the
  // next line adds KEY_READ, giving 0x20019.
  REGSAM r = sam & ~(kWow64Flags | kMaximumAllowed | kGenericAll | kGenericExecute | kGenericWrite | kGenericRead);
  if (sam & (kGenericRead | kGenericExecute)) r |= KEY_READ;
  if (sam & kGenericWrite) r |= KEY_WRITE;
  if (sam & kGenericAll) r |= KEY_ALL_ACCESS;
  // On a read-only key, maximum-allowed grants only KEY_READ, so the write-rights check in the
  // open and create functions lets the open through instead of refusing it with 5.
  if (sam & kMaximumAllowed) r |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
  return r;
}

// Splits a subkey path at "\". Null or "" is the key itself; one trailing
// "\" is allowed; a leading "\" or an empty name inside is not.
LONG SplitPath(const char* subKey, std::vector<std::string_view>& parts) {
  parts.clear();
  // No parts means the caller works on the key it was given.
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view path(subKey);
  // A lone "\" is refused here, before the trailing separator would be stripped to an empty path.
  if (path.front() == '\\') return Err(ERROR_BAD_PATHNAME);
  if (path.back() == '\\') path.remove_suffix(1);
  std::size_t start = 0;
  // The "<=" takes the last part after the final separator. Example "A\B": A is taken from 0..1,
  // start becomes 2, find gives npos so end is 3, B is taken, start becomes 4 and the loop ends.
  // "A\\B" yields an empty part and fails.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty()) return Err(ERROR_BAD_PATHNAME);
    // Each name is capped separately; the whole path has no limit here.
    if (part.size() > tqv::registry::detail::kMaxKeyNameLength) return Err(ERROR_INVALID_PARAMETER);
    parts.push_back(part);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The key behind a handle: predefined roots have every right; an open handle
// of another store is invalid, one of a deleted key gives 1018.
LONG Resolve(Db& db, HKEY key, bool create, OpenKey& out) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  using tqv::registry::detail::Root;
  // Predefined roots get full access and the current generation, so their checks never fail for
  // lack of rights.
  out.access = KEY_ALL_ACCESS;
  out.generation = db.generation();
  if (key == HKEY_CLASSES_ROOT) {
    // HKCR's key may not exist yet: with create set, ClassesId makes it; otherwise a missing one
    // gives 2.
    out.id = db.ClassesId(create);
    return out.id ? ERROR_SUCCESS : Err(ERROR_FILE_NOT_FOUND);
  }
  if (key == HKEY_LOCAL_MACHINE) {
    out.id = db.RootId(Root::LocalMachine);
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CURRENT_USER) {
    out.id = db.RootId(Root::CurrentUser);
    return ERROR_SUCCESS;
  }
  if (key == HKEY_USERS) {
    out.id = db.RootId(Root::Users);
    return ERROR_SUCCESS;
  }
  // Any other value in the predefined-handle range is a root this store does not hold.
  if (value >= 0x80000000u && value <= 0xFFFFFFFFu) return Err(ERROR_INVALID_HANDLE);
  auto open = tqv::registry::detail::FindHandle(key);
  // A handle opened under another generation of the store is refused even if its id exists now.
  if (!open || open->generation != db.generation()) return Err(ERROR_INVALID_HANDLE);
  // The handle is still open, but its key was deleted since it was opened.
  if (!db.GetKey(open->id)) return Err(ERROR_KEY_DELETED);
  out = *open;
  return ERROR_SUCCESS;
}

// Walks the path below a key; 2 when a part is missing.
LONG Walk(Db& db, KeyId from, const std::vector<std::string_view>& parts, KeyId& out) {
  // With no parts, the result is the starting key itself.
  KeyId id = from;
  for (auto part : parts) {
    auto child = db.FindChild(id, part);
    if (!child) return Err(ERROR_FILE_NOT_FOUND);
    id = *child;
  }
  out = id;
  return ERROR_SUCCESS;
}

// The existing key at parts below an open key (or predefined root).
LONG FindSubKey(Db& db, HKEY key, const std::vector<std::string_view>& parts, KeyId& out) {
  OpenKey k;
  if (LONG r = Resolve(db, key, false, k)) return r;
  return Walk(db, k.id, parts, out);
}

// A change, in one writing transaction, to the existing key at subKey below
// an open key: change(db, id, parts) with the key's id and the path's parts.
template <class Change>
LONG ChangeSubKey(HKEY key, const char* subKey, Change change) {
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, parts)) return e;
  // The path is split before the transaction because splitting needs no store.
  return Run(true, [&](Db& db) -> LONG {
    KeyId id;
    if (LONG r = FindSubKey(db, key, parts, id)) return r;
    return change(db, id, parts);
  });
}

// A null name is the empty name, the key's default value.
std::string_view ValueName(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// Copies data into a caller's buffer the Win32 way: size query when data is
// null, 234 with the needed size when the buffer is too small.
LONG PutData(const std::string& value, BYTE* data, DWORD* cbData) {
  DWORD size = static_cast<DWORD>(value.size());
  // Size query: with no buffer, only the needed size is reported; cbData may be null as well.
  if (!data) {
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  }
  if (!cbData) return Err(ERROR_INVALID_PARAMETER);
  // The buffer is left untouched when too small; only the needed size comes back.
  if (*cbData < size) {
    *cbData = size;
    return Err(ERROR_MORE_DATA);
  }
  if (size) std::memcpy(data, value.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

void PutFileTime(std::int64_t t, FILETIME* out) {
  if (!out) return;
  // Splits the 64-bit time into halves. Example: t = 0x100000002 gives low 2 and high 1.
  out->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) >> 32);
}

// No class names are stored, so the length is always reported as 0, and the buffer is emptied when
// it has room.
void ClearClass(char* className, DWORD* cchClass) {
  if (className && cchClass && *cchClass > 0) className[0] = '\0';
  if (cchClass) *cchClass = 0;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM sam, PHKEY result) {
  // The result is cleared first, so every failure leaves the caller a null handle.
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, parts)) return e;
  OpenKey opened;
  LONG e = Run(false, [&](Db& db) -> LONG {
    OpenKey parent;
    if (LONG r = Resolve(db, key, false, parent)) return r;
    KeyId id;
    if (LONG r = Walk(db, parent.id, parts, id)) return r;
    auto row = db.GetKey(id);
    // The rights are mapped against this key's flag, so asking for write access on a read-only key
    // gives 5.
    REGSAM access = MapAccess(sam, row->readOnly);
    if (row->readOnly && (access & kWriteRights)) return Err(ERROR_ACCESS_DENIED);
    opened = OpenKey{id, access, db.generation()};
    return ERROR_SUCCESS;
  });
  // The handle is registered only after the read transaction succeeded.
  if (e == ERROR_SUCCESS) *result = tqv::registry::detail::AddHandle(opened);
  return e;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM sam,
                     void* security, PHKEY result, DWORD* disposition) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, parts)) return e;
  OpenKey opened;
  DWORD how = REG_OPENED_EXISTING_KEY;
  LONG e = Run(true, [&](Db& db) -> LONG {
    how = REG_OPENED_EXISTING_KEY;
    OpenKey parent;
    // Creation passes create, so HKCR's key comes into being when needed.
    if (LONG r = Resolve(db, key, true, parent)) return r;
    KeyId id = parent.id;
    std::int64_t now = tqv::registry::detail::NowFileTime();
    for (auto part : parts) {
      auto child = db.FindChild(id, part);
      if (!child) {
        // Creating a level needs KEY_CREATE_SUB_KEY on the caller's handle, and a writable parent
        // at that level. Example: for "A\B" with only A present, A must not be read-only.
        if (!(parent.access & KEY_CREATE_SUB_KEY)) return Err(ERROR_ACCESS_DENIED);
        if (db.GetKey(id)->readOnly) return Err(ERROR_ACCESS_DENIED);
        child = db.CreateChild(id, part, now);
        // The disposition says "created" when any level of the path was new.
        how = REG_CREATED_NEW_KEY;
      }
      id = *child;
    }
    auto row = db.GetKey(id);
    REGSAM access = MapAccess(sam, row->readOnly);
    if (row->readOnly && (access & kWriteRights)) return Err(ERROR_ACCESS_DENIED);
    opened = OpenKey{id, access, db.generation()};
    return ERROR_SUCCESS;
  });
  if (e == ERROR_SUCCESS) {
    *result = tqv::registry::detail::AddHandle(opened);
    // The disposition is written only on success.
    if (disposition) *disposition = how;
  }
  return e;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData) {
  // Data without a size is refused; a null size with null data is a type-only query.
  if (data && !cbData) return Err(ERROR_INVALID_PARAMETER);
  return Run(false, [&](Db& db) -> LONG {
    OpenKey k;
    if (LONG r = Resolve(db, key, false, k)) return r;
    // Reading a value needs KEY_QUERY_VALUE on the handle; predefined roots always have it.
    if (!(k.access & KEY_QUERY_VALUE)) return Err(ERROR_ACCESS_DENIED);
    auto value = db.GetValue(k.id, ValueName(valueName));
    if (!value) return Err(ERROR_FILE_NOT_FOUND);
    if (type) *type = value->type;
    return PutData(value->data, data, cbData);
  });
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
  std::string_view name = ValueName(valueName);
  // Name length is checked before any store access.
  if (name.size() > tqv::registry::detail::kMaxValueNameLength) return Err(ERROR_INVALID_PARAMETER);
  // A null buffer is allowed only with size 0, which stores an empty value.
  if (!data && cbData) return Err(ERROR_INVALID_PARAMETER);
  std::string_view bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
  return Run(true, [&](Db& db) -> LONG {
    OpenKey k;
    if (LONG r = Resolve(db, key, true, k)) return r;
    if (!(k.access & KEY_SET_VALUE)) return Err(ERROR_ACCESS_DENIED);
    const auto row = db.GetKey(k.id);
    if (row->readOnly) return Err(ERROR_ACCESS_DENIED);
    // As on Windows, the roots of the machine and of the users are no keys
    // of their own and hold no values (HKEY_CURRENT_USER's root does).
    if (row->parent == 0 && row->name != "HKEY_CURRENT_USER") return Err(ERROR_ACCESS_DENIED);
    // Storing the value also moves the key's last-write time.
    db.SetValue(k.id, name, type, bytes);
    db.Touch(k.id, tqv::registry::detail::NowFileTime());
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* className,
                   DWORD* cchClass, FILETIME* lastWriteTime) {
  // The name buffer and its size are required; the class and time outputs are optional.
  if (!name || !cchName) return Err(ERROR_INVALID_PARAMETER);
  return Run(false, [&](Db& db) -> LONG {
    OpenKey k;
    if (LONG r = Resolve(db, key, false, k)) return r;
    if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return Err(ERROR_ACCESS_DENIED);
    std::int64_t written = 0;
    auto child = db.ChildAt(k.id, index, &written);
    if (!child) return Err(ERROR_NO_MORE_ITEMS);
    // cchName must have room for the terminating zero. Example: "Run" needs at least 4; with 3 the
    // result is 234, and cchName is not updated, unlike PutData.
    if (*cchName <= child->size()) return Err(ERROR_MORE_DATA);
    std::memcpy(name, child->data(), child->size());
    name[child->size()] = '\0';
    *cchName = static_cast<DWORD>(child->size());
    ClearClass(className, cchClass);
    PutFileTime(written, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* cchValueName, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* cbData) {
  if (!valueName || !cchValueName) return Err(ERROR_INVALID_PARAMETER);
  if (data && !cbData) return Err(ERROR_INVALID_PARAMETER);
  return Run(false, [&](Db& db) -> LONG {
    OpenKey k;
    if (LONG r = Resolve(db, key, false, k)) return r;
    if (!(k.access & KEY_QUERY_VALUE)) return Err(ERROR_ACCESS_DENIED);
    auto value = db.ValueAt(k.id, index);
    if (!value) return Err(ERROR_NO_MORE_ITEMS);
    // The same room rule for the zero as in RegEnumKeyExA.
    if (*cchValueName <= value->name.size()) return Err(ERROR_MORE_DATA);
    std::memcpy(valueName, value->name.data(), value->name.size());
    valueName[value->name.size()] = '\0';
    *cchValueName = static_cast<DWORD>(value->name.size());
    if (type) *type = value->type;
    // The name is already written when a too-small data buffer then returns 234.
    return PutData(value->data, data, cbData);
  });
}

LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* cchClass, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  return Run(false, [&](Db& db) -> LONG {
    OpenKey k;
    if (LONG r = Resolve(db, key, false, k)) return r;
    if (!(k.access & KEY_QUERY_VALUE)) return Err(ERROR_ACCESS_DENIED);
    // Counts and maximum lengths come from the store; class and security sizes are always reported
    // as 0.
    auto info = db.Info(k.id);
    auto row = db.GetKey(k.id);
    ClearClass(className, cchClass);
    if (subKeys) *subKeys = info.subKeys;
    if (maxSubKeyLen) *maxSubKeyLen = info.maxSubKeyLen;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = info.values;
    if (maxValueNameLen) *maxValueNameLen = info.maxValueNameLen;
    if (maxValueLen) *maxValueLen = info.maxValueLen;
    if (securityDescriptor) *securityDescriptor = 0;
    PutFileTime(row->lastWrite, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  return Run(true, [&](Db& db) -> LONG {
    OpenKey k;
    // No create here, so deleting a value never makes HKCR's key.
    if (LONG r = Resolve(db, key, false, k)) return r;
    if (!(k.access & KEY_SET_VALUE)) return Err(ERROR_ACCESS_DENIED);
    if (db.GetKey(k.id)->readOnly) return Err(ERROR_ACCESS_DENIED);
    // A missing value gives 2 and leaves the last-write time as it was.
    if (!db.DeleteValue(k.id, ValueName(valueName))) return Err(ERROR_FILE_NOT_FOUND);
    db.Touch(k.id, tqv::registry::detail::NowFileTime());
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  return ChangeSubKey(key, subKey, [](Db& db, KeyId id, const std::vector<std::string_view>&) -> LONG {
    auto row = db.GetKey(id);
    // Roots (no parent) and the classes key cannot be deleted.
    if (row->parent == 0 || id == db.ClassesId(false)) return Err(ERROR_ACCESS_DENIED);
    if (db.HasChildren(id)) return Err(ERROR_ACCESS_DENIED);
    // Both the key and its parent must be writable, since the parent loses a subkey.
    if (row->readOnly || db.GetKey(row->parent)->readOnly) return Err(ERROR_ACCESS_DENIED);
    db.DeleteKeys({id});
    // The parent's last-write time records the removal.
    db.Touch(row->parent, tqv::registry::detail::NowFileTime());
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeA(HKEY key, const char* subKey) {
  return ChangeSubKey(key, subKey, [](Db& db, KeyId id, const std::vector<std::string_view>& parts) -> LONG {
    auto row = db.GetKey(id);
    std::int64_t now = tqv::registry::detail::NowFileTime();
    // The first entry of Subtree is the key itself; the erase below relies on this.
    std::vector<KeyId> doomed = db.Subtree(id);
    // The key itself stays when no subkey was named, or when it is a root or the classes key.
    // Example: RegDeleteTreeA(h, nullptr) empties h; RegDeleteTreeA(HKEY_LOCAL_MACHINE,
    // "SOFTWARE\X") removes X.
    bool keepTop = parts.empty() || row->parent == 0 || id == db.ClassesId(false);
    if (keepTop) {
      // The key stays; its values and subkeys go.
      doomed.erase(doomed.begin());
      // An empty read-only key is not refused, because nothing would change.
      if (row->readOnly && (!doomed.empty() || db.HasValues(id))) return Err(ERROR_ACCESS_DENIED);
    } else if (db.GetKey(row->parent)->readOnly) {
      return Err(ERROR_ACCESS_DENIED);
    }
    // Every key is checked before anything is deleted, so a refusal removes nothing.
    for (KeyId d : doomed) {
      if (db.GetKey(d)->readOnly) return Err(ERROR_ACCESS_DENIED);
    }
    if (keepTop) {
      // Names are collected first, because deleting during index-based enumeration would shift the
      // indexes and skip values.
      std::vector<std::string> names;
      for (DWORD i = 0;; ++i) {
        auto v = db.ValueAt(id, i);
        if (!v) break;
        names.push_back(v->name);
      }
      for (const auto& n : names) db.DeleteValue(id, n);
      db.Touch(id, now);
    } else {
      db.Touch(row->parent, now);
    }
    db.DeleteKeys(doomed);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  // Predefined roots are never registered as handles, so closing one is a no-op.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS) {
    return ERROR_SUCCESS;
  }
  if (value >= 0x80000000u && value <= 0xFFFFFFFFu) return Err(ERROR_INVALID_HANDLE);
  // An unknown or already closed handle gives 6.
  return tqv::registry::detail::RemoveHandle(key) ? ERROR_SUCCESS : Err(ERROR_INVALID_HANDLE);
}

LONG RegFlushKey(HKEY key) {
  // The key only has to be a valid handle; Flush takes no key, so the key does not choose what is
  // flushed.
  LONG e = Run(false, [&](Db& db) -> LONG {
    OpenKey k;
    return Resolve(db, key, false, k);
  });
  if (e) return e;
  return tqv::registry::detail::Flush();
}

LONG RegConnectRegistryA(const char* machineName, HKEY key, PHKEY result) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  // A null name means this computer; IsThisComputer decides every other name.
  if (machineName && !tqv::process::IsThisComputer(machineName)) return Err(ERROR_BAD_NETPATH);
  if (key != HKEY_CLASSES_ROOT && key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE && key != HKEY_USERS) {
    return Err(ERROR_INVALID_HANDLE);
  }
  *result = key;
  return ERROR_SUCCESS;
}

namespace tqv::registry {

LONG SetKeyReadOnly(HKEY root, const char* subKey, bool readOnly) {
  // No access check is made, so this also changes keys that are already read-only, and roots.
  return ChangeSubKey(root, subKey, [&](Db& db, KeyId id, const std::vector<std::string_view>&) -> LONG {
    db.SetReadOnly(id, readOnly);
    return ERROR_SUCCESS;
  });
}

}  // namespace tqv::registry
