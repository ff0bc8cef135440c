#pragma once
// One open key of HKEY_LOCAL_MACHINE: on this machine with read and write
// access, or read-only on another computer. Results are Win32 error numbers
// (0 success). Value names and texts are Windows-1252 bytes.
#include <string>

#include "platform/base/win_types.h"
#include "platform/registry/registry.h"

class CReg {
 public:
  CReg();
  virtual ~CReg();
  CReg(const CReg&) = delete;
  CReg& operator=(const CReg&) = delete;

  // Opens HKLM\path with KEY_READ | KEY_WRITE. On failure the key held
  // before stays.
  LONG Open(const std::string& path);
  // Opens or creates HKLM\path (non-volatile, read and write access);
  // disposition: REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  LONG Create(const std::string& path, DWORD* disposition = nullptr);
  // Opens or creates the subkey name of the key parent holds (non-volatile,
  // read and write access). A parent key deleted since it was opened gives
  // ERROR_KEY_DELETED and creates nothing.
  LONG CreateSubKey(const CReg& parent, const std::string& name, DWORD* disposition = nullptr);
  // Opens HKLM\path read-only on the named computer (null or "": this one).
  // A computer that cannot be reached gives the connection error.
  LONG OpenRemote(const char* computer, const std::string& path);

  // Reads a value as text: its bytes up to the first zero. size receives the
  // value's length in bytes with its terminator. On failure text is unchanged;
  // -1 when no buffer could be had.
  LONG QueryString(std::string& text, const char* valueName, DWORD* size = nullptr);
  // Reads at most 4 bytes; on failure value is unchanged.
  LONG QueryDWORD(DWORD& value, const char* valueName);
  // REG_SZ with its terminating zero.
  LONG SetString(const std::string& text, const char* valueName);
  LONG SetDWORD(DWORD value, const char* valueName);

  // Name of the subkey at index (0-based) into a buffer of *size characters;
  // ERROR_NO_MORE_ITEMS past the last. Keeps the subkey's last-write time.
  LONG EnumKey(DWORD index, char* name, DWORD* size);
  LONG EnumKey(DWORD index, std::string& name);

  // Deletes the value; when the key then holds no values, DeleteKeyIfEmpty.
  LONG DeleteValue(const char* valueName);
  // Deletes the open key when it has no subkeys (0 and nothing deleted when
  // it has), then climbs: each parent left with neither subkeys nor values
  // goes too. Keys directly below HKEY_LOCAL_MACHINE are never pruned.
  LONG DeleteKeyIfEmpty();
  // Deletes the open key with all its subkeys and values (ERROR_INVALID_HANDLE
  // when the object holds no key).
  LONG DeleteKey();

  HKEY GetKey() const { return m_key; }
  const std::string& GetPath() const { return m_path; }
  FILETIME GetLastWriteTime() const { return m_lastWriteTime; }

 private:
  void Close();
  // Replaces the held key by a newly opened one.
  void Hold(HKEY key, const std::string& path);
  // Parent path and key name of the remembered path; false for a key
  // directly below HKEY_LOCAL_MACHINE.
  bool SplitPath(std::string& parent, std::string& name) const;
  // The climb of DeleteKeyIfEmpty above the key it was asked to delete.
  void PruneEmptyAncestors();

  HKEY m_key = nullptr;
  std::string m_path;
  HKEY m_remoteRoot = nullptr;
  FILETIME m_lastWriteTime{};
};
