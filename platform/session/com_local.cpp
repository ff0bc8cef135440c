// Local COM servers over the desktop session: object references, the channel
// that carries calls as sent messages between apartments, activation of
// local servers, and the idle rules of a server process.
#include "platform/session/com_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/com/rpc.h"
#include "platform/com/proxy_identity.h"
#include "platform/fs/code_file.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/log/debug_output.h"
#include "platform/process/process.h"
#include "platform/session/detached_start.h"
#include "platform/session/blob_message.h"
#include "platform/session/call_window.h"
#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/rejoin.h"
#include "platform/session/server_watch.h"
#include "platform/session/runtime.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/session/window_watch.h"
#include "platform/session/wire.h"

namespace tqv::session::com {
namespace {

using tqv::com::ComPtr;
namespace rpc = tqv::com::rpc;

inline constexpr HRESULT kServerUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
// Posted by the session to an apartment's window when a client apartment's
// window it watches is gone (wParam: that window).
inline constexpr UINT kClientGone = WM_APP + 0x7C1;
// How long a new server waits for its first object at least (the time its
// starter needs from finding its class object to asking it, on a loaded
// machine).
inline constexpr DWORD kFirstClientMs = 5000;

enum Op : std::uint8_t { kCall = 1, kQuery = 2, kRelease = 3, kClassObject = 4, kCreateInstance = 5 };

std::uint64_t HwndOfId(std::uint64_t id) { return id >> 32; }

void PutGuid(wire::Writer& w, const GUID& g) { w.Str(std::string_view(reinterpret_cast<const char*>(&g), sizeof g)); }
GUID GetGuid(wire::Reader& r) {
  GUID g{};
  std::string s = r.Str();
  if (s.size() == sizeof g) std::memcpy(&g, s.data(), sizeof g);
  return g;
}

// Objects of this process referenced from other apartments.
struct Exported {
  ComPtr<IUnknown> identity;
  std::uint64_t apartment = 0;                  // the exporting apartment's window
  std::map<std::uint64_t, ULONG> refs;          // client apartment window -> references
};

// Server locks a client apartment took through a class object's
// LockServer (taken back when that client has gone).
struct ClientLocks {
  ComPtr<IClassFactory> factory;
  std::uint64_t apartment = 0;  // the serving apartment's window
  LONG count = 0;
};

struct State {
  std::mutex mu;
  std::map<std::uint32_t, Exported> exports;
  std::map<std::pair<std::uint64_t, IClassFactory*>, ClientLocks> locks;  // (client, factory)
  std::uint32_t nextLocal = 1;
  // CoRegisterClassObject cookie -> what the session was told (taken to
  // the next broker when this one ends).
  struct Announced {
    std::uint64_t sessionCookie = 0;
    std::string clsid;
    std::string endpoint;
    bool singleUse = false;
  };
  std::map<DWORD, Announced> brokerCookies;
  // Windows of this process's apartments, each with the connection to the
  // session it was made on (ConnectionGeneration).
  std::map<std::uint64_t, std::uint64_t> apartments;
  // Client apartments whose going an apartment of this process watches
  // (apartment window, client window).
  std::set<std::pair<std::uint64_t, std::uint64_t>> watchedClients;
};
State& S() {
  static State& s = runtime::Shared<State>("com_local.state");
  return s;
}

// The calling thread's apartment window (in the shared per-thread slot).
HWND& ThreadApartment() {
  return reinterpret_cast<HWND&>(runtime::ThreadObject(runtime::kApartmentWindow).value);
}

LRESULT ApartmentProc(HWND h, UINT m, WPARAM w, LPARAM l);

// The calling thread's apartment window goes, and with it what the
// apartment exported.
void DropApartment() {
  HWND apt = ThreadApartment();
  if (apt == nullptr) return;
  ThreadApartment() = nullptr;
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(S().mu);
    for (auto it = S().exports.begin(); it != S().exports.end();) {
      if (it->second.apartment == HwndNumber(apt)) {
        released.push_back(std::move(it->second.identity));
        it = S().exports.erase(it);
      } else {
        ++it;
      }
    }
    S().apartments.erase(HwndNumber(apt));
    std::erase_if(S().watchedClients, [&](const auto& each) { return each.first == HwndNumber(apt); });
  }
  released.clear();
  DestroyWindow(apt);
}

// Whether the apartment's window was made in a session that has gone (its
// broker was killed): no process of the session there is now can reach it.
bool OfAnEarlierSession(HWND apartment) {
  if (!detail::EnsureConnected()) return false;
  const std::uint64_t now = detail::ConnectionGeneration();
  std::lock_guard lock(S().mu);
  auto it = S().apartments.find(HwndNumber(apartment));
  return it != S().apartments.end() && now != 0 && it->second != now;
}

// The hidden window through which the calling thread's apartment is
// reached. One made in a session that has gone is let go with what it
// exported (nobody can call it any more), and the apartment gets a window
// in the session there is now: objects it creates or hands out after the
// broker was killed are then held for a window their servers find.
HWND ApartmentWindow() {
  HWND& apartment = ThreadApartment();
  if (apartment != nullptr && IsWindow(apartment)) {
    if (!OfAnEarlierSession(apartment)) return apartment;
    DropApartment();
  }
  WNDCLASSA wc;
  wc.lpfnWndProc = ApartmentProc;
  wc.lpszClassName = "TqvComApartment";
  RegisterClassA(&wc);  // once per process; later calls find it registered
  apartment = CreateWindowExA(0, "TqvComApartment", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (apartment != nullptr) {
    const std::uint64_t generation = detail::ConnectionGeneration();
    std::lock_guard lock(S().mu);
    S().apartments[HwndNumber(apartment)] = generation;
  }
  return apartment;
}

bool IsOwnApartment(std::uint64_t hwnd) {
  std::lock_guard lock(S().mu);
  return S().apartments.count(hwnd) != 0;
}

// What a client apartment holds of this apartment (references, server
// locks) is let go when the client's window is gone, its process ended
// however: the session tells this apartment's window (a watch, asked once
// per client). The session's watch also waits for a window of a client that
// joins the next broker after its broker ended (rejoin.h), where a look at
// the window would find it missing for a moment and let go what the client
// still holds.
void WatchClient(HWND apartment, std::uint64_t client) {
  {
    std::lock_guard lock(S().mu);
    if (!S().watchedClients.emplace(HwndNumber(apartment), client).second) return;
  }
  NotifyWhenWindowGone(HwndFromNumber(client), apartment, kClientGone);
}

// Makes p reachable for the client apartment `client`; *id names it.
HRESULT Export(IUnknown* p, std::uint64_t client, std::uint64_t* id) {
  ComPtr<IUnknown> identity;
  HRESULT hr = p->QueryInterface(IID_IUnknown, identity.PutVoid());
  if (FAILED(hr)) return hr;
  HWND apt = ApartmentWindow();
  if (apt == nullptr) return E_OUTOFMEMORY;
  std::uint64_t aptNumber = HwndNumber(apt);
  {
    std::lock_guard lock(S().mu);
    std::uint32_t local = 0;
    for (auto& [k, e] : S().exports) {
      if (e.identity.Get() == identity.Get() && e.apartment == aptNumber) {
        local = k;
        break;
      }
    }
    if (local == 0) {
      local = S().nextLocal++;
      Exported e;
      e.identity = identity;
      e.apartment = aptNumber;
      S().exports[local] = std::move(e);
    }
    S().exports[local].refs[client]++;
    *id = (aptNumber << 32) | local;
  }
  WatchClient(apt, client);
  return S_OK;
}

ComPtr<IUnknown> LocalObject(std::uint64_t id) {
  std::lock_guard lock(S().mu);
  auto it = S().exports.find(static_cast<std::uint32_t>(id & 0xFFFFFFFFu));
  if (it == S().exports.end() || it->second.apartment != HwndOfId(id)) return nullptr;
  return it->second.identity;
}

// Drops references of a client (all of them with count 0); the objects let
// go are released after the table is consistent.
void DropReferences(std::uint64_t id, std::uint64_t client, ULONG count) {
  ComPtr<IUnknown> last;
  {
    std::lock_guard lock(S().mu);
    auto it = S().exports.find(static_cast<std::uint32_t>(id & 0xFFFFFFFFu));
    if (it == S().exports.end()) return;
    auto r = it->second.refs.find(client);
    if (r == it->second.refs.end()) return;
    if (count == 0 || r->second <= count) it->second.refs.erase(r);
    else r->second -= count;
    if (it->second.refs.empty()) {
      last = std::move(it->second.identity);
      S().exports.erase(it);
    }
  }
}

// The window of the call this thread serves (0: none named).
std::uint64_t& ServedCallWindow() {
  thread_local std::uint64_t window = 0;
  return window;
}

// The window the calls this thread makes are made for: its active window
// while it is shown, else the window of the call it serves (a thread that
// shows nothing passes its caller's window on); 0: none. Read from this
// process's tables alone, without asking the session.
std::uint64_t WindowOfCalls() {
  {
    std::lock_guard lock(detail::Mu());
    auto ts = detail::FindThreadLocked(GetCurrentThreadId());
    auto w = ts && ts->active ? detail::FindWindowLocked(ts->active) : nullptr;
    if (w && !w->destroying && (w->style & WS_VISIBLE)) return HwndNumber(w->hwnd);
  }
  return ServedCallWindow();
}

// The channel to one apartment of another process (or another apartment of
// this one): proxies call through it, and it is the marshalling context of
// the calls it carries and serves.
// A reader of a request's answer at what follows its transport HRESULT.
wire::Reader AfterResult(const std::string& answer) {
  wire::Reader r(answer);
  r.U32();
  return r;
}

class SessionChannel : public rpc::IRpcChannel, public std::enable_shared_from_this<SessionChannel> {
 public:
  explicit SessionChannel(std::uint64_t peer) : peer_(peer) {}

  HRESULT ExportInterface(IUnknown* p, REFIID, std::uint64_t* id) override {
    if (!p || !id) return E_POINTER;
    return Export(p, peer_, id);
  }
  HRESULT ImportInterface(std::uint64_t id, REFIID iid, void** out) override;
  HRESULT Call(std::uint64_t objectId, REFIID iid, ULONG method, const std::string& request,
               rpc::ReplyBytes& reply) override {
    std::string answer;
    HRESULT hr = Transact(kCall, objectId, iid, method, request, &answer);
    if (FAILED(hr)) return hr;
    wire::Reader r = AfterResult(answer);
    const std::string_view bytes = r.StrView();
    if (r.failed()) return RPC_E_INVALID_DATA;
    // The reply stays in the buffer the answer arrived in.
    reply.start = static_cast<std::size_t>(bytes.data() - answer.data());
    answer.resize(reply.start + bytes.size());
    reply.bytes = std::move(answer);
    return S_OK;
  }
  HRESULT QueryObject(std::uint64_t objectId, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string answer;
    HRESULT hr = Transact(kQuery, objectId, iid, 0, {}, &answer);
    if (FAILED(hr)) return hr;
    wire::Reader r = AfterResult(answer);
    std::uint64_t id = r.U64();
    if (r.failed()) return RPC_E_INVALID_DATA;
    return ImportInterface(id, iid, out);
  }
  void ReleaseObject(std::uint64_t objectId) override {
    std::string answer;
    Transact(kRelease, objectId, IID_IUnknown, 0, {}, &answer);
  }

  // One request to the apartment that owns objectId: the transport
  // HRESULT, and the whole answer (AfterResult reads what follows it).
  HRESULT Transact(Op op, std::uint64_t objectId, REFIID iid, ULONG method, const std::string& data,
                   std::string* answer, const GUID* extra = nullptr) {
    HWND caller = ApartmentWindow();
    wire::Writer w(op, 0);
    w.U64(HwndNumber(caller)).U64(WindowOfCalls()).U64(objectId);
    PutGuid(w, iid);
    PutGuid(w, extra ? *extra : GUID{});
    w.U32(method).Str(data);
    BlobParam blob;
    blob.in = w.Frame().substr(4);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(HwndFromNumber(HwndOfId(objectId) ? HwndOfId(objectId) : peer_), kBlobMessage, 0,
                             reinterpret_cast<LPARAM>(&blob), SMTO_NORMAL, INFINITE, &result) ||
        result != 1) {
      return kServerUnavailable;
    }
    wire::Reader r(blob.out);
    HRESULT hr = static_cast<HRESULT>(r.U32());
    if (r.failed()) return RPC_E_INVALID_DATA;
    *answer = std::move(blob.out);
    return hr;
  }

  std::uint64_t peer() const { return peer_; }

 private:
  std::uint64_t peer_;
};

struct Channels {
  std::mutex mu;
  std::map<std::uint64_t, std::weak_ptr<SessionChannel>> byApartment;
};

std::shared_ptr<SessionChannel> ChannelFor(std::uint64_t apartment) {
  Channels& channels = runtime::Shared<Channels>("com_local.channels");
  std::lock_guard lock(channels.mu);
  auto& weak = channels.byApartment[apartment];
  if (auto c = weak.lock()) return c;
  auto c = std::make_shared<SessionChannel>(apartment);
  weak = c;
  return c;
}

HRESULT SessionChannel::ImportInterface(std::uint64_t id, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::uint64_t owner = HwndOfId(id);
  if (IsOwnApartment(owner)) {
    // One of ours came back: the object itself (the reference the other side
    // was counted for stays with it until it releases).
    ComPtr<IUnknown> object = LocalObject(id);
    if (!object) return RPC_E_INVALID_DATA;
    return object->QueryInterface(iid, out);
  }
  return rpc::CreateProxy(ChannelFor(owner), id, iid, out);
}

std::string Answer(HRESULT hr, const std::function<void(wire::Writer&)>& fill = nullptr) {
  wire::Writer w(0, 0);
  w.U32(static_cast<std::uint32_t>(hr));
  if (fill) fill(w);
  return w.TakeBody();
}

// The client apartment whose call this thread serves (0: none).
std::uint64_t& ServingCaller() {
  thread_local std::uint64_t caller = 0;
  return caller;
}

// Counts a LockServer of the client whose call is being served.
void NoteServerLock(IClassFactory* factory, bool lock) {
  const std::uint64_t client = ServingCaller();
  HWND apt = ThreadApartment();
  if (client == 0 || apt == nullptr) return;
  {
    std::lock_guard guard(S().mu);
    ClientLocks& entry = S().locks[{client, factory}];
    if (!entry.factory) entry.factory = factory;
    entry.apartment = HwndNumber(apt);
    entry.count += lock ? 1 : -1;
    if (entry.count <= 0) S().locks.erase({client, factory});
  }
  WatchClient(apt, client);
}

// An interface of an object this apartment exports; RPC_E_DISCONNECTED when
// the object is gone.
HRESULT LocalInterface(std::uint64_t objectId, REFIID iid, ComPtr<IUnknown>* out) {
  ComPtr<IUnknown> object = LocalObject(objectId);
  if (!object) return RPC_E_DISCONNECTED;
  return object->QueryInterface(iid, out->PutVoid());
}

// The apartment's side: serves one request.
std::string Serve(const std::string& in) {
  wire::Reader r(in);
  auto op = static_cast<Op>(r.type());
  std::uint64_t caller = r.U64();
  const std::uint64_t forWindow = r.U64();
  std::uint64_t objectId = r.U64();
  GUID iid = GetGuid(r);
  GUID extra = GetGuid(r);
  ULONG method = r.U32();
  std::string data = r.Str();
  if (r.failed()) return Answer(RPC_E_INVALID_DATA);
  auto channel = ChannelFor(caller);
  // What the server shows while it serves the request is shown for the
  // caller's window (requests may nest).
  struct ForWindow {
    explicit ForWindow(std::uint64_t w) : outer(std::exchange(ServedCallWindow(), w)) {}
    ~ForWindow() { ServedCallWindow() = outer; }
    std::uint64_t outer;
  } forCaller(forWindow);
  switch (op) {
    case kCall: {
      ComPtr<IUnknown> target;
      HRESULT hr = LocalInterface(objectId, iid, &target);
      if (FAILED(hr)) return Answer(hr);
      std::string reply;
      const std::uint64_t outer = std::exchange(ServingCaller(), caller);  // calls may nest
      hr = rpc::ServeCall(target.Get(), iid, method, std::move(data), reply, *channel);
      ServingCaller() = outer;
      if (FAILED(hr)) return Answer(hr);
      return Answer(S_OK, [&](wire::Writer& w) { w.Str(reply); });
    }
    case kQuery: {
      ComPtr<IUnknown> asked;
      HRESULT hr = LocalInterface(objectId, iid, &asked);
      if (FAILED(hr)) return Answer(hr);
      std::uint64_t id = 0;
      hr = Export(asked.Get(), caller, &id);
      return Answer(hr, [&](wire::Writer& w) { w.U64(id); });
    }
    case kRelease:
      DropReferences(objectId, caller, 1);
      return Answer(S_OK);
    case kClassObject: {
      ComPtr<IUnknown> factory;
      HRESULT hr = tqv::com::GetRegisteredClassObject(iid, CLSCTX_LOCAL_SERVER, extra, factory.PutVoid());
      if (FAILED(hr)) return Answer(hr);
      std::uint64_t id = 0;
      hr = Export(factory.Get(), caller, &id);
      return Answer(hr, [&](wire::Writer& w) { w.U64(id); });
    }
    case kCreateInstance: {
      // The object holds this server before the client hears of it.
      ComPtr<IClassFactory> factory;
      HRESULT hr =
          tqv::com::GetRegisteredClassObject(iid, CLSCTX_LOCAL_SERVER, IID_IClassFactory, factory.PutVoid());
      if (FAILED(hr)) return Answer(hr);
      ComPtr<IUnknown> object;
      hr = factory->CreateInstance(nullptr, extra, object.PutVoid());
      if (FAILED(hr)) return Answer(hr);
      std::uint64_t id = 0;
      hr = Export(object.Get(), caller, &id);
      return Answer(hr, [&](wire::Writer& w) { w.U64(id); });
    }
  }
  return Answer(RPC_E_INVALIDMETHOD);
}

// Takes back the server locks of a client that has gone.
void DropLocks(std::uint64_t client) {
  std::vector<ClientLocks> dropped;
  {
    std::lock_guard lock(S().mu);
    for (auto it = S().locks.begin(); it != S().locks.end();) {
      if (it->first.first == client) {
        dropped.push_back(std::move(it->second));
        it = S().locks.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (ClientLocks& entry : dropped)
    for (LONG i = 0; i < entry.count; ++i) entry.factory->LockServer(FALSE);
}

// Releases what a client that has gone still held of this apartment.
void ClientGone(HWND apartment, std::uint64_t client) {
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(S().mu);
    S().watchedClients.erase({HwndNumber(apartment), client});
    for (auto& [k, e] : S().exports)
      if (e.apartment == HwndNumber(apartment) && e.refs.count(client) != 0) ids.push_back((e.apartment << 32) | k);
  }
  for (std::uint64_t id : ids) DropReferences(id, client, 0);
  DropLocks(client);
}

LRESULT ApartmentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kBlobMessage && l != 0) {
    auto* blob = reinterpret_cast<BlobParam*>(l);
    blob->out = Serve(blob->in);
    return 1;
  }
  if (m == kClientGone) {
    ClientGone(h, HwndNumber(reinterpret_cast<HWND>(w)));
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// A proxy and stub for IClassFactory, the one interface activation needs.
class ClassFactoryProxy : public rpc::Proxy<IClassFactory> {
 public:
  using Proxy::Proxy;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    rpc::Call c(*this, IID_IClassFactory, 3);
    c.In(iid);
    HRESULT hr = c.Send();
    if (FAILED(hr)) return hr;
    rpc::ReadInterface(c.Reply(), iid, out);
    return c.Reply().Ok() ? hr : c.Reply().Failure();
  }
  HRESULT LockServer(BOOL lock) override {
    rpc::Call c(*this, IID_IClassFactory, 4);
    c.In(static_cast<LONG>(lock));
    return c.Send();
  }
};

HRESULT ClassFactoryStub(IUnknown* target, ULONG method, rpc::Message& in, rpc::Message& out, HRESULT* result) {
  auto* factory = static_cast<IClassFactory*>(target);
  switch (method) {
    case 3: {
      GUID iid{};
      rpc::Read(in, iid);
      if (!in.Ok()) return RPC_E_INVALID_DATA;
      void* p = nullptr;
      *result = factory->CreateInstance(nullptr, iid, &p);
      ComPtr<IUnknown> object = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(p));
      if (SUCCEEDED(*result)) rpc::WriteInterface(out, object.Get(), iid);
      return S_OK;
    }
    case 4: {
      LONG lock = 0;
      rpc::Read(in, lock);
      if (!in.Ok()) return RPC_E_INVALID_DATA;
      *result = factory->LockServer(lock);
      if (SUCCEEDED(*result)) NoteServerLock(factory, lock != 0);
      return S_OK;
    }
  }
  return RPC_E_INVALIDMETHOD;
}

HRESULT CreateClassFactoryProxy(std::shared_ptr<rpc::IRpcChannel> channel, std::uint64_t id, void** out) {
  return rpc::MakeProxy<ClassFactoryProxy>(std::move(channel), id, out);
}

std::string ClsidText(REFCLSID clsid) { return tqv::com::GuidToString(clsid); }

// The session's registration of a class object: its apartment window.
bool FindClassObject(REFCLSID clsid, std::uint64_t* apartment) {
  wire::Writer f(wire::kFindClassObject, detail::NewRequestId());
  f.Str(ClsidText(clsid));
  auto reply = detail::Call(f);
  if (!reply) return false;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return false;
  *apartment = std::strtoull(r.Str().c_str(), nullptr, 10);
  return *apartment != 0;
}

// The command line of HKCR\CLSID\{clsid}\LocalServer32; empty when the
// class has no local server.
std::string LocalServerCommand(REFCLSID clsid) {
  std::string command;
  if (!tqv::com::ReadClassesRootDefault("CLSID\\" + ClsidText(clsid) + "\\LocalServer32", &command)) return {};
  return command;
}

// The native program of a LocalServer32 command's first word (a path in
// either form, or a name beside this program).
std::string ServerProgramPath(const std::string& word) {
  const bool hasFolder = word.find_first_of("\\/") != std::string::npos || (word.size() >= 2 && word[1] == ':');
  std::optional<std::filesystem::path> native;
  if (hasFolder) {
    native = tqv::fs::ToNative(word);
  } else {
    char self[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    native = tqv::fs::ToNative(std::string(self, n));
    if (native) native = native->parent_path() / word;
  }
  return native ? native->string() : std::string();
}

// Starts the server of a command line. The server belongs to no client: it
// runs detached from this process and its job (Linux's nearest to COM
// starting it on its own), so that only its own idle end ends it, not what
// ends the client's job or terminal, and a client's output is not held by
// it. *started: a handle on it (empty when it has ended already).
HRESULT StartServer(const std::string& command, std::optional<tqv::process::Process>* started) {
  auto args = tqv::process::SplitCommandLine(command);
  if (args.empty()) return REGDB_E_CLASSNOTREG;
  // A path with blanks written without quotes ("C:\Program Files\...") is
  // read as Windows reads such a command: the first words that together
  // name a file are the program.
  std::error_code ec;
  for (size_t words = 2; words <= args.size() && !std::filesystem::exists(ServerProgramPath(args[0]), ec); ++words) {
    std::string joined = args[0];
    for (size_t i = 1; i < words; ++i) joined += " " + args[i];
    if (!std::filesystem::is_regular_file(ServerProgramPath(joined), ec)) continue;
    args.erase(args.begin() + 1, args.begin() + static_cast<std::ptrdiff_t>(words));
    args[0] = joined;
  }
  if (ServerProgramPath(args[0]).empty()) return CO_E_SERVER_EXEC_FAILURE;
  // Only a program no other user can change is started, by its canonical
  // path (the registry names it; nothing checked that name before).
  const tqv::fs::CodeFile program = tqv::fs::CheckCodeFile(ServerProgramPath(args[0]));
  if (program.missing) return CO_E_SERVER_EXEC_FAILURE;
  if (!program.refusal.empty()) {
    tqv::log::OutputDebug("Not started: " + program.refusal + "\n");
    return E_ACCESSDENIED;
  }
  args.push_back("-Embedding");
  const auto pid = StartDetached(program.path, args,
                                 {{"TQV_SHOW_STATE", std::to_string(tqv::process::kShowNormal)}});
  if (!pid) return CO_E_SERVER_EXEC_FAILURE;
  *started = tqv::process::Process::Open(*pid);
  return S_OK;
}

// The class object's apartment: the one announced in the session, else
// that of a newly started server once it (or a server that was started at
// the same time, to which it handed the class over) has announced it.
// *ended: the started server ended and no class object came (it may have
// handed the class over to a server that has ended since).
HRESULT FindOrStartServer(REFCLSID clsid, const std::string& command, std::uint64_t* apartment, bool* ended) {
  *ended = false;
  if (FindClassObject(clsid, apartment)) return S_OK;
  std::optional<tqv::process::Process> server;
  HRESULT hr = StartServer(command, &server);
  if (FAILED(hr)) return hr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ActivationTimeoutMs());
  for (;;) {
    const bool running = server.has_value() && server->Running();
    if (FindClassObject(clsid, apartment)) return S_OK;
    *ended = !running;
    if (!running || std::chrono::steady_clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
    // Messages sent to this thread are served while it waits.
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Asks the class's local server, found in the session or started, for its
// class object (kClassObject) or for a new object (kCreateInstance). The
// server may be gone by the time it is asked: one that went idle just after
// the session named it has revoked its class object (or ended), and one
// started for this activation may have handed the class over to a server
// that has ended since. Either way the activation goes to a new server.
HRESULT Activate(Op op, REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  // Only classes registered as local servers are activated here.
  std::string command = LocalServerCommand(clsid);
  if (command.empty()) return REGDB_E_CLASSNOTREG;
  constexpr int kAttempts = 3;
  HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint64_t apartment = 0;
    bool ended = false;
    hr = FindOrStartServer(clsid, command, &apartment, &ended);
    if (ended) continue;
    if (FAILED(hr)) return hr;
    auto channel = ChannelFor(apartment);
    std::string answer;
    GUID extra = iid;
    hr = channel->Transact(op, apartment << 32, clsid, 0, {}, &answer, &extra);
    if (hr == kServerUnavailable || hr == REGDB_E_CLASSNOTREG) {
      hr = CO_E_SERVER_EXEC_FAILURE;
      continue;
    }
    if (FAILED(hr)) return hr;
    wire::Reader r = AfterResult(answer);
    std::uint64_t id = r.U64();
    if (r.failed()) return RPC_E_INVALID_DATA;
    return channel->ImportInterface(id, iid, out);
  }
  return hr;
}

HRESULT ActivateLocal(REFCLSID clsid, REFIID iid, void** out) { return Activate(kClassObject, clsid, iid, out); }
HRESULT CreateLocal(REFCLSID clsid, REFIID iid, void** out) { return Activate(kCreateInstance, clsid, iid, out); }

void ClassObjectChanged(REFCLSID clsid, DWORD clsctx, DWORD flags, DWORD cookie, bool registered) {
  if (!(clsctx & CLSCTX_LOCAL_SERVER)) return;
  if (registered) {
    HWND apt = ApartmentWindow();
    if (apt == nullptr) return;
    State::Announced announced{0, ClsidText(clsid), std::to_string(HwndNumber(apt)), flags == REGCLS_SINGLEUSE};
    wire::Writer f(wire::kRegisterClassObject, detail::NewRequestId());
    f.Str(announced.clsid).Str(announced.endpoint).U8(announced.singleUse ? 1 : 0);
    auto reply = detail::Call(f);
    if (!reply) return;
    wire::Reader r(*reply);
    // Refused (another server of the machine serves the class for
    // multiple use): not announced, AnnouncedClassObject says so.
    if (r.U32() != wire::kOk) return;
    announced.sessionCookie = r.U64();
    std::lock_guard lock(S().mu);
    S().brokerCookies[cookie] = std::move(announced);
    return;
  }
  std::uint64_t sessionCookie = 0;
  {
    std::lock_guard lock(S().mu);
    auto it = S().brokerCookies.find(cookie);
    if (it == S().brokerCookies.end()) return;
    sessionCookie = it->second.sessionCookie;
    S().brokerCookies.erase(it);
  }
  wire::Writer f(wire::kRevokeClassObject, detail::NewRequestId());
  f.U64(sessionCookie);
  detail::Call(f);
}

void ApartmentLeaving(tqv::com::Apartment) { DropApartment(); }

// Idle monitor state (one per process).
struct Monitor {
  HANDLE event = nullptr;
  std::atomic<bool> activity{false};
  DWORD mainThread = 0;
  unsigned idleMs = 100;
};
Monitor& M() {
  static Monitor& m = runtime::Shared<Monitor>("com_local.monitor");
  return m;
}

void LockCountChanged(LONG count) {
  if (count != 0) return;
  Monitor& m = M();
  m.activity = true;
  if (m.event != nullptr) SetEvent(m.event);
}

// Revokes every class object this process announced to the session.
void RevokeLocalClassObjects() {
  std::vector<DWORD> cookies;
  {
    std::lock_guard lock(S().mu);
    for (const auto& [cookie, session] : S().brokerCookies) cookies.push_back(cookie);
  }
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
}

// Serves the thread's messages (calls of other processes included) for ms;
// a quit message is dropped, the loop has ended already.
void ServeMessagesFor(unsigned ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message != WM_QUIT) DispatchMessageA(&m);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
  }
}

// The class objects go to the next broker when the session's broker ended,
// with the apartments' windows (rejoin.h). Those it refused are no longer
// announced (another server took the class meanwhile); the apartments'
// windows came back with every other window, so they belong to the new
// connection and keep what they exported.
void CollectForRejoin(detail::RejoinState& state) {
  std::lock_guard lock(S().mu);
  for (const auto& [cookie, a] : S().brokerCookies)
    state.classObjects.push_back({a.clsid, a.endpoint, a.singleUse, a.sessionCookie});
}
void Rejoined(const detail::RejoinRefused& refused, std::uint64_t generation) {
  std::lock_guard lock(S().mu);
  std::erase_if(S().brokerCookies, [&](const auto& each) {
    return std::find(refused.classObjects.begin(), refused.classObjects.end(), each.second.sessionCookie) !=
           refused.classObjects.end();
  });
  for (auto& [window, made] : S().apartments) made = generation;
}

struct Installer {
  Installer() { InstallLocalServers(); }
};
Installer g_installer;

}  // namespace

