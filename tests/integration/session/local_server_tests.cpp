// A client and a local server in two processes: activation, calls with
// strings, arrays, storages and [out, retval], errors, re-entrancy, the
// server's idle end, a killed client, and nothing left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/proxy_identity.h"
#include "platform/com/safearray.h"
#include "platform/log/debug_output.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/call_window.h"
#include "platform/session/com_local.h"
#include "platform/session/queue.h"
#include "platform/session/server_watch.h"
#include "platform/session/session.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/session/window_watch.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/machine_processes.h"
#include "tests/integration/session/local_server_test.h"
#include "tests/integration/session/process_helper.h"
#include "tests/integration/session/storage_value_hooks.h"
#include "platform/testing/memory_storage.h"

namespace {

using namespace tqv::com;
using Clock = std::chrono::steady_clock;

std::string ServerProgram() { return (tqv::testing::TestProgramsDir() / "tqv-local-server-test").string(); }

void RegisterServer(const std::string& command) {
  HKEY key = nullptr;
  std::string sub = "CLSID\\" + GuidToString(CLSID_LocalTest) + "\\LocalServer32";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>(command.size() + 1));
  RegCloseKey(key);
}

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Waits until the process has gone; the time it took.
std::chrono::milliseconds WaitGone(pid_t pid, int timeoutMs = 8000) {
  auto start = Clock::now();
  auto p = tqv::process::Process::Open(static_cast<DWORD>(pid));
  if (p) p->Wait(static_cast<DWORD>(timeoutMs));
  while (ProcessAlive(pid) && Clock::now() - start < std::chrono::milliseconds(timeoutMs))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class Sink : public Object<ILocalSink> {
 public:
  HRESULT Ping(ILocalTest* from, LONG n, LONG* r) override {
    // Back into the server while it waits for this call.
    BSTR answer = nullptr;
    Bstr text(u"nested");
    HRESULT hr = from->Echo(text.Get(), &answer);
    nestedAnswer = std::u16string(BstrView(answer));
    SysFreeString(answer);
    callerWindow = tqv::session::CallerWindow();
    *r = n * 2;
    return hr;
  }
  std::u16string nestedAnswer;
  HWND callerWindow = nullptr;  // the window the server's call back was made for
};

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    RegisterServer(ServerProgram());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    tqv::session::testing::InstallStorageValueHooks();
  }
  void TearDown() override {
    CoUninitialize();
    if (serverPid_ > 0 && ProcessAlive(serverPid_)) ::kill(serverPid_, SIGKILL);
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  ComPtr<ILocalTest> Create() {
    ComPtr<ILocalTest> t;
    EXPECT_EQ(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, t.PutVoid()), S_OK);
    if (t) {
      LONG pid = 0;
      t->ProcessId(&pid);
      serverPid_ = pid;
    }
    return t;
  }

  pid_t serverPid_ = -1;
  tqv::testing::FreshMachine machine_;
};

