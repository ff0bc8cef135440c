/*
 * Wraps one registry key handle together with the path it was opened by. Every open or create
 * passes the new handle to Hold, which closes the old handle first. The remembered path is later
 * split by SplitPath to reach the parent when deleting. A remote open keeps its connected root in
 * m_remoteRoot until another remote connection succeeds or the object is destroyed. Deleting is
 * either by whole tree (DeleteKey) or by pruning: DeleteValue can lead to DeleteKeyIfEmpty, which
 * removes the key through a freshly opened parent and lets that parent climb through
 * PruneEmptyAncestors.
 */
#include "common/Reg.h"

#include <new>
#include <vector>

#include "platform/base/win_errors.h"

namespace {
// Read and write together, so one handle serves queries, sets and deletes.
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
}  // namespace

CReg::CReg() = default;

CReg::~CReg() {
  Close();
  // The key is closed before the remote root it may have been opened under.
  if (m_remoteRoot) RegCloseKey(m_remoteRoot);
}

void CReg::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

void CReg::Hold(HKEY key, const std::string& path) {
  Close();
  m_key = key;
  m_path = path;
}

LONG CReg::Open(const std::string& path) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, kReadWrite, &key);
  if (r == ERROR_SUCCESS) Hold(key, path);
  return r;
}

LONG CReg::Create(const std::string& path, DWORD* disposition) {
  HKEY key = nullptr;
  DWORD disp = 0;
  LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite,
                           nullptr, &key, &disp);
  if (r == ERROR_SUCCESS) {
    Hold(key, path);
    if (disposition) *disposition = disp;
  }
  return r;
}

LONG CReg::CreateSubKey(const CReg& parent, const std::string& name, DWORD* disposition) {
  if (!parent.m_key) return ERROR_INVALID_HANDLE;
  HKEY key = nullptr;
  DWORD disp = 0;
  LONG r = RegCreateKeyExA(parent.m_key, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key,
                           &disp);
  if (r == ERROR_SUCCESS) {
    // Remembers the parent's path plus the name, so later deletes can reach this key's parent by
    // path.
    Hold(key, parent.m_path + "\\" + name);
    if (disposition) *disposition = disp;
  }
  return r;
}

LONG CReg::OpenRemote(const char* computer, const std::string& path) {
  HKEY root = HKEY_LOCAL_MACHINE;
  // A null or empty computer uses the local root and leaves m_remoteRoot as it was.
  if (computer && *computer) {
    HKEY remote = nullptr;
    LONG r = RegConnectRegistryA(computer, HKEY_LOCAL_MACHINE, &remote);
    if (r != ERROR_SUCCESS) return r;
    // An earlier remote root is released only after the new connection succeeds.
    if (m_remoteRoot) RegCloseKey(m_remoteRoot);
    m_remoteRoot = remote;
    root = remote;
  }
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (r == ERROR_SUCCESS) Hold(key, path);
  return r;
}

