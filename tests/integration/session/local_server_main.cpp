// Test local server (started by COM with -Embedding; --single-use registers
// its class object for one activation only; ServerMode has the others) and
// test client
// ("client": creates an object, prints the server's process id and waits to
// be killed; "lock-client": the same with a server lock instead of the object;
// "caller <threads> <rounds>": threads of their own apartments call the
// server at once, each checking that every answer is its own, and print
// the number of wrong answers; "hold-client <answer>": prints "holding"
// and waits in a Hold call until killed).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/session/call_window.h"
#include "platform/session/com_local.h"
#include "platform/session/queue.h"
#include "platform/storage/storage_interfaces.h"
#include "tests/integration/session/element_count.h"
#include "tests/integration/session/local_server_test.h"
#include "tests/integration/session/storage_value_hooks.h"

namespace {

using namespace tqv::com;

class LocalTest : public Object<DispatchImpl<ILocalTest>> {
 public:
  HRESULT Echo(BSTR text, BSTR* answer) override {
    if (!answer) return E_POINTER;
    *answer = SysAllocString((std::u16string(BstrView(text)) + u" from server").c_str());
    return S_OK;
  }
  HRESULT Join(SAFEARRAY* cells, BSTR* joined) override {
    if (!joined) return E_POINTER;
    std::u16string all;
    LONG n = static_cast<LONG>(SafeArrayElementCount(cells));
    for (LONG i = 0; i < n; ++i) {
      BSTR s = nullptr;
      SafeArrayGetElement(cells, &i, &s);
      if (i > 0) all += u",";
      all += BstrView(s);
      SysFreeString(s);
    }
    *joined = SysAllocString(all.c_str());
    return S_OK;
  }
  HRESULT CountElements(IStorage* storage, LONG* count) override {
    return tqv::session::testing::CountElements(storage, count);
  }
  HRESULT Fail(BSTR why) override {
    return RaiseError(MakeHr(0x80040201u), u"LocalTest", BstrView(why), IID_ILocalTest);
  }
  HRESULT Modal(LONG ms) override {
    // A nested loop as a modal dialog runs it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return S_OK;
  }
  HRESULT CallBack(ILocalSink* sink, LONG n, LONG* result) override {
    if (!sink || !result) return E_POINTER;
    LONG r = 0;
    HRESULT hr = sink->Ping(this, n, &r);
    *result = r + 1000;
    return hr;
  }
  HRESULT ProcessId(LONG* pid) override {
    *pid = static_cast<LONG>(::getpid());
    return S_OK;
  }
  HRESULT Small(LONG n, LONG* r) override {
    *r = n + 1;
    return S_OK;
  }
  HRESULT CallerWindow(LONG* window) override {
    *window = static_cast<LONG>(HwndNumber(tqv::session::CallerWindow()));
    return S_OK;
  }
  // A long call: a nested loop (as a modal dialog runs one, serving other
  // calls) until Holding lets it go; answers `answer`.
  HRESULT Hold(LONG answer, LONG* answered) override {
    g_holding = true;
    g_letGo = false;
    MSG m;
    while (!g_letGo && GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    g_holding = false;
    *answered = answer;
    return S_OK;
  }
  // Whether a Hold is under way; letGo: it ends.
  HRESULT Holding(LONG letGo, LONG* holding) override {
    *holding = g_holding ? 1 : 0;
    if (letGo) {
      g_letGo = true;
      PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);  // the nested loop looks again
    }
    return S_OK;
  }
  // A sink kept for a later call (one for the server, whichever object took it).
  HRESULT Keep(ILocalSink* sink) override {
    g_kept = ComPtr<ILocalSink>(sink);
    return S_OK;
  }
  // Calls the kept sink, answering what it answered.
  HRESULT PingKept(LONG n, LONG* result) override {
    if (!g_kept) return E_UNEXPECTED;
    return g_kept->Ping(this, n, result);
  }

 private:
  static inline bool g_holding = false, g_letGo = false;
  static inline ComPtr<ILocalSink> g_kept;
};

// How a test server behaves beyond serving.
struct ServerMode {
  bool singleUse = false;
  // Its idle end falls just after a client asked for its class object, and
  // its pause passes before anything else reaches it (a loaded machine).
  bool idleEndWhenAsked = false;
  // A file: when it is not there yet, the server makes it and ends without
  // registering, as one that handed the class over to a server that has
  // ended since.
  std::string endUnregisteredOnce;
};

constexpr UINT kIdleEndNow = WM_APP + 1;
DWORD g_mainThread = 0;
std::atomic<bool> g_idleEndArmed{false};

class IdleEndWhenAsked : public ClassFactory<LocalTest, false> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    HRESULT hr = ClassFactory::QueryInterface(iid, out);
    if (iid == IID_IClassFactory && g_idleEndArmed.exchange(false)) PostThreadMessageA(g_mainThread, kIdleEndNow, 0, 0);
    return hr;
  }
};

BOOL EndWhenIdle(MSG* m) {
  if (m->message != kIdleEndNow) return FALSE;
  if (tqv::com::ModuleLockCount() == 0) std::_Exit(0);
  return TRUE;
}