TEST_F(LocalServerTest, CallsErrorsAndIdleEnd) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  EXPECT_NE(serverPid_, ::getpid());
  // Strings and [out, retval].
  Bstr hello(u"hello");
  BSTR answer = nullptr;
  ASSERT_EQ(t->Echo(hello.Get(), &answer), S_OK);
  EXPECT_EQ(BstrView(answer), u"hello from server");
  SysFreeString(answer);
  // Arrays.
  SAFEARRAY* cells = SafeArrayCreateVector(VT_BSTR, 0, 3);
  const char16_t* texts[] = {u"a", u"bb", u"ccc"};
  for (LONG i = 0; i < 3; ++i) {
    Bstr s(texts[i]);
    SafeArrayPutElement(cells, &i, s.Get());
  }
  BSTR joined = nullptr;
  ASSERT_EQ(t->Join(cells, &joined), S_OK);
  EXPECT_EQ(BstrView(joined), u"a,bb,ccc");
  SysFreeString(joined);
  SafeArrayDestroy(cells);
  // A storage crosses by value.
  ComPtr<IStorage> stg = tqv::testing::MemoryStorage();
  ASSERT_TRUE(stg);
  for (const char16_t* name : {u"Info", u"Contains", u"PrintInfo"}) {
    ComPtr<IStream> s;
    stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put());
  }
  LONG count = 0;
  ASSERT_EQ(t->CountElements(stg.Get(), &count), S_OK);
  EXPECT_EQ(count, 3);
  // An error reaches the caller with its description.
  Bstr why(u"Relay not answering");
  EXPECT_EQ(t->Fail(why.Get()), MakeHr(0x80040201u));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  BSTR desc = nullptr;
  info->GetDescription(&desc);
  EXPECT_EQ(BstrView(desc), u"Relay not answering");
  SysFreeString(desc);
  // The same class object serves a second object (multiple use).
  ComPtr<ILocalTest> second = Create();
  ASSERT_TRUE(second);
  LONG pid2 = 0;
  second->ProcessId(&pid2);
  EXPECT_EQ(pid2, serverPid_);
  // Releasing everything: the loop ends ~100 ms later, the process ~1 s after.
  second.Reset();
  t.Reset();
  auto took = WaitGone(serverPid_);
  EXPECT_FALSE(ProcessAlive(serverPid_));
  EXPECT_GE(took.count(), 900);
  EXPECT_LT(took.count(), 4000);
  // Nothing of it is left in the session (the broker notices the closed
  // connection a moment after the process has gone).
  auto serverWindows = [&] {
    int n = 0;
    for (const auto& w : tqv::session::ListWindows(false)) n += w.processId == static_cast<DWORD>(serverPid_);
    return n;
  };
  for (int i = 0; i < 100 && serverWindows() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(serverWindows(), 0);
}

TEST_F(LocalServerTest, ReentrantCallsAreServed) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  // The server calls our sink while we wait; inside, we call the server
  // while it waits for the sink.
  ComPtr<ILocalSink> sink;
  ASSERT_EQ(Object<ILocalSink>::Create<Sink>(nullptr, IID_ILocalSink, sink.PutVoid()), S_OK);
  LONG result = 0;
  ASSERT_EQ(t->CallBack(sink.Get(), 21, &result), S_OK);
  EXPECT_EQ(result, 1042);
  EXPECT_EQ(static_cast<Sink*>(sink.Get())->nestedAnswer, u"nested from server");
  // While the server runs a modal loop, a call from another apartment of ours is served.
  std::atomic<bool> served{false};
  std::atomic<bool> modalDone{false};
  std::thread other([&] {
    CoInitialize(nullptr);
    {
      ComPtr<ILocalTest> t2;
      if (SUCCEEDED(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, t2.PutVoid()))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        LONG r = 0;
        if (t2->Small(1, &r) == S_OK && r == 2 && !modalDone) served = true;
      }
    }
    CoUninitialize();
  });
  EXPECT_EQ(t->Modal(600), S_OK);
  modalDone = true;
  other.join();
  EXPECT_TRUE(served);
  sink.Reset();
  t.Reset();
  WaitGone(serverPid_);
  EXPECT_FALSE(ProcessAlive(serverPid_));
}

// Several client processes, each with threads of their own apartments on
// its one connection, call one server at once, many rounds: every answer is
// the caller's own (an echo of its own text, its own number), also for the
// calls a caller makes back into the server while the server calls it.
TEST_F(LocalServerTest, CallersAtOnceEachGetTheirOwnAnswers) {
  ComPtr<ILocalTest> t = Create();  // holds the server between the callers
  ASSERT_TRUE(t);
  std::vector<std::unique_ptr<tqv::session::testing::Child>> callers;
  for (int i = 0; i < 3; ++i) {
    callers.push_back(std::make_unique<tqv::session::testing::Child>());
    ASSERT_TRUE(callers.back()->Start({ServerProgram(), "caller", "3", "150"}));
  }
  for (auto& caller : callers) EXPECT_EQ(caller->ReadLine(60000), "wrong 0");
  LONG pid = 0;
  ASSERT_EQ(t->ProcessId(&pid), S_OK);
  EXPECT_EQ(pid, serverPid_) << "one server served them all";
}