LONG CReg::QueryString(std::string& text, const char* valueName, DWORD* size) {
  DWORD needed = 0;
  // With no buffer, this call only reports the value's size in bytes.
  LONG r = RegQueryValueExA(m_key, valueName, nullptr, nullptr, nullptr, &needed);
  if (r != ERROR_SUCCESS) return r;
  std::vector<char> buffer;
  try {
    // One spare byte so a terminator can be added even when the stored bytes lack one.
    buffer.resize(needed + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  DWORD got = needed;
  r = RegQueryValueExA(m_key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &got);
  if (r == ERROR_SUCCESS) {
    buffer[got] = '\0';
    // Assigning from a C string stops at the first zero. A value that grew between the two calls
    // fails with ERROR_MORE_DATA, leaving text unchanged.
    text.assign(buffer.data());
  }
  if (size) *size = got;
  return r;
}

LONG CReg::QueryDWORD(DWORD& value, const char* valueName) {
  // read starts as the old value, so a value shorter than 4 bytes overwrites only its first bytes.
  // A longer one fails with ERROR_MORE_DATA.
  DWORD read = value;
  DWORD size = sizeof read;
  LONG r = RegQueryValueExA(m_key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
  if (r == ERROR_SUCCESS) value = read;
  return r;
}

LONG CReg::SetString(const std::string& text, const char* valueName) {
  // Up to the first zero, as a C string would end there.
  std::string stored(text.c_str());
  return RegSetValueExA(m_key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                        static_cast<DWORD>(stored.size() + 1));
}

LONG CReg::SetDWORD(DWORD value, const char* valueName) {
  return RegSetValueExA(m_key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG CReg::EnumKey(DWORD index, char* name, DWORD* size) {
  FILETIME written{};
  LONG r = RegEnumKeyExA(m_key, index, name, size, nullptr, nullptr, nullptr, &written);
  // Updated only on success, so a failed call keeps the previous time.
  if (r == ERROR_SUCCESS) m_lastWriteTime = written;
  return r;
}

LONG CReg::EnumKey(DWORD index, std::string& name) {
  // Key names are at most 255 characters.
  char buffer[256];
  DWORD size = sizeof buffer;
  LONG r = EnumKey(index, buffer, &size);
  // On return, size holds the name's length without the terminator.
  if (r == ERROR_SUCCESS) name.assign(buffer, size);
  return r;
}

LONG CReg::DeleteValue(const char* valueName) {
  LONG r = RegDeleteValueA(m_key, valueName);
  if (r != ERROR_SUCCESS) return r;
  DWORD values = 0;
  r = RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // Only a key left without values is passed on; DeleteKeyIfEmpty checks the subkeys itself.
  return values == 0 ? DeleteKeyIfEmpty() : ERROR_SUCCESS;
}

bool CReg::SplitPath(std::string& parent, std::string& name) const {
  std::string path = m_path;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) {
    parent.clear();
    name = path;
    return false;
  }
  parent = path.substr(0, cut);
  name = path.substr(cut + 1);
  return true;
}

LONG CReg::DeleteKeyIfEmpty() {
  DWORD subKeys = 0;
  LONG r = RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  if (subKeys > 0) return ERROR_SUCCESS;
  std::string parentPath, name;
  if (!SplitPath(parentPath, name)) return ERROR_SUCCESS;
  CReg parent;
  // If the parent cannot be opened, this key is still held and nothing is deleted.
  r = parent.Open(parentPath);
  if (r != ERROR_SUCCESS) return r;
  // The own handle is released before its key is deleted.
  Close();
  r = RegDeleteKeyA(parent.m_key, name.c_str());
  if (r != ERROR_SUCCESS) return r;
  // The climb reports nothing; the result is success once this key itself is gone.
  parent.PruneEmptyAncestors();
  return ERROR_SUCCESS;
}

void CReg::PruneEmptyAncestors() {
  // Each step holds one key; it goes when nothing is left in it, and the
  // step moves on to its parent.
  for (;;) {
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      return;
    if (subKeys > 0 || values > 0) return;
    std::string parentPath, name;
    if (!SplitPath(parentPath, name)) return;
    HKEY parentKey = nullptr;
    // The parent is opened before the current handle is closed, so a failure leaves the current
    // key held.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parentPath.c_str(), 0, kReadWrite, &parentKey) != ERROR_SUCCESS) return;
    Close();
    LONG r = RegDeleteKeyA(parentKey, name.c_str());
    // The parent is held whether or not the delete worked, so it is closed later like any held
    // key.
    Hold(parentKey, parentPath);
    if (r != ERROR_SUCCESS) return;
  }
}

LONG CReg::DeleteKey() {
  if (!m_key) return ERROR_INVALID_HANDLE;
  std::string parentPath, name;
  bool hasParent = SplitPath(parentPath, name);
  // The object holds no key afterwards, even when the delete fails.
  Close();
  // Reached when the remembered path was empty or only backslashes.
  if (name.empty()) return ERROR_INVALID_HANDLE;
  // A key directly below HKEY_LOCAL_MACHINE is deleted through the root itself.
  if (!hasParent) return RegDeleteTreeA(HKEY_LOCAL_MACHINE, name.c_str());
  CReg parent;
  LONG r = parent.Open(parentPath);
  if (r != ERROR_SUCCESS) return r;
  return RegDeleteTreeA(parent.m_key, name.c_str());
}
