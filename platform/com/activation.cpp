#include "platform/com/activation.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/code_file.h"
#include "platform/fs/path.h"
#include "platform/log/debug_output.h"
#include "platform/memory/hglobal.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"

namespace {

using Registration = tqv::com::detail::ClassRegistration;
using Library = tqv::com::detail::LoadedLibrary;
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT (*)();

using State = tqv::com::detail::ProcessState;
State& S() { return tqv::com::detail::Process(); }

HRESULT FromRegisteredObjects(REFCLSID clsid, DWORD clsctx, REFIID iid, void** out) {
  tqv::com::ComPtr<IUnknown> object;
  {
    std::lock_guard lock(S().mutex);
    for (auto& r : S().registrations) {
      if (r.clsid == clsid && (r.clsctx & clsctx) && !(r.flags & REGCLS_SUSPENDED)) {
        if (r.flags == REGCLS_SINGLEUSE && r.used) continue;
        r.used = true;
        object = r.object;
        break;
      }
    }
  }
  if (!object) return REGDB_E_CLASSNOTREG;
  return object->QueryInterface(iid, out);
}

HRESULT FromInprocServer(REFCLSID clsid, REFIID iid, void** out) {
  std::string path;
  if (!tqv::com::ReadClassesRootDefault("CLSID\\" + tqv::com::GuidToString(clsid) + "\\InprocServer32", &path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  std::optional<std::filesystem::path> nativePath = tqv::fs::ToNative(path);
  if (!nativePath) return CO_E_DLLNOTFOUND;
  std::string native = nativePath->string();
  // A library named in Windows form "X.dll" is the shared library "X.so" here.
  std::error_code ec;
  if (!std::filesystem::exists(*nativePath, ec) && nativePath->extension() != ".so") {
    auto so = *nativePath;
    so.replace_extension(".so");
    if (std::filesystem::exists(so, ec)) native = so.string();
  }
  GetClassObjectFn fn = nullptr;
  {
    std::lock_guard lock(S().mutex);
    auto it = S().libraries.find(native);
    if (it != S().libraries.end()) fn = it->second.getClassObject;
  }
  if (!fn) {
    // Only a library no other user can change runs here, by its canonical
    // path (the registry names it; nothing checked that name before).
    const tqv::fs::CodeFile code = tqv::fs::CheckCodeFile(native);
    if (code.missing) return CO_E_DLLNOTFOUND;
    if (!code.refusal.empty()) {
      tqv::log::OutputDebug("Not loaded: " + code.refusal + "\n");
      return E_ACCESSDENIED;
    }
    // Loaded without the lock held: the library's start-up code registers
    // its proxies and stubs. Libraries stay mapped once loaded (NODELETE),
    // so nothing they registered can dangle.
    tqv::com::detail::Thread().loadingServerLibrary = true;
    void* handle = dlopen(code.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    tqv::com::detail::Thread().loadingServerLibrary = false;
    if (!handle) return CO_E_DLLNOTFOUND;
    Library lib;
    lib.handle = handle;
    lib.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<CanUnloadFn>(dlsym(handle, "DllCanUnloadNow"));
    if (!lib.getClassObject) {
      dlclose(handle);
      return CO_E_ERRORINDLL;
    }
    std::lock_guard lock(S().mutex);
    auto it = S().libraries.find(native);
    if (it == S().libraries.end()) {
      S().libraries.emplace(native, lib);
    } else {
      dlclose(handle);  // loaded meanwhile by another thread
    }
    fn = lib.getClassObject;
  }
  return fn(clsid, iid, out);
}

bool ServerIsLocal(const COSERVERINFO* server) {
  return !server || !server->pwszName || tqv::com::IsThisMachine(server->pwszName);
}

// The class object from this process: one registered here, else an
// in-process server's; REGDB_E_CLASSNOTREG when neither has the class.
HRESULT ClassObjectHere(REFCLSID clsid, DWORD clsctx, REFIID iid, void** out) {
  HRESULT hr = FromRegisteredObjects(clsid, clsctx, iid, out);
  if (SUCCEEDED(hr) || hr != REGDB_E_CLASSNOTREG) return hr;
  if (clsctx & CLSCTX_INPROC_SERVER) return FromInprocServer(clsid, iid, out);
  return REGDB_E_CLASSNOTREG;
}

bool WantsLocalServer(DWORD clsctx) { return (clsctx & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) != 0; }

// What every activation checks first.
HRESULT CanActivate(COSERVERINFO* server) {
  if (tqv::com::CurrentApartment() == tqv::com::Apartment::None) return CO_E_NOTINITIALIZED;
  if (!ServerIsLocal(server)) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  return S_OK;
}

// One of the session layer's local server hooks (null: none installed).
tqv::com::LocalServerActivator LocalHook(tqv::com::LocalServerActivator State::*hook) {
  std::lock_guard lock(S().mutex);
  return S().*hook;
}

// A new object of the class: made by a class object of this process, else
// by the class's local server in one request, else through the local
// server's class object.
HRESULT CreateObject(REFCLSID clsid, IUnknown* outer, DWORD clsctx, COSERVERINFO* server, REFIID iid, void** out) {
  HRESULT hr = CanActivate(server);
  if (FAILED(hr)) return hr;
  tqv::com::ComPtr<IClassFactory> factory;
  hr = ClassObjectHere(clsid, clsctx, IID_IClassFactory, factory.PutVoid());
  if (hr == REGDB_E_CLASSNOTREG && WantsLocalServer(clsctx)) {
    if (auto create = LocalHook(&State::localCreator)) {
      // An object of another process cannot take part in an aggregate.
      return outer ? CLASS_E_NOAGGREGATION : create(clsid, iid, out);
    }
    if (auto activate = LocalHook(&State::localActivator))
      hr = activate(clsid, IID_IClassFactory, factory.PutVoid());
  }
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, out);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, COSERVERINFO* server, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = CanActivate(server);
  if (FAILED(hr)) return hr;
  hr = ClassObjectHere(clsid, clsctx, iid, out);
  if (hr != REGDB_E_CLASSNOTREG || !WantsLocalServer(clsctx)) return hr;
  if (auto activate = LocalHook(&State::localActivator)) return activate(clsid, iid, out);
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** out) {
  MULTI_QI mqi{&iid, nullptr, S_OK};
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = CoCreateInstanceEx(clsid, outer, clsctx, nullptr, 1, &mqi);
  if (FAILED(hr)) return FAILED(mqi.hr) ? mqi.hr : hr;
  *out = mqi.pItf;
  return S_OK;
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD clsctx, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results) {
  if (count == 0 || !results) return E_INVALIDARG;
  for (DWORD i = 0; i < count; ++i) {
    results[i].pItf = nullptr;
    results[i].hr = E_NOINTERFACE;
  }
  // An aggregating caller asks for the inner object's own IUnknown only.
  if (outer) {
    for (DWORD i = 0; i < count; ++i)
      if (*results[i].pIID != IID_IUnknown) {
        for (DWORD k = 0; k < count; ++k) results[k].hr = CLASS_E_NOAGGREGATION;
        return CLASS_E_NOAGGREGATION;
      }
  }
  tqv::com::ComPtr<IUnknown> object;
  HRESULT hr = CreateObject(clsid, outer, clsctx, server, outer ? IID_IUnknown : *results[0].pIID, object.PutVoid());
  if (FAILED(hr)) {
    for (DWORD i = 0; i < count; ++i) results[i].hr = hr;
    return hr;
  }
  DWORD answered = 0;
  for (DWORD i = 0; i < count; ++i) {
    void* p = nullptr;
    results[i].hr = object->QueryInterface(*results[i].pIID, &p);
    results[i].pItf = static_cast<IUnknown*>(p);
    if (SUCCEEDED(results[i].hr)) ++answered;
  }
  if (answered == 0) return E_NOINTERFACE;
  return answered == count ? S_OK : CO_S_NOTALLINTERFACES;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags, DWORD* cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  if (tqv::com::CurrentApartment() == tqv::com::Apartment::None) return CO_E_NOTINITIALIZED;
  tqv::com::ClassObjectHook hook;
  {
    std::lock_guard lock(S().mutex);
    Registration r{clsid, tqv::com::ComPtr<IUnknown>(classObject), clsctx, flags, S().nextCookie++};
    *cookie = r.cookie;
    S().registrations.push_back(std::move(r));
    hook = S().classObjectHook;
  }
  if (hook) hook(clsid, clsctx, flags, *cookie, true);
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  tqv::com::ComPtr<IUnknown> released;
  Registration gone;
  tqv::com::ClassObjectHook hook;
  {
    std::lock_guard lock(S().mutex);
    auto& regs = S().registrations;
    auto it = regs.begin();
    while (it != regs.end() && it->cookie != cookie) ++it;
    if (it == regs.end()) return E_INVALIDARG;
    gone = std::move(*it);
    regs.erase(it);
    hook = S().classObjectHook;
  }
  if (hook) hook(gone.clsid, gone.clsctx, gone.flags, cookie, false);
  return S_OK;
}

void CoFreeUnusedLibraries() {
  std::map<std::string, Library> libraries;
  {
    std::lock_guard lock(S().mutex);
    libraries = S().libraries;
  }
  for (auto& [path, lib] : libraries) {
    if (!lib.canUnloadNow || lib.canUnloadNow() != S_OK) continue;
    std::lock_guard lock(S().mutex);
    if (S().libraries.erase(path)) dlclose(lib.handle);  // stays mapped (NODELETE)
  }
}

namespace {
std::u16string Wide(const std::string& s) { return tqv::text::AnsiToWide(s); }
HRESULT TaskString(const std::u16string& s, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::copy(s.begin(), s.end(), p);
  p[s.size()] = 0;
  *out = p;
  return S_OK;
}
}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  std::string name = tqv::text::WideToAnsi(progId);
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  for (int depth = 0; depth < 4; ++depth) {
    std::string text;
    if (tqv::com::ReadClassesRootDefault(name + "\\CLSID", &text)) {
      auto g = tqv::com::ParseGuid(text);
      if (!g) return CO_E_CLASSSTRING;
      *clsid = *g;
      return S_OK;
    }
    std::string next;
    if (!tqv::com::ReadClassesRootDefault(name + "\\CurVer", &next) || next.empty() ||
        next.find('\\') != std::string::npos)
      break;
    name = next;
  }
  return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  std::u16string_view t(text);
  if (!t.empty() && t.front() == u'{') {
    auto g = tqv::com::ParseGuid(tqv::text::WideToAnsi(t));
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  return CLSIDFromProgID(text, clsid);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  auto g = tqv::com::ParseGuid(tqv::text::WideToAnsi(text));
  if (!g) return E_INVALIDARG;
  *iid = *g;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::string value;
  if (!tqv::com::ReadClassesRootDefault("CLSID\\" + tqv::com::GuidToString(clsid) + "\\ProgID", &value) ||
      value.empty())
    return REGDB_E_CLASSNOTREG;
  return TaskString(Wide(value), progId);
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  std::u16string s = Wide(tqv::com::GuidToString(guid));
  if (!buffer || size < int(s.size() + 1)) return 0;
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = 0;
  return int(s.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return TaskString(Wide(tqv::com::GuidToString(clsid)), text); }

namespace tqv::com {

DWORD RegisterInProcessFactory(REFCLSID clsid, IClassFactory* factory) {
  std::lock_guard lock(S().mutex);
  Registration r{clsid, ComPtr<IUnknown>(factory), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, S().nextCookie++};
  DWORD cookie = r.cookie;
  S().registrations.push_back(std::move(r));
  return cookie;
}

void SetLocalServerActivator(LocalServerActivator activator) {
  if (detail::Thread().loadingServerLibrary) return;
  std::lock_guard lock(S().mutex);
  S().localActivator = activator;
}

void SetLocalServerCreator(LocalServerActivator create) {
  if (detail::Thread().loadingServerLibrary) return;
  std::lock_guard lock(S().mutex);
  S().localCreator = create;
}

void SetClassObjectHook(ClassObjectHook hook) {
  if (detail::Thread().loadingServerLibrary) return;
  std::lock_guard lock(S().mutex);
  S().classObjectHook = hook;
}

HRESULT GetRegisteredClassObject(REFCLSID clsid, DWORD clsctx, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return FromRegisteredObjects(clsid, clsctx, iid, out);
}

bool IsThisMachine(std::u16string_view name) {
  std::string n = text::WideToAnsi(name);
  while (!n.empty() && n.front() == '\\') n.erase(n.begin());
  if (n.empty() || text::EqualsNoCase(n, "localhost") || n == ".") return true;
  return text::EqualsNoCase(n, registry::ComputerName());
}

bool ReadClassesRootDefault(const std::string& subKey, std::string* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExA(key, "", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string buf(size, '\0');
    if (RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS) {
      buf.resize(size);
      while (!buf.empty() && buf.back() == '\0') buf.pop_back();
      *value = buf;
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace tqv::com