// A caller killed while the server holds its call: the answer, given once
// the server lets the call go, reaches nobody; the server goes on serving,
// and the next caller held the same way gets its own answer.
TEST_F(LocalServerTest, AnAnswerWhoseCallerHasGoneReachesNobodyElse) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  LONG holding = 0;
  auto heldIs = [&](LONG expected) {
    return tqv::testing::WaitUntil([&] { return t->Holding(0, &holding) == S_OK && holding == expected; }, 10000);
  };
  {
    tqv::session::testing::Child doomed;
    ASSERT_TRUE(doomed.Start({ServerProgram(), "hold-client", "12"}));
    ASSERT_EQ(doomed.ReadLine(10000), "holding");
    ASSERT_TRUE(heldIs(1));
    doomed.Kill();
  }
  ASSERT_EQ(t->Holding(1, &holding), S_OK);
  ASSERT_TRUE(heldIs(0));
  tqv::session::testing::Child waiting;
  ASSERT_TRUE(waiting.Start({ServerProgram(), "hold-client", "21"}));
  ASSERT_EQ(waiting.ReadLine(10000), "holding");
  ASSERT_TRUE(heldIs(1));
  ASSERT_EQ(t->Holding(1, &holding), S_OK);
  EXPECT_EQ(waiting.ReadLine(10000), "answered 21");
  Bstr text(u"after");
  BSTR answer = nullptr;
  ASSERT_EQ(t->Echo(text.Get(), &answer), S_OK);
  EXPECT_EQ(BstrView(answer), u"after from server");
  SysFreeString(answer);
  LONG r = 0;
  EXPECT_EQ(t->Small(41, &r), S_OK);
  EXPECT_EQ(r, 42);
}

// The server calls a sink of a client apartment whose thread, busy without
// serving its messages, ends before it takes the call (the apartment's
// window goes with it): the server's call fails as one to an apartment that
// has gone, and the server serves on, rather than waiting for good with
// every client of it.
TEST_F(LocalServerTest, ACallIntoAnApartmentWhoseThreadEndsFails) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  std::promise<bool> kept;
  std::thread apartment([&] {
    CoInitialize(nullptr);
    ComPtr<ILocalSink> sink;
    ComPtr<ILocalTest> own;
    const bool ok = Object<ILocalSink>::Create<Sink>(nullptr, IID_ILocalSink, sink.PutVoid()) == S_OK &&
                    CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, own.PutVoid()) ==
                        S_OK &&
                    own->Keep(sink.Get()) == S_OK;
    own.Reset();
    kept.set_value(ok);
    if (!ok) return;
    // Busy: it serves nothing until the server's call waits in its queue, then ends.
    // Woken by the sent message's arrival, which it leaves untaken.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 30000, QS_SENDMESSAGE);
    sink.Reset();
    CoUninitialize();
  });
  ASSERT_TRUE(kept.get_future().get());
  auto pinged = std::async(std::launch::async, [] {
    CoInitialize(nullptr);
    HRESULT hr = E_FAIL;
    {
      ComPtr<ILocalTest> other;
      LONG r = 0;
      hr = CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, other.PutVoid());
      if (SUCCEEDED(hr)) hr = other->PingKept(4, &r);
    }
    CoUninitialize();
    return hr;
  });
  const bool answered = pinged.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the server waits for good";
  if (!answered) ::kill(serverPid_, SIGKILL);  // (its end fails the call)
  apartment.join();
  EXPECT_EQ(pinged.get(), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
  if (!answered) return;
  LONG r = 0;
  EXPECT_EQ(t->Small(1, &r), S_OK);
  EXPECT_EQ(r, 2) << "the server serves on";
}