void InstallLocalServers() {
  // The first copy of this code in the process (the program's) installs;
  // copies in in-process server libraries find it done.
  auto& installed = runtime::Shared<std::atomic<bool>>("com_local.installed");
  if (installed.exchange(true)) return;
  tqv::com::SetLocalServerActivator(ActivateLocal);
  tqv::com::SetLocalServerCreator(CreateLocal);
  tqv::com::SetClassObjectHook(ClassObjectChanged);
  tqv::com::ApartmentHooks hooks;
  hooks.leaving = ApartmentLeaving;
  tqv::com::SetApartmentHooks(hooks);
  static bool registered = rpc::RegisterInterface(IID_IClassFactory, "IClassFactory", CreateClassFactoryProxy,
                                                  ClassFactoryStub);
  (void)registered;
  detail::AddRejoinPart("com_local", {CollectForRejoin, Rejoined});
}

void StartIdleMonitor(unsigned idleMs) {
  Monitor& m = M();
  m.mainThread = GetCurrentThreadId();
  m.idleMs = idleMs;
  m.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (m.event == nullptr) return;  // runs until killed
  tqv::com::SetModuleLockHook(LockCountChanged);
  std::thread([] {
    Monitor& mon = M();
    // A server nobody comes to (its starter gave up or ended, or it was
    // started by hand) ends as one whose last object has gone; its first
    // client gets a little longer than a short idle end to come.
    DWORD wait = std::max<DWORD>(mon.idleMs, kFirstClientMs);
    for (;;) {
      if (WaitForSingleObject(mon.event, wait) == WAIT_TIMEOUT) {
        if (tqv::com::ModuleLockCount() == 0) break;
        wait = INFINITE;
        continue;
      }
      wait = INFINITE;
      for (;;) {
        mon.activity = false;
        if (WaitForSingleObject(mon.event, mon.idleMs) == WAIT_TIMEOUT) break;
      }
      if (!mon.activity && tqv::com::ModuleLockCount() == 0) break;
    }
    tqv::com::SetModuleLockHook(nullptr);
    CloseWaitableHandle(mon.event);
    mon.event = nullptr;
    PostThreadMessageA(mon.mainThread, WM_QUIT, 0, 0);
  }).detach();
}

