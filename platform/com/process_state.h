#pragma once
// The state of the object model that must exist once per process even when
// in-process servers (shared libraries) carry their own copy of this
// library: the thread's error information and apartment, the class objects
// registered in the process, loaded server libraries, the proxy/stub table
// and the installed hooks. It lives in the shared library tqv_com_runtime;
// everything else of the object model reaches it through Process()/Thread().
// (The module lock count lives in tqv_com itself.)
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"

struct IErrorInfo;
struct IStorage;
struct IStream;

namespace tqv::com {

enum class Apartment { None, SingleThreaded, MultiThreaded };

// Called on the thread when it first enters (count 0 -> 1) and last leaves
// (1 -> 0) COM. Null hooks are allowed.
struct ApartmentHooks {
  void (*entered)(Apartment apartment) = nullptr;
  void (*leaving)(Apartment apartment) = nullptr;
};

// Creates a class object of a local server, or an object of it in one
// request (see activation.h).
using LocalServerActivator = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
// Told of class object registrations (see activation.h).
using ClassObjectHook = void (*)(REFCLSID clsid, DWORD clsctx, DWORD flags, DWORD cookie, bool registered);

namespace rpc {
class Message;
class IRpcChannel;

// Storages and streams cross by value: the storage facility installs these
// (flatten to its block form, and rebuild an in-memory object from it).
struct ValueHooks {
  HRESULT (*storageToBytes)(IStorage* storage, std::vector<BYTE>* bytes) = nullptr;
  HRESULT (*bytesToStorage)(const BYTE* data, std::size_t size, IStorage** out) = nullptr;
  HRESULT (*streamToBytes)(IStream* stream, std::vector<BYTE>* bytes) = nullptr;
  HRESULT (*bytesToStream)(const BYTE* data, std::size_t size, IStream** out) = nullptr;
};
}  // namespace rpc

}  // namespace tqv::com

namespace tqv::com::detail {

struct ClassRegistration {
  CLSID clsid{};
  ComPtr<IUnknown> object;
  DWORD clsctx = 0;
  DWORD flags = 0;
  DWORD cookie = 0;
  bool used = false;
};

struct LoadedLibrary {
  void* handle = nullptr;
  HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT (*canUnloadNow)() = nullptr;
};

using StubFn = HRESULT (*)(IUnknown*, ULONG, rpc::Message&, rpc::Message&, HRESULT*);
using ProxyFn = HRESULT (*)(std::shared_ptr<rpc::IRpcChannel>, std::uint64_t, void**);

struct ProxyStub {
  const char* name = nullptr;
  ProxyFn proxy = nullptr;
  StubFn stub = nullptr;
};

struct ProcessState {
  std::mutex mutex;
  // Activation.
  std::vector<ClassRegistration> registrations;
  DWORD nextCookie = 1;
  std::map<std::string, LoadedLibrary> libraries;  // by native path
  LocalServerActivator localActivator = nullptr;
  LocalServerActivator localCreator = nullptr;
  ClassObjectHook classObjectHook = nullptr;
  // Apartments.
  ApartmentHooks apartmentHooks;
  // Remote calls.
  std::map<GUID, ProxyStub> interfaces;
  rpc::ValueHooks valueHooks;
};

struct ThreadState {
  IErrorInfo* errorInfo = nullptr;
  // Set while activation loads an in-process server library on this thread:
  // hooks its start-up code installs are ignored (the program's own stay).
  bool loadingServerLibrary = false;
  int comInitCount = 0;
  Apartment apartment = Apartment::None;
};

ProcessState& Process();
ThreadState& Thread();

}  // namespace tqv::com::detail