// A call carries the window its caller works in: none from a thread that
// shows none, else the thread's shown active window; a server that calls
// back while it serves, showing no window of its own, passes that window
// on (a dialog a server shows for its caller, however many servers the
// call passed, belongs to the caller's window).
TEST_F(LocalServerTest, ACallCarriesTheWindowItIsMadeFor) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  LONG seen = -1;
  ASSERT_EQ(t->CallerWindow(&seen), S_OK);
  EXPECT_EQ(seen, 0) << "a thread without a window";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TqvCallerWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "Station list", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  ASSERT_EQ(t->CallerWindow(&seen), S_OK);
  EXPECT_EQ(seen, static_cast<LONG>(HwndNumber(window)));
  ComPtr<ILocalSink> sink;
  ASSERT_EQ(Object<ILocalSink>::Create<Sink>(nullptr, IID_ILocalSink, sink.PutVoid()), S_OK);
  LONG result = 0;
  ASSERT_EQ(t->CallBack(sink.Get(), 1, &result), S_OK);
  EXPECT_EQ(static_cast<Sink*>(sink.Get())->callerWindow, window) << "the server passed the window on";
  // Hidden, it is no window the thread works in any more.
  ShowWindow(window, SW_HIDE);
  ASSERT_EQ(t->CallerWindow(&seen), S_OK);
  EXPECT_EQ(seen, 0);
  DestroyWindow(window);
}

// A client that waits for an event of its server is told when the server
// of its object has gone (the process killed): the window it named gets
// the message, with the serving apartment's window; an object of its own
// process is no proxy and is refused.
TEST_F(LocalServerTest, AClientIsToldWhenTheServerOfItsObjectHasGone) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TqvServerWatch";
  RegisterClassA(&wc);
  HWND notify = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(notify, nullptr);
  constexpr UINT kGone = WM_APP + 9;
  ComPtr<ILocalSink> own;
  ASSERT_EQ(Object<ILocalSink>::Create<Sink>(nullptr, IID_ILocalSink, own.PutVoid()), S_OK);
  EXPECT_FALSE(tqv::session::com::NotifyWhenServerGone(own.Get(), notify, kGone));
  ASSERT_TRUE(tqv::session::com::NotifyWhenServerGone(t.Get(), notify, kGone));
  auto told = [&](DWORD ms) {
    MSG msg;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (PeekMessageA(&msg, notify, kGone, kGone, PM_REMOVE)) return msg.wParam != 0;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  };
  EXPECT_FALSE(told(300)) << "nothing while the server lives";
  ASSERT_EQ(::kill(serverPid_, SIGKILL), 0);
  EXPECT_TRUE(told(5000));
  LONG pid = 0;
  EXPECT_TRUE(FAILED(t->ProcessId(&pid))) << "calls fail as well";
  DestroyWindow(notify);
}

// A client killed while it holds an object, or a server lock taken with
// the class object's LockServer: the server lets go what it held and ends
// by its idle end.
TEST_F(LocalServerTest, KilledClientReleasesItsObjectsAndLocks) {
  for (const char* mode : {"client", "lock-client"}) {
    tqv::session::testing::Child client;
    ASSERT_TRUE(client.Start({ServerProgram(), mode}));
    std::string line = client.ReadLine(10000);
    ASSERT_FALSE(line.empty()) << mode;
    serverPid_ = std::atoi(line.c_str());
    ASSERT_TRUE(ProcessAlive(serverPid_));
    // Held while the client lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(ProcessAlive(serverPid_)) << mode;
    client.Kill();
    WaitGone(serverPid_);
    EXPECT_FALSE(ProcessAlive(serverPid_)) << mode;
  }
}

TEST_F(LocalServerTest, SingleUseClassObjectServesOneActivation) {
  RegisterServer("\"" + ServerProgram() + "\" --single-use");
  ComPtr<ILocalTest> a = Create();
  ASSERT_TRUE(a);
  pid_t first = serverPid_;
  ComPtr<ILocalTest> b = Create();
  ASSERT_TRUE(b);
  pid_t second = serverPid_;
  EXPECT_NE(first, second);  // a second server process
  a.Reset();
  b.Reset();
  WaitGone(first);
  WaitGone(second);
  EXPECT_FALSE(ProcessAlive(first));
  EXPECT_FALSE(ProcessAlive(second));
}

