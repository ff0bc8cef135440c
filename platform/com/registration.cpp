/*
 * Writes and removes the registry entries of a COM class under HKEY_CLASSES_ROOT, and finds the
 * register and unregister switches on a server's command line. RegisterServerClass and
 * UnregisterServerClass mirror each other key for key, using the small helpers in the anonymous
 * namespace. Both try every step and collect the return codes, then report the first failure as an
 * HRESULT. ModulePathOf lets an in-process library name its own file as the server path.
 */
#include "platform/com/registration.h"

#include <dlfcn.h>

#include <vector>

#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"

namespace tqv::com {

namespace {

// Creates the key and any missing parents, then writes a REG_SZ value. The size includes the
// terminating NUL. An empty valueName sets the key's default value. The key is closed whether or
// not the write succeeded.
LONG SetDefault(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      DWORD(value.size() + 1));
  RegCloseKey(key);
  return rc;
}

// Used for marker keys that carry no value, such as Programmable.
LONG CreateKey(HKEY root, const std::string& subKey) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

// Removes the key's subkeys and values, then the key itself. A key that is already missing counts
// as success, so unregistering twice does not fail.
LONG DeleteTree(const std::string& subKey) {
  LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, subKey.c_str());
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, subKey.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// A key that cannot be opened reads as not empty, so the caller does not try to delete it.
bool KeyIsEmpty(const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD subKeys = 0, values = 0;
  LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

// A native absolute path such as "/opt/x/lib.so" is converted; Windows-form paths pass through
// unchanged.
std::string WindowsPath(const std::string& path) {
  // A native path inside a mapped drive is written in its Windows form.
  if (!path.empty() && path[0] == '/') return fs::ToWindows(path);
  return path;
}

}  // namespace

HRESULT RegisterServerClass(const ClassRegistration& reg) {
  const std::string clsid = GuidToString(reg.clsid);
  const std::string classKey = "CLSID\\" + clsid;
  // Clearing the old class key first keeps stale subkeys from an earlier registration from
  // lingering. For example, an InprocServer32 key would otherwise remain after switching to
  // LocalServer32. The result is ignored because a missing key is normal here.
  DeleteTree(classKey);
  // Every write is attempted even after one fails; the codes are judged together at the end.
  std::vector<LONG> rcs;
  rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, classKey, "", reg.description));
  if (!reg.progId.empty()) {
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, classKey + "\\ProgID", "", reg.progId));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, reg.progId, "", reg.description));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, reg.progId + "\\CLSID", "", clsid));
  }
  if (!reg.versionIndependentProgId.empty()) {
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, classKey + "\\VersionIndependentProgID", "",
                             reg.versionIndependentProgId));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, reg.versionIndependentProgId, "", reg.description));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, reg.versionIndependentProgId + "\\CLSID", "", clsid));
    // CurVer points the version-independent ProgID at the versioned one, so it is written only
    // when both exist.
    if (!reg.progId.empty())
      rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, reg.versionIndependentProgId + "\\CurVer", "", reg.progId));
  }
  const std::string serverKey = classKey + (reg.localServer ? "\\LocalServer32" : "\\InprocServer32");
  const std::string server = WindowsPath(reg.serverPath);
  rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, serverKey, "", server));
  if (!reg.threadingModel.empty())
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, serverKey, "ThreadingModel", reg.threadingModel));
  if (reg.programmable) rcs.push_back(CreateKey(HKEY_CLASSES_ROOT, classKey + "\\Programmable"));
  if (reg.typeLib) {
    const std::string lib = GuidToString(*reg.typeLib);
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, classKey + "\\TypeLib", "", lib));
    const std::string libKey = "TypeLib\\" + lib + "\\" + reg.typeLibVersion;
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, libKey, "", reg.typeLibHelp));
    // The type library is taken to live in the server file itself, and its help folder is that
    // file's parent.
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, libKey + "\\0\\win32", "", server));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, libKey + "\\FLAGS", "", "0"));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, libKey + "\\HELPDIR", "", fs::ParentOf(server)));
  }
  if (reg.appId) {
    const std::string app = GuidToString(*reg.appId);
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, classKey, "AppID", app));
    rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, "AppID\\" + app, "", reg.appName));
    if (!reg.exeName.empty()) rcs.push_back(SetDefault(HKEY_CLASSES_ROOT, "AppID\\" + reg.exeName, "AppID", app));
  }
  // The first failing code decides the result: ERROR_ACCESS_DENIED maps to E_ACCESSDENIED, and any
  // other failure maps to SELFREG_E_CLASS.
  for (LONG rc : rcs)
    if (rc != ERROR_SUCCESS) return rc == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : SELFREG_E_CLASS;
  return S_OK;
}

HRESULT UnregisterServerClass(const ClassRegistration& reg) {
  std::vector<LONG> rcs;
  rcs.push_back(DeleteTree("CLSID\\" + GuidToString(reg.clsid)));
  if (!reg.progId.empty()) rcs.push_back(DeleteTree(reg.progId));
  if (!reg.versionIndependentProgId.empty()) rcs.push_back(DeleteTree(reg.versionIndependentProgId));
  if (reg.typeLib) {
    const std::string libRoot = "TypeLib\\" + GuidToString(*reg.typeLib);
    rcs.push_back(DeleteTree(libRoot + "\\" + reg.typeLibVersion));
    // The library's root GUID key is removed only when no other version subkey remains under it.
    if (KeyIsEmpty(libRoot)) rcs.push_back(DeleteTree(libRoot));
  }
  if (reg.appId) {
    rcs.push_back(DeleteTree("AppID\\" + GuidToString(*reg.appId)));
    if (!reg.exeName.empty()) rcs.push_back(DeleteTree("AppID\\" + reg.exeName));
  }
  for (LONG rc : rcs)
    if (rc != ERROR_SUCCESS) return rc == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : SELFREG_E_CLASS;
  return S_OK;
}

// Each '-' or '/' starts a token that runs to the next whitespace, '-' or '/'. For "app /Embedding
// -regserver", the tokens are "Embedding" (no match) and then "regserver", which gives RegServer.
// Slashes inside a path also start tokens.
ServerSwitch FindServerSwitch(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '-' && line[i] != '/') {
      ++i;
      continue;
    }
    std::size_t start = ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '-' && line[i] != '/') ++i;
    std::string_view token = line.substr(start, i - start);
    if (text::EqualsNoCase(token, "RegServer")) return ServerSwitch::RegServer;
    if (text::EqualsNoCase(token, "UnregServer")) return ServerSwitch::UnregServer;
  }
  return ServerSwitch::None;
}

// argv[0] is skipped; the other arguments are joined with single spaces and scanned as one line.
ServerSwitch FindServerSwitch(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return FindServerSwitch(line);
}

// dladdr names the loaded object that contains address. The result is empty when no object is
// found or it has no file name.
std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) return info.dli_fname;
  return {};
}

// reg is taken by value, so forcing InprocServer32 and the path does not change the caller's
// description.
HRESULT RegisterInprocServer(ClassRegistration reg, const void* addressInLibrary) {
  reg.localServer = false;
  reg.serverPath = ModulePathOf(addressInLibrary);
  if (reg.serverPath.empty()) return SELFREG_E_CLASS;
  return RegisterServerClass(reg);
}

HRESULT UnregisterInprocServer(const ClassRegistration& reg) { return UnregisterServerClass(reg); }

}  // namespace tqv::com