int Serve(const ServerMode& mode) {
  if (!mode.endUnregisteredOnce.empty() && !std::filesystem::exists(mode.endUnregisteredOnce)) {
    std::ofstream(mode.endUnregisteredOnce) << ::getpid();
    return 0;
  }
  CoInitialize(nullptr);
  tqv::session::testing::InstallStorageValueHooks();
  tqv::session::com::StartIdleMonitor(100);
  g_mainThread = GetCurrentThreadId();
  ComPtr<IClassFactory> factory;
  if (mode.idleEndWhenAsked)
    Object<IClassFactory>::Create<IdleEndWhenAsked>(nullptr, IID_IClassFactory, factory.PutVoid());
  else
    factory = ComPtr<IClassFactory>::Adopt(MakeClassFactory<LocalTest, false>());
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_LocalTest, factory.Get(), CLSCTX_LOCAL_SERVER,
                                   mode.singleUse ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE,
                                   &cookie)))
    return 3;
  g_idleEndArmed = mode.idleEndWhenAsked;
  int code = tqv::session::com::RunServerLoop(1000, mode.idleEndWhenAsked ? EndWhenIdle : nullptr);
  CoRevokeClassObject(cookie);
  factory.Reset();
  CoUninitialize();
  return code;
}

// A sink whose Ping calls the server back with a text of its own while the
// server waits for it.
class EchoingSink : public Object<ILocalSink> {
 public:
  HRESULT Ping(ILocalTest* from, LONG n, LONG* r) override {
    const std::u16string text = u"nested " + Tag(n);
    BSTR answer = nullptr;
    HRESULT hr = from->Echo(Bstr(text.c_str()).Get(), &answer);
    if (hr == S_OK && std::u16string(BstrView(answer)) != text + u" from server") hr = E_UNEXPECTED;
    SysFreeString(answer);
    *r = n * 2;
    return hr;
  }
  static std::u16string Tag(long n) {
    const std::string s = std::to_string(::getpid()) + ":" + std::to_string(GetCurrentThreadId()) + ":" +
                          std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
};

// One apartment's calls: an echo of a text of its own, a number, and every
// third round a call back into it during which it calls the server again;
// the number of answers that were not its own.
int WrongAnswers(int rounds) {
  CoInitialize(nullptr);
  int wrong = 0;
  {
    ComPtr<ILocalTest> test;
    if (FAILED(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, test.PutVoid()))) {
      CoUninitialize();
      return rounds;
    }
    ComPtr<ILocalSink> sink;
    Object<ILocalSink>::Create<EchoingSink>(nullptr, IID_ILocalSink, sink.PutVoid());
    for (int i = 0; i < rounds; ++i) {
      const std::u16string text = EchoingSink::Tag(i);
      BSTR answer = nullptr;
      if (test->Echo(Bstr(text.c_str()).Get(), &answer) != S_OK ||
          std::u16string(BstrView(answer)) != text + u" from server")
        ++wrong;
      SysFreeString(answer);
      LONG r = 0;
      const LONG n = static_cast<LONG>(::getpid() % 10000) * 100000 + static_cast<LONG>(GetCurrentThreadId() % 100) * 1000 + i;
      if (test->Small(n, &r) != S_OK || r != n + 1) ++wrong;
      if (i % 3 == 0 && (test->CallBack(sink.Get(), i, &r) != S_OK || r != i * 2 + 1000)) ++wrong;
    }
  }
  CoUninitialize();
  return wrong;
}

int Caller(int threads, int rounds) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) callers.emplace_back([&] { wrong += WrongAnswers(rounds); });
  for (auto& c : callers) c.join();
  std::printf("wrong %d\n", wrong.load());
  std::fflush(stdout);
  return 0;
}

// Waits in a Hold call (answered with `answer`) until killed.
int HoldClient(long answer) {
  CoInitialize(nullptr);
  ComPtr<ILocalTest> test;
  if (FAILED(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, test.PutVoid())))
    return 3;
  std::printf("holding\n");
  std::fflush(stdout);
  LONG answered = 0;
  test->Hold(answer, &answered);
  std::printf("answered %ld\n", static_cast<long>(answered));
  std::fflush(stdout);
  return 0;
}

int Client(bool lockOnly) {
  CoInitialize(nullptr);
  ComPtr<ILocalTest> test;
  HRESULT hr = CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, test.PutVoid());
  if (FAILED(hr)) return 3;
  LONG pid = 0;
  test->ProcessId(&pid);
  if (lockOnly) {
    // A server lock through the class object, and no object.
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(CLSID_LocalTest, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, factory.PutVoid())) ||
        FAILED(factory->LockServer(TRUE)))
      return 3;
    test.Reset();
  }
  std::printf("%ld\n", static_cast<long>(pid));
  std::fflush(stdout);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ServerMode mode;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--single-use") mode.singleUse = true;
    if (a == "--idle-end-when-asked") mode.idleEndWhenAsked = true;
    if (a.starts_with("--end-unregistered-once=")) mode.endUnregisteredOnce = a.substr(a.find('=') + 1);
    if (a == "-Embedding" || a == "/Embedding") return Serve(mode);
    if (a == "client") return Client(false);
    if (a == "lock-client") return Client(true);
    if (a == "caller" && i + 2 < argc) return Caller(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
    if (a == "hold-client" && i + 1 < argc) return HoldClient(std::atol(argv[i + 1]));
  }
  return 2;
}