// A server whose idle end falls just after a client asked for its class
// object, its pause over before the client's next request could reach it:
// the object is made in that same request, so the server still serves it.
TEST_F(LocalServerTest, IdleEndJustAfterTheServerWasAsked) {
  RegisterServer("\"" + ServerProgram() + "\" --idle-end-when-asked");
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  Bstr text(u"hello");
  BSTR answer = nullptr;
  ASSERT_EQ(t->Echo(text.Get(), &answer), S_OK);
  EXPECT_EQ(std::u16string(BstrView(answer)), u"hello from server");
  SysFreeString(answer);
}

// The server an activation started ended without registering, having
// handed the class over to a server that has ended since: the activation
// starts another instead of failing.
TEST_F(LocalServerTest, ActivationOutlivesAServerThatHandedOverAndEnded) {
  const std::filesystem::path marker = machine_.root() / "handed-over";
  RegisterServer("\"" + ServerProgram() + "\" --end-unregistered-once=" + marker.string());
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  long first = 0;
  ASSERT_TRUE(std::ifstream(marker) >> first) << "the first server did not run";
  EXPECT_NE(first, static_cast<long>(serverPid_));
}

// The broker killed while a client holds an object: server and client join
// the next broker with what they had (their apartments' windows under the
// same handles, the server's class object), so the object from before is
// served again by the same server, and creating the class again finds that
// server's class object instead of starting another.
TEST_F(LocalServerTest, AfterABrokerKillTheServerAndItsObjectsComeBackWithTheNextBroker) {
  ComPtr<ILocalTest> old = Create();
  ASSERT_TRUE(old);
  const pid_t first = serverPid_;
  const auto brokers = tqv::testing::MachineProcesses(machine_.root(), "tqv-sessiond");
  ASSERT_EQ(brokers.size(), 1u);
  ASSERT_EQ(::kill(static_cast<pid_t>(brokers.front()), SIGKILL), 0);
  WaitGone(static_cast<pid_t>(brokers.front()));
  // The server is back once its apartment answers (its class object came
  // back in the same request).
  LONG pid = 0;
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return old->ProcessId(&pid) == S_OK; }, 5000));
  EXPECT_EQ(pid, first);
  for (int round = 0; round < 3; ++round) {
    ComPtr<ILocalTest> fresh = Create();
    ASSERT_TRUE(fresh) << round;
    EXPECT_EQ(serverPid_, first) << round;
    pid = 0;
    EXPECT_EQ(old->ProcessId(&pid), S_OK) << round;
    EXPECT_EQ(pid, first);
  }
  old.Reset();
  ::kill(first, SIGKILL);
}

