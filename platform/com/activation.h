#pragma once
// Creating objects by class: class objects registered in this process,
// in-process servers registered under HKCR\CLSID\{clsid}\InprocServer32 (a
// shared library exporting DllGetClassObject), and local servers through an
// activator the session layer installs. Class ids from and to text and
// ProgIDs.
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/process_state.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

struct COSERVERINFO {
  DWORD dwReserved1 = 0;
  OLECHAR* pwszName = nullptr;
  void* pAuthInfo = nullptr;
  DWORD dwReserved2 = 0;
};

struct MULTI_QI {
  const IID* pIID = nullptr;
  IUnknown* pItf = nullptr;
  HRESULT hr = S_OK;
};

// Not initialised: CO_E_NOTINITIALIZED. Unknown class: REGDB_E_CLASSNOTREG.
// A server name other than this machine: HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, COSERVERINFO* server, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** out);
// Each entry gets its interface or its failure; S_OK when all were answered,
// CO_S_NOTALLINTERFACES when some, E_NOINTERFACE when none.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD clsctx, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);
// Registers a class object of this process (cookie for CoRevokeClassObject).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Forgets in-process server libraries whose DllCanUnloadNow answers S_OK
// (they stay mapped: what they registered with the process must not dangle).
void CoFreeUnusedLibraries();


// "{...}" or a ProgID (HKCR\<ProgID>\CLSID, following CurVer).
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID of HKCR\CLSID\{clsid}\ProgID, allocated with CoTaskMemAlloc.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// "{...}" into buffer; number of characters with the zero, 0 when too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// "{...}" allocated with CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

namespace tqv::com {

// A factory registered for this process only (as CoRegisterClassObject with
// CLSCTX_INPROC_SERVER and REGCLS_MULTIPLEUSE); returns the cookie.
DWORD RegisterInProcessFactory(REFCLSID clsid, IClassFactory* factory);

// Hooks (this one, SetClassObjectHook, SetApartmentHooks, rpc::SetValueHooks)
// belong to the program: calls made by an in-process server library's
// start-up code while activation loads it are ignored.
//
// Creates a class object of a local server: called by CoGetClassObject for
// CLSCTX_LOCAL_SERVER when no class object of this process answers. The
// session layer installs it; without one local activation fails with
// REGDB_E_CLASSNOTREG.
void SetLocalServerActivator(LocalServerActivator activator);
// Creates an object of a local server in one request to it: called by
// CoCreateInstance(Ex) for CLSCTX_LOCAL_SERVER when no class object of this
// process answers (without one, creation goes through the class object the
// activator gives). The object exists before the server answers, so a
// server's idle end cannot fall between its class object and the creation.
void SetLocalServerCreator(LocalServerActivator create);

// Told of every CoRegisterClassObject/CoRevokeClassObject (registered true or
// false), so that the session layer can serve class objects registered with
// CLSCTX_LOCAL_SERVER to other processes.
void SetClassObjectHook(ClassObjectHook hook);
// A class object registered in this process for a context (for serving it).
HRESULT GetRegisteredClassObject(REFCLSID clsid, DWORD clsctx, REFIID iid, void** out);

// True when a server name means this machine: empty, this computer's name,
// with or without leading "\\", any letter case, or "localhost".
bool IsThisMachine(std::u16string_view name);

// Reads the default value of HKCR\<subKey> (Windows-1252), false when missing.
bool ReadClassesRootDefault(const std::string& subKey, std::string* value);

}  // namespace tqv::com