int RunServerLoop(unsigned pauseMs, BOOL (*preTranslate)(MSG* msg)) {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (preTranslate == nullptr || !preTranslate(&m)) DispatchMessageA(&m);
  }
  const int code = static_cast<int>(m.wParam);
  // Idle: first no new client may reach this process, then the pause. A
  // client that found the class object just before it went is answered
  // (its activation then starts a new server), and objects made meanwhile
  // are served until they are released.
  RevokeLocalClassObjects();
  for (;;) {
    ServeMessagesFor(pauseMs);
    if (tqv::com::ModuleLockCount() == 0) break;
  }
  return code;
}

bool AnnouncedClassObject(DWORD cookie) {
  std::lock_guard lock(S().mu);
  return S().brokerCookies.count(cookie) != 0;
}

bool NotifyWhenServerGone(IUnknown* object, HWND notify, UINT message) {
  std::uint64_t id = 0;
  if (!rpc::ProxyObjectId(object, &id) || HwndOfId(id) == 0) return false;
  return NotifyWhenWindowGoneForGood(HwndFromNumber(HwndOfId(id)), notify, message);
}

std::size_t ExportedObjectCount() {
  std::lock_guard lock(S().mu);
  return S().exports.size();
}

unsigned ActivationTimeoutMs() {
  if (const char* v = std::getenv("TQV_COM_START_TIMEOUT_MS"); v != nullptr && *v) return std::atoi(v);
  return 20000;
}

}  // namespace tqv::session::com

// Referenced from the link of every program using the object model.
extern "C" {
int tqv_session_com_local_anchor = 1;
}

HWND tqv::session::CallerWindow() { return HwndFromNumber(com::ServedCallWindow()); }

ULONG CoAddRefServerProcess() { return static_cast<ULONG>(tqv::com::ModuleLock()); }
ULONG CoReleaseServerProcess() { return static_cast<ULONG>(tqv::com::ModuleUnlock()); }