// A call under way when the broker is killed (a modal dialog open in the
// server) returns what the server answered once it ends, through the next
// broker; it does not fail for its caller while the server carries it out.
// So also when the broker is killed again and again while the call is held
// (each next broker is killed once caller and server have joined it, so the
// caller asks for the answer each time), and when the server answers at the
// moment one more broker is killed (its answer may be lost with that broker:
// the server kept it for the caller's next ask).
TEST_F(LocalServerTest, ACallUnderWayWhenTheBrokerIsKilledReturnsWhatTheServerAnswered) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  for (const int kills : {1, 20}) {
    SCOPED_TRACE(std::to_string(kills) + " kills");
    auto held = std::async(std::launch::async, [kills] {
      CoInitialize(nullptr);
      ComPtr<ILocalTest> own;
      LONG answered = 0;
      HRESULT hr = CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, own.PutVoid());
      if (SUCCEEDED(hr)) hr = own->Hold(77 + kills, &answered);
      own.Reset();
      CoUninitialize();
      return std::pair<HRESULT, LONG>(hr, answered);
    });
    // Should the test stop early, the server ends, and the held call with it.
    struct EndTheServerUnlessAnswered {
      std::future<std::pair<HRESULT, LONG>>& held;
      pid_t server;
      ~EndTheServerUnlessAnswered() {
        if (held.valid() && held.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
          ::kill(server, SIGKILL);
      }
    } endTheServer{held, serverPid_};
    LONG holding = 0;
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return t->Holding(0, &holding) == S_OK && holding == 1; }, 10000));
    auto killTheBroker = [&] {
      // (Two brokers started at the same moment by the two programs: one ends.)
      const DWORD broker = tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond");
      ASSERT_NE(broker, 0u);
      ASSERT_EQ(::kill(static_cast<pid_t>(broker), SIGKILL), 0);
      ASSERT_TRUE(tqv::testing::WaitForEnd({broker}, 30000));
    };
    for (int kill = 0; kill < kills; ++kill) {
      const std::uint64_t connections = tqv::session::ConnectionCount();
      killTheBroker();
      if (HasFatalFailure()) return;
      // This program has seen the end (the direct link to the server has
      // ended with it) and joined the next broker; the server is back in it
      // once it answers there, still holding the call.
      ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::session::ConnectionCount() > connections; }, 10000))
          << kill;
      EXPECT_TRUE(tqv::testing::WaitUntil([&] { return t->Holding(0, &holding) == S_OK; }, 10000)) << kill;
      EXPECT_EQ(holding, 1) << kill;
    }
    ASSERT_EQ(t->Holding(1, &holding), S_OK);
    EXPECT_EQ(holding, 1);
    if (kills > 1) killTheBroker();
    if (HasFatalFailure()) return;
    ASSERT_EQ(held.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [hr, answered] = held.get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(answered, 77 + kills);
  }
}

// A client told when the server of its object has gone is not told so while
// the server lives and joins the next broker late (held stopped across kill
// -9 of the broker, past that broker's time for coming back, after which a
// plain watch of the same window is told): it is told once the server,
// back again and serving, is killed.
TEST_F(LocalServerTest, AServerJoiningTheNextBrokerLateIsNotTakenForGoneWhileItLives) {
  ComPtr<ILocalTest> t = Create();
  ASSERT_TRUE(t);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TqvServerWatch";
  RegisterClassA(&wc);
  HWND notify = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(notify, nullptr);
  constexpr UINT kGone = WM_APP + 9, kPlainGone = WM_APP + 10;
  // The serving apartment's window: the high half of the object's reference.
  std::uint64_t object = 0;
  ASSERT_TRUE(tqv::com::rpc::ProxyObjectId(t.Get(), &object));
  const HWND apartment = HwndFromNumber(object >> 32);
  ASSERT_TRUE(tqv::session::com::NotifyWhenServerGone(t.Get(), notify, kGone));
  ASSERT_TRUE(tqv::session::NotifyWhenWindowGone(apartment, notify, kPlainGone));
  auto told = [&](UINT message, DWORD ms) {
    MSG msg;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
      if (PeekMessageA(&msg, notify, message, message, PM_REMOVE)) return msg.wParam == reinterpret_cast<WPARAM>(apartment);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (Clock::now() < end);
    return false;
  };
  const DWORD broker = tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond");
  ASSERT_NE(broker, 0u);
  ASSERT_EQ(::kill(serverPid_, SIGSTOP), 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(broker), SIGKILL), 0);
  // The next broker has taken the window for gone (its time for coming back
  // is over); what it told before its answer to a question asked after is in.
  EXPECT_TRUE(told(kPlainGone, 30000));
  EXPECT_FALSE(IsWindow(apartment));
  EXPECT_FALSE(told(kGone, 0)) << "told while the server lives";
  ASSERT_EQ(::kill(serverPid_, SIGCONT), 0);
  LONG pid = 0;
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return t->ProcessId(&pid) == S_OK; }, 10000));
  EXPECT_EQ(pid, serverPid_);
  EXPECT_FALSE(told(kGone, 0)) << "told while the server serves";
  ASSERT_EQ(::kill(serverPid_, SIGKILL), 0);
  EXPECT_TRUE(told(kGone, 5000));
  DestroyWindow(notify);
}

TEST_F(LocalServerTest, ServerThatNeverRegistersAndOtherMachines) {
  RegisterServer("/bin/true");
  ComPtr<ILocalTest> t;
  auto start = Clock::now();
  EXPECT_EQ(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, t.PutVoid()),
            CO_E_SERVER_EXEC_FAILURE);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  RegisterServer(ServerProgram());
  COSERVERINFO server;
  Bstr name(u"FARAWAY-HOST");
  server.pwszName = name.Get();
  MULTI_QI qi{&IID_ILocalTest, nullptr, S_OK};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_LocalTest, nullptr, CLSCTX_REMOTE_SERVER | CLSCTX_LOCAL_SERVER, &server, 1, &qi),
            HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
}

// The registry names a local server's program: it is started only when no
// other user can change it or a folder on its way (else another user's
// program would run as this one's server). A program that starts and ends
// without serving shows that it ran by the file it leaves.
TEST_F(LocalServerTest, ProgramOtherUsersMayChangeIsNotStarted) {
  namespace stdfs = std::filesystem;
  struct Case {
    const char* what;
    stdfs::perms folderMode;
    HRESULT expected;
  };
  const Case cases[] = {
      {"its folder may be written by other users", stdfs::perms::all, E_ACCESSDENIED},
      {"only this user may change it", stdfs::perms(0755), CO_E_SERVER_EXEC_FAILURE},
  };
  std::string told;
  tqv::log::SetDebugOutputCapture([&](std::string_view text) { told += text; });
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const stdfs::path folder = machine_.root() / ("server-" + std::to_string(++n));
    const stdfs::path ran = machine_.root() / ("ran-" + std::to_string(n));
    const stdfs::path program = folder / "Server";
    stdfs::create_directories(folder);
    {
      std::ofstream script(program);
      script << "#!/bin/sh\nexec /bin/touch '" << ran.string() << "'\n";
    }
    stdfs::permissions(program, stdfs::perms(0755));
    stdfs::permissions(folder, c.folderMode);
    RegisterServer(program.string());
    ComPtr<ILocalTest> t;
    EXPECT_EQ(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, t.PutVoid()), c.expected);
    if (c.expected == E_ACCESSDENIED) {
      EXPECT_FALSE(stdfs::exists(ran));
      EXPECT_NE(told.find("Not started: " + folder.string() + " may be written by other users (mode 0777)"),
                std::string::npos)
          << told;
    } else {
      EXPECT_TRUE(tqv::testing::WaitUntil([&] { return stdfs::exists(ran); }, 5000));
    }
  }
  tqv::log::SetDebugOutputCapture(nullptr);
}

// The server loop offers every message to the program's preTranslate (its
// accelerators) before dispatching; what it uses is not dispatched.
std::vector<UINT> g_offered, g_dispatched;
BOOL UseFirst(MSG* m) {
  if (m->message >= WM_USER) g_offered.push_back(m->message);
  return m->message == WM_USER + 1 ? TRUE : FALSE;
}
LRESULT RecordDispatched(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= WM_USER) g_dispatched.push_back(m);
  return DefWindowProcA(h, m, w, l);
}

TEST(ServerLoopTest, OffersEveryMessageToPreTranslateBeforeDispatching) {
  tqv::testing::FreshMachine machine;
  tqv::session::UseInProcessBroker(true);
  WNDCLASSA wc;
  wc.lpfnWndProc = RecordDispatched;
  wc.lpszClassName = "ServerLoopPreTranslate";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);
  PostQuitMessage(7);
  EXPECT_EQ(tqv::session::com::RunServerLoop(0, UseFirst), 7);
  EXPECT_EQ(g_offered, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(g_dispatched, std::vector<UINT>{WM_USER + 2});
  DestroyWindow(h);
  tqv::session::ResetForTests();
}

}  // namespace
