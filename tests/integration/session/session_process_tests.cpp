// Several real processes in one session: windows found and messaged across
// processes, handles on command lines, cleanup of killed processes, atoms,
// the clipboard, raw DDE and a second start handing over its command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/dde/dde.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/blob_message.h"
#include "platform/session/clipboard.h"
#include "platform/session/foreground_hook.h"
#include "platform/session/session.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/session/process_helper.h"

namespace {

// Sends h a message its peer hangs in, kills the peer while the send waits
// and expects the send to fail as one to a process that has gone.
// Starts `threads` threads that each make `calls` calls at once (call(n, i)
// with n = t * 100000 + i, true when it went right) and waits for them;
// the number of calls that went wrong.
int WrongCallsFromThreads(int threads, int calls, const std::function<bool(WPARAM n, int i)>& call) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i)
        if (!call(static_cast<WPARAM>(t * 100000 + i), i)) ++wrong;
    });
  }
  for (auto& s : senders) s.join();
  return wrong.load();
}

void ExpectSendFailsWhenThePeerIsKilled(HWND h, const std::function<void()>& kill) {
  std::atomic<bool> done{false};
  LRESULT result = -1;
  DWORD error = 0;
  std::thread sender([&] {
    SetLastError(0);
    result = SendMessageA(h, WM_USER + 70, 0, 0);  // the peer hangs in it
    error = GetLastError();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  kill();
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
}

using tqv::session::testing::Child;

// A send whose caller gave up (its time-out) while the peer, having taken
// it, still ran it (a loop of its own, until told to end it): the answer
// that comes late reaches none of the caller's later sends, each of which
// gets its own.
void ExpectALateAnswerReachesNoLaterSend(Child& peer, HWND h) {
  DWORD_PTR result = 0;
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeoutA(h, WM_USER + 72, 7, 0, SMTO_NORMAL, 1000, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  ASSERT_EQ(peer.ReadLine(), "held") << "the peer took the send in time";
  ASSERT_TRUE(PostMessageA(h, WM_USER + 73, 0, 0));  // its answer (21) is on its way
  for (WPARAM n = 1; n <= 20; ++n) EXPECT_EQ(SendMessageA(h, WM_USER + 50, n, 0), static_cast<LRESULT>(2 * n)) << n;
  result = 0;
  EXPECT_TRUE(SendMessageTimeoutA(h, WM_USER + 50, 30, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 60u);
}

std::string Peer() { return (tqv::testing::TestProgramsDir() / "tqv-session-peer").string(); }
std::string Tool() { return (tqv::testing::BuildBin() / "tqv-session").string(); }

// Messages the test's own window saw.
struct Seen {
  std::vector<MSG> posted;
  HWND ddeServer = nullptr;
  int acks = 0;
};
Seen* g_seen = nullptr;

// A number another program passes where a message means a pointer: no
// address of this process (the window only notes that it came).
constexpr LPARAM kMadeUpPointer = 0x5EED00C0FFEE;

LRESULT TestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_seen != nullptr) {
    if (l == kMadeUpPointer || w == static_cast<WPARAM>(kMadeUpPointer)) {
      g_seen->posted.push_back(MSG{h, m, w, l, 0, {}, 0});
      return 0;
    }
    if (m == WM_USER + 50) return static_cast<LRESULT>(w * 2);
    if (m == WM_DDE_ACK && InSendMessage()) {  // acknowledgement of an initiate
      g_seen->ddeServer = reinterpret_cast<HWND>(w);
      g_seen->acks++;
      FreeDDElParam(m, l);
      return 0;
    }
    if (m >= WM_USER || m == WM_ACTIVATEAPP || (m >= WM_DDE_INITIATE && m <= WM_DDE_EXECUTE)) {
      g_seen->posted.push_back(MSG{h, m, w, l, 0, {}, 0});
      return 0;
    }
  }
  return DefWindowProcA(h, m, w, l);
}

class SessionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    g_seen = &seen_;
    WNDCLASSA wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "TestCaller";
    RegisterClassA(&wc);
    me_ = CreateWindowExA(0, "TestCaller", "Test caller", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(me_, nullptr);
  }
  void TearDown() override {
    g_seen = nullptr;
    for (auto& c : children_) c->Kill();
    children_.clear();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  Child& Start(std::vector<std::string> argv) {
    children_.push_back(std::make_unique<Child>());
    EXPECT_TRUE(children_.back()->Start(argv));
    return *children_.back();
  }
  // Serves this thread's messages until pred holds (or time runs out).
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    return true;
  }
  bool HasPosted(UINT msg) {
    for (const MSG& m : seen_.posted)
      if (m.message == msg) return true;
    return false;
  }
  static HWND Handle(const std::string& line) { return HwndFromNumber(std::strtoull(line.c_str(), nullptr, 10)); }
  // Keeps the DDE server (dde-told) busy for ms, then broadcasts this
  // window's initiate of WRAPPER|QMT; how long the broadcast took.
  std::chrono::steady_clock::duration InitiateWhileBusy(Child& server, HWND sh, int busyMs) {
    EXPECT_NE(sh, nullptr);
    EXPECT_TRUE(PostMessageA(sh, WM_USER + 90, static_cast<WPARAM>(busyMs), 0));
    EXPECT_EQ(server.ReadLine(), "busy");
    const auto start = std::chrono::steady_clock::now();
    Initiate("WRAPPER", "QMT");
    return std::chrono::steady_clock::now() - start;
  }
  // Broadcasts this window's initiate (answers are counted in seen_).
  void Initiate(const char* application, const char* topicName) {
    ATOM app = GlobalAddAtomA(application);
    ATOM topic = GlobalAddAtomA(topicName);
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me_), MAKELPARAM(app, topic));
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
  }

  Seen seen_;
  HWND me_ = nullptr;
  std::vector<std::unique_ptr<Child>> children_;
  tqv::testing::FreshMachine machine_;
};

TEST_F(SessionProcessTest, FindSendPostAndCloseAcrossProcesses) {
  Child& peer = Start({Peer(), "serve", "Peer Window 1", "PeerClass"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window 1"), h);
  EXPECT_EQ(FindWindowA("peerclass", nullptr), h);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(peer.pid()));
  EXPECT_EQ(SendMessageA(h, WM_USER + 50, 21, 0), 42);
  // Texts cross by value.
  char title[32] = {};
  EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 13);
  EXPECT_STREQ(title, "Peer Window 1");
  EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 13);
  EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed")));
  EXPECT_EQ(FindWindowA(nullptr, "Renamed"), h);
  char cls[32];
  EXPECT_GT(GetClassNameA(h, cls, sizeof cls), 0);
  EXPECT_STREQ(cls, "PeerClass");
  // Closing it from here ends the peer's loop.
  EXPECT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A window asks which process posted or sent the message it handles: the
// session names the process by its connection, whoever it is, and a
// process's own messages name it.
TEST_F(SessionProcessTest, AMessageNamesTheProcessThatPostedOrSentIt) {
  Child& peer = Start({Peer(), "serve", "Asked for its sender"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  const std::string number = std::to_string(HwndNumber(h));
  const std::string me = std::to_string(GetCurrentProcessId());
  const std::string itself = std::to_string(peer.pid());
  struct Case {
    const char* what;
    std::function<std::string()> deliver;  // the pid expected as the sender
  };
  const std::vector<Case> cases = {
      {"posted by this process", [&] { return PostMessageA(h, WM_USER + 86, 0, 0) ? me : "post failed"; }},
      {"sent through the broker", [&] { return SendMessageA(h, WM_USER + 86, 0, 0) == 86 ? me : "send failed"; }},
      {"sent on the direct link", [&] { return SendMessageA(h, WM_USER + 86, 0, 0) == 86 ? me : "send failed"; }},
      {"posted by the window's own process", [&] { return PostMessageA(h, WM_USER + 87, 0, 0) ? itself : "post failed"; }},
      {"posted by another program",
       [&] {
         Child tool;
         if (!tool.Start({Tool(), "post", number, "WM_USER+86"})) return std::string("tool not started");
         const std::string pid = std::to_string(tool.pid());
         return tool.Wait() == 0 ? pid : "tool failed";
       }},
  };
  for (const Case& c : cases) {
    const std::string expected = c.deliver();
    EXPECT_EQ(peer.ReadLine(), "sender " + expected) << c.what;
  }
}

// A message whose number the system defines to carry a pointer (a
// notification's header, an owner-drawn item's description, a list box's
// string), sent or posted by another program of the session with a number
// of its choosing, never reaches the window: its procedure would read (or
// write) that number as an address of its own. A send is answered 0. A
// message of the program's own range with the same number still comes.
TEST_F(SessionProcessTest, PointerMessagesFromAnotherProgramDoNotReachTheWindow) {
  const std::string number = std::to_string(HwndNumber(me_));
  const std::string madeUp = std::to_string(kMadeUpPointer);
  struct Case {
    const char* what;
    const char* how;
    const char* msg;
    const char* wParam;
  };
  const Case cases[] = {
      {"WM_NOTIFY", "send", "0x004E", "7"},        {"WM_NOTIFY", "post", "0x004E", "7"},
      {"WM_DRAWITEM", "send", "0x002B", "7"},      {"WM_MEASUREITEM", "send", "0x002C", "7"},
      {"WM_HELP", "post", "0x0053", "0"},          {"WM_INITDIALOG", "post", "0x0110", "0"},
      {"WM_WINDOWPOSCHANGED", "send", "0x0047", "0"}, {"LB_ADDSTRING", "send", "0x0180", "0"},
      {"EM_GETSEL", "send", "0x00B0", madeUp.c_str()},
  };
  for (const Case& c : cases) {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), c.how, number, c.msg, c.wParam, madeUp})) << c.what;
    int code = -1;
    ASSERT_TRUE(PumpUntil([&] { return (code = tool.Wait(1)) != -1; }, 20000)) << c.what;
    EXPECT_EQ(code, 0) << c.what;
    if (std::string(c.how) == "send") {
      EXPECT_EQ(tool.ReadLine(), "0") << c.what;
    }
  }
  // Posts from one program after another arrive in order: once this one
  // has come, every post above has been handled.
  Child tool;
  ASSERT_TRUE(tool.Start({Tool(), "post", number, "WM_USER+300", "0", madeUp}));
  EXPECT_EQ(tool.Wait(), 0);
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_USER + 300); }));
  for (const MSG& m : seen_.posted)
    EXPECT_EQ(m.message, WM_USER + 300u) << "message 0x" << std::hex << m.message << " came with the made-up number";
}

// Within a process a timer message carries the procedure to call in
// lParam. One posted by another program names no procedure of the
// receiver: it is not called but reaches the window's procedure as any
// message, whatever its lParam, and the receiver goes on as before.
TEST_F(SessionProcessTest, AnotherProgramsTimerMessageCallsNoProcedure) {
  Child& peer = Start({Peer(), "serve", "Timer target"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(PostMessageA(h, WM_TIMER, 7, 0x1000));
  EXPECT_EQ(peer.ReadLine(), "timer 7 4096");
  EXPECT_EQ(SendMessageA(h, WM_USER + 50, 21, 0), 42);
}

TEST_F(SessionProcessTest, ForegroundChangeBetweenProcessesAnnouncesActivation) {
  Child& peer = Start({Peer(), "serve", "Peer Front", "PeerClass"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  auto announced = [&](WPARAM active) {
    int n = 0;
    for (const MSG& m : seen_.posted)
      if (m.message == WM_ACTIVATEAPP && m.wParam == active && m.hwnd == me_) ++n;
    return n;
  };
  // Nothing in front yet: this process is told it became active.
  ASSERT_TRUE(SetForegroundWindow(me_));
  ASSERT_TRUE(PumpUntil([&] { return announced(TRUE) == 1; }));
  // The peer's window comes forward: the peer is told TRUE, this process FALSE,
  // each with the other side's thread in lParam.
  ASSERT_TRUE(SetForegroundWindow(h));
  EXPECT_EQ(peer.ReadLine(), "activateapp 1");
  ASSERT_TRUE(PumpUntil([&] { return announced(FALSE) == 1; }));
  const LPARAM peerThread = static_cast<LPARAM>(GetWindowThreadProcessId(h, nullptr));
  for (const MSG& m : seen_.posted) {
    if (m.message == WM_ACTIVATEAPP && m.wParam == FALSE) {
      EXPECT_EQ(m.lParam, peerThread);
    }
  }
  // The same process again changes nothing; back here the peer is told FALSE
  // (and it saw no second TRUE before that).
  ASSERT_TRUE(SetForegroundWindow(h));
  ASSERT_TRUE(SetForegroundWindow(me_));
  EXPECT_EQ(peer.ReadLine(), "activateapp 0");
  ASSERT_TRUE(PumpUntil([&] { return announced(TRUE) == 2; }));
  EXPECT_EQ(announced(FALSE), 1);
}

// The person's input came to this process, which has the foreground: a
// program behind it may not bring a new window of its own forward (it is
// asked for attention instead), until the person activates that window;
// once it has been in front, the program may bring it back.
TEST_F(SessionProcessTest, AProgramBehindBringsNoNewWindowOfItsOwnForwardButThePersonDoes) {
  const std::string go = machine_.root().string() + "/own.go";
  Child& peer = Start({Peer(), "own-foreground", go});
  HWND own = Handle(peer.ReadLine());
  ASSERT_NE(own, nullptr);
  tqv::session::TellPersonInput();
  ASSERT_TRUE(SetForegroundWindow(me_));
  std::ofstream(go).put('\n');
  EXPECT_EQ(peer.ReadLine(), "probe 0");
  EXPECT_EQ(peer.ReadLine(), "asked 0");
  EXPECT_EQ(GetForegroundWindow(), me_);
  std::ofstream(go + ".person").put('\n');
  EXPECT_EQ(peer.ReadLine(), "person 1");
  EXPECT_EQ(GetForegroundWindow(), own);
  tqv::session::TellPersonInput();
  ASSERT_TRUE(SetForegroundWindow(me_));
  std::ofstream(go + ".again").put('\n');
  EXPECT_EQ(peer.ReadLine(), "again 1");
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SessionProcessTest, ThreadMessagesCopyDataTimeoutsAndBroadcasts) {
  Child& peer = Start({Peer(), "serve", "Various"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  DWORD tid = GetWindowThreadProcessId(h, nullptr);
  ASSERT_TRUE(PostThreadMessageA(tid, WM_USER + 91, 5, 0));
  EXPECT_EQ(peer.ReadLine(), "thread message " + std::to_string(WM_USER + 91) + " 5");
  // A block crosses by value.
  char text[] = "abc";
  COPYDATASTRUCT cds;
  cds.dwData = 7;
  cds.cbData = 3;
  cds.lpData = text;
  EXPECT_EQ(SendMessageA(h, WM_COPYDATA, reinterpret_cast<WPARAM>(me_), reinterpret_cast<LPARAM>(&cds)), 7003);
  EXPECT_EQ(peer.ReadLine(), "copydata 7 abc");
  EXPECT_FALSE(PostMessageA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));  // send only
  // Posted to every top-level window.
  EXPECT_GT(BroadcastSystemMessageA(BSF_POSTMESSAGE, nullptr, WM_USER + 80, 0, 0), 0);
  PostMessageA(h, WM_USER + 81, 0, reinterpret_cast<LPARAM>(me_));
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_USER + 82); }));
  EXPECT_EQ(seen_.posted.back().wParam, 1u);
  // A receiver that does not answer in time.
  DWORD_PTR result = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeoutA(h, WM_USER + 70, 0, 0, SMTO_NORMAL, 100, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  peer.Kill();
}

TEST_F(SessionProcessTest, HandleOnCommandLineReachesTheCaller) {
  // The peer posts to us and sends to us: we serve the send while we pump.
  Child& peer = Start({Peer(), "reply", std::to_string(HwndNumber(me_))});
  EXPECT_TRUE(PumpUntil([&] { return HasPosted(WM_USER + 500); }));
  int code = -1;
  EXPECT_TRUE(PumpUntil([&] { return (code = peer.Wait(0)) != -1; }));
  EXPECT_EQ(code, 42);
}

TEST_F(SessionProcessTest, NestedSendsBetweenProcesses) {
  Child& peer = Start({Peer(), "serve", "Bouncer"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  // The peer sends back to our window while we wait for its answer.
  EXPECT_EQ(SendMessageA(h, WM_USER + 60, 10, reinterpret_cast<LPARAM>(me_)), 23);
}

// Threads of one process waiting at once read the one connection in turn:
// each gets its own answers, and a thread waiting in its message loop gets
// a post while the other threads are busy or gone.
TEST_F(SessionProcessTest, ThreadsOfOneProcessEachGetTheirOwnAnswers) {
  Child& peer = Start({Peer(), "serve", "Many"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  std::atomic<HWND> listener{nullptr};
  std::atomic<long> counted{-1};
  std::thread listen([&] {
    HWND w = CreateWindowExA(0, "TestCaller", "Listener", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
    listener = w;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      if (m.message == WM_USER + 82) {
        counted = static_cast<long>(m.wParam);
        break;
      }
    }
    DestroyWindow(w);
  });
  while (listener.load() == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  constexpr int kThreads = 4, kCalls = 200;
  EXPECT_EQ(WrongCallsFromThreads(kThreads, kCalls,
                                  [&](WPARAM n, int) {
                                    const bool doubled = SendMessageA(h, WM_USER + 50, n, 0) ==
                                                         static_cast<LRESULT>(2 * n);
                                    return PostMessageA(h, WM_USER + 80, 0, 0) && doubled;
                                  }),
            0);
  // This thread now waits without reading; the listener is the only one that does.
  ASSERT_TRUE(PostMessageA(h, WM_USER + 81, 0, reinterpret_cast<LPARAM>(listener.load())));
  listen.join();
  EXPECT_EQ(counted.load(), kThreads * kCalls);
}

// The send went through the broker (the first to the peer), and so comes its late answer.
TEST_F(SessionProcessTest, ALateAnswerThroughTheBrokerReachesNoLaterSend) {
  Child& peer = Start({Peer(), "serve", "Late"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  ExpectALateAnswerReachesNoLaterSend(peer, h);
}

// A thread of another process ends, its windows with it, while a message
// sent to one of them waits in its queue: the send fails as one to a window
// that has gone, rather than waiting for an answer that never comes. Sent
// through the broker (the first send to the window) and on the link.
TEST_F(SessionProcessTest, ASendWaitingForAThreadThatEndsFails) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "on the link" : "through the broker");
    Child& peer = Start({Peer(), "serve", linked ? "Worker's linked" : "Worker's"});
    HWND h = Handle(peer.ReadLine());
    ASSERT_NE(h, nullptr);
    HWND worker = HwndFromNumber(static_cast<std::uint64_t>(SendMessageA(h, WM_USER + 74, 0, 0)));
    ASSERT_NE(worker, nullptr);
    const auto direct = tqv::session::DirectSendCount();
    if (linked) {
      ASSERT_EQ(SendMessageA(worker, WM_USER + 50, 2, 0), 4);  // its owner becomes known
    }
    ASSERT_TRUE(PostMessageA(worker, WM_USER + 76, 0, 0));
    ASSERT_EQ(peer.ReadLine(), "deaf");
    auto sent = std::async(std::launch::async, [worker] {
      SetLastError(0);
      const LRESULT result = SendMessageA(worker, WM_USER + 50, 3, 0);
      return std::pair<LRESULT, DWORD>(result, GetLastError());
    });
    EXPECT_EQ(peer.ReadLine(), "queued");
    const bool answered = sent.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the send waits for good";
    if (!answered) peer.Kill();  // (its end fails the send)
    const auto [result, error] = sent.get();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    if (!answered) continue;
    EXPECT_EQ(tqv::session::DirectSendCount() - direct, linked ? 1u : 0u);
    EXPECT_TRUE(tqv::testing::WaitUntil([&] { return !IsWindow(worker); }, 5000));
    EXPECT_EQ(SendMessageA(h, WM_USER + 50, 5, 0), 10) << "the process serves on";
  }
}

TEST_F(SessionProcessTest, KilledProcessLosesItsWindowsAndSendsFail) {
  Child& peer = Start({Peer(), "serve", "Doomed"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  ExpectSendFailsWhenThePeerIsKilled(h, [&] { peer.Kill(); });
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
  EXPECT_EQ(FindWindowA(nullptr, "Doomed"), nullptr);
  for (const auto& w : tqv::session::ListWindows(false)) EXPECT_NE(w.hwnd, h);
}

TEST_F(SessionProcessTest, AtomsAcrossProcessesVanishWithTheirHolder) {
  Child& peer = Start({Peer(), "atom", "Shared Name"});
  ATOM a = static_cast<ATOM>(std::atoi(peer.ReadLine().c_str()));
  ASSERT_GE(a, MAXINTATOM);
  EXPECT_EQ(GlobalFindAtomA("SHARED NAME"), a);
  char buf[64];
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 11u);
  EXPECT_STREQ(buf, "Shared Name");
  peer.Kill();
  EXPECT_TRUE(PumpUntil([&] { return GlobalFindAtomA("Shared Name") == 0; }));
}

TEST_F(SessionProcessTest, ClipboardIsTheSessions) {
  Child& writer = Start({Peer(), "clip", "from the peer"});
  EXPECT_EQ(writer.Wait(), 0);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(me_));
  HANDLE h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h))), "from the peer");
  GlobalUnlock(static_cast<HGLOBAL>(h));
  CloseClipboard();
  // Held open by another process: refused until that process has gone.
  Child& holder = Start({Peer(), "clip-hold"});
  EXPECT_EQ(holder.ReadLine(), "open");
  EXPECT_FALSE(OpenClipboard(me_));
  holder.Kill();
  EXPECT_TRUE(PumpUntil([&] { return OpenClipboard(me_) != FALSE; }));
  CloseClipboard();
}

TEST_F(SessionProcessTest, SessionFilesArePrivate) {
  struct stat st {};
  ASSERT_EQ(::stat(tqv::session::BrokerSocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(tqv::machine::SessionDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(SessionProcessTest, RawDdeConversation) {
  Child& server = Start({Peer(), "dde", "WRAPPER", "QMT"});
  HWND sh = Handle(server.ReadLine());
  ASSERT_NE(sh, nullptr);
  // Wrong names: no acknowledgement.
  ATOM app = GlobalAddAtomA("WRAPPER");
  ATOM other = GlobalAddAtomA("PMT");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me_), MAKELPARAM(app, other));
  EXPECT_EQ(seen_.acks, 0);
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me_), MAKELPARAM(app, 0));
  EXPECT_EQ(seen_.acks, 0);
  // The right names: the server acknowledges while we are in the broadcast.
  ATOM topic = GlobalAddAtomA("QMT");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me_), MAKELPARAM(app, topic));
  EXPECT_EQ(seen_.acks, 1);
  EXPECT_EQ(seen_.ddeServer, sh);
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(other);
  GlobalDeleteAtom(topic);

  // A request is answered with data in global memory of our own.
  ATOM item = GlobalAddAtomA("QMTInstalledModules");
  ASSERT_TRUE(PostMessageA(sh, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(me_), MAKELPARAM(CF_TEXT, item)));
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_DATA); }));
  const MSG& data = seen_.posted.back();
  EXPECT_EQ(reinterpret_cast<HWND>(data.wParam), sh);
  UINT_PTR lo = 0, hi = 0;
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_DATA, data.lParam, &lo, &hi));
  FreeDDElParam(WM_DDE_DATA, data.lParam);
  WORD flags = 0;
  short format = 0;
  std::string value;
  ASSERT_TRUE(tqv::dde::ReadDataBlock(reinterpret_cast<HGLOBAL>(lo), &flags, &format, &value));
  EXPECT_EQ(flags, 0x3000);
  EXPECT_EQ(format, 1);
  EXPECT_STREQ(value.c_str(), "VALUE:QMTInstalledModules");
  char name[64];
  GlobalGetAtomNameA(static_cast<ATOM>(hi), name, sizeof name);
  EXPECT_STREQ(name, "QMTInstalledModules");
  GlobalFree(reinterpret_cast<HGLOBAL>(lo));
  GlobalDeleteAtom(static_cast<ATOM>(hi));

  // Poke, then execute: the acknowledgement hands back our own command block.
  seen_.posted.clear();
  HGLOBAL poke = tqv::dde::MakeDataBlock(DDE_FRELEASE, 1, "42", 3);
  ATOM pitem = GlobalAddAtomA("Level");
  PostMessageA(sh, WM_DDE_POKE, reinterpret_cast<WPARAM>(me_),
               PackDDElParam(WM_DDE_POKE, reinterpret_cast<UINT_PTR>(poke), pitem));
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_ACK); }));
  UnpackDDElParam(WM_DDE_ACK, seen_.posted.back().lParam, &lo, &hi);
  EXPECT_EQ(lo, DDE_FACK);
  EXPECT_EQ(hi, pitem);
  FreeDDElParam(WM_DDE_ACK, seen_.posted.back().lParam);
  GlobalDeleteAtom(pitem);
  GlobalFree(poke);
  seen_.posted.clear();
  HGLOBAL cmds = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 9);
  std::memcpy(GlobalLock(cmds), "[run(1)]", 9);
  GlobalUnlock(cmds);
  PostMessageA(sh, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(me_), reinterpret_cast<LPARAM>(cmds));
  EXPECT_EQ(server.ReadLine(), "execute [run(1)] poked 42");
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_ACK); }));
  UnpackDDElParam(WM_DDE_ACK, seen_.posted.back().lParam, &lo, &hi);
  EXPECT_EQ(lo, DDE_FACK);
  EXPECT_EQ(reinterpret_cast<HGLOBAL>(hi), cmds);
  FreeDDElParam(WM_DDE_ACK, seen_.posted.back().lParam);
  GlobalFree(cmds);

  // Terminate: the server answers in kind and ends.
  seen_.posted.clear();
  PostMessageA(sh, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(me_), 0);
  EXPECT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_TERMINATE); }));
  EXPECT_EQ(server.Wait(), 0);
}

// A DDE server whose thread is busy gets a client's initiate as long as it
// takes it within the time a desktop allows (5 s): the broadcast waits for it.
TEST_F(SessionProcessTest, ADdeServerBusyForThreeSecondsStillGetsTheInitiate) {
  Child& server = Start({Peer(), "dde-told", "WRAPPER", "QMT"});
  const HWND sh = Handle(server.ReadLine());
  InitiateWhileBusy(server, sh, 3000);
  EXPECT_EQ(seen_.acks, 1);
  EXPECT_EQ(seen_.ddeServer, sh);
  EXPECT_EQ(server.ReadLine(), "idle");
  EXPECT_EQ(server.ReadLine(), "initiate");
}

// One that does not look at its queue for 6 s is passed over, and never gets
// the initiate afterwards: no conversation opens that its client gave up on.
TEST_F(SessionProcessTest, ADdeServerThatDoesNotAnswerForSixSecondsIsPassedOverAndGetsNothingAfterwards) {
  Child& server = Start({Peer(), "dde-told", "WRAPPER", "QMT"});
  const HWND sh = Handle(server.ReadLine());
  const auto took = InitiateWhileBusy(server, sh, 6000);
  EXPECT_EQ(seen_.acks, 0);
  EXPECT_LT(took, std::chrono::milliseconds(5800));
  EXPECT_EQ(server.ReadLine(8000), "idle");
  // Sent messages are taken in order: once this one is answered, the server
  // has come to the initiate, and did not act on it.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(sh, WM_USER + 91, 0, 0, SMTO_NORMAL, 10000, &answer));
  EXPECT_EQ(answer, 91u);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(seen_.acks, 0);
  EXPECT_FALSE(HasPosted(WM_DDE_ACK));
  server.Kill();
  EXPECT_EQ(server.ReadLine(500), "");
}

// A client whose server's window goes without a terminate (its process was
// killed) gets the terminate from the session, as if the server had sent it;
// a conversation that ended with a terminate brings no second one.
TEST_F(SessionProcessTest, AClientWhoseServerWentWithoutATerminateGetsItsTerminate) {
  Child& server = Start({Peer(), "dde", "WRAPPER", "QMT"});
  HWND sh = Handle(server.ReadLine());
  ASSERT_NE(sh, nullptr);
  Initiate("WRAPPER", "QMT");
  ASSERT_EQ(seen_.acks, 1);
  server.Kill();
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_TERMINATE); }));
  EXPECT_EQ(reinterpret_cast<HWND>(seen_.posted.back().wParam), sh);

  seen_ = Seen{};
  Child& second = Start({Peer(), "dde", "WRAPPER", "QMT"});
  HWND other = Handle(second.ReadLine());
  Initiate("WRAPPER", "QMT");
  ASSERT_EQ(seen_.acks, 1);
  ASSERT_EQ(seen_.ddeServer, other);
  PostMessageA(other, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(me_), 0);
  EXPECT_EQ(second.Wait(), 0);
  PumpUntil([] { return false; }, 500);
  int terminates = 0;
  for (const MSG& m : seen_.posted) terminates += m.message == WM_DDE_TERMINATE ? 1 : 0;
  EXPECT_EQ(terminates, 1);
}

TEST_F(SessionProcessTest, DdeItemAtomOutlivesAServerThatEnded) {
  Child& server = Start({Peer(), "dde", "WRAPPER", "QMT"});
  HWND sh = Handle(server.ReadLine());
  ASSERT_NE(sh, nullptr);
  ATOM item = GlobalAddAtomA("QMTCheckFunctionblock");
  ASSERT_TRUE(PostMessageA(sh, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(me_), MAKELPARAM(CF_TEXT, item)));
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_DDE_DATA); }));
  server.Kill();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(sh); }));
  // The server added the answer's item atom; the reference came with the message.
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_DATA, seen_.posted.back().lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_DATA, seen_.posted.back().lParam);
  GlobalFree(reinterpret_cast<HGLOBAL>(lo));
  char name[64] = {};
  EXPECT_GT(GlobalGetAtomNameA(static_cast<ATOM>(hi), name, sizeof name), 0u);
  EXPECT_STREQ(name, "QMTCheckFunctionblock");
  EXPECT_EQ(GlobalDeleteAtom(static_cast<ATOM>(hi)), 0);
}

TEST_F(SessionProcessTest, SecondStartHandsItsCommandLineOver) {
  std::string caller = std::to_string(HwndNumber(me_));
  Child& first = Start({Peer(), "starter", caller, "first"});
  ASSERT_NE(first.ReadLine(), "");
  ASSERT_TRUE(PumpUntil([&] { return HasPosted(WM_USER + 600); }));
  seen_.posted.clear();
  Child& second = Start({Peer(), "starter", caller, "second", "text with blanks"});
  EXPECT_EQ(second.ReadLine(), "handed over");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(first.ReadLine(), "second: " + caller + " second text with blanks");
  EXPECT_TRUE(PumpUntil([&] { return HasPosted(WM_USER + 600); }));
  // The running instance deleted the handed-over atom.
  EXPECT_EQ(GlobalFindAtomA((caller + " second text with blanks").c_str()), 0);
}

TEST_F(SessionProcessTest, CommandLineTool) {
  Child& peer = Start({Peer(), "serve", "Tool Target"});
  HWND h = Handle(peer.ReadLine());
  ASSERT_NE(h, nullptr);
  std::string number = std::to_string(HwndNumber(h));
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "find", "--title", "Tool Target"}));
    EXPECT_EQ(tool.ReadLine(), number);
    EXPECT_EQ(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "list"}));
    std::string all;
    for (std::string line; !(line = tool.ReadLine(2000)).empty();) all += line + "\n";
    EXPECT_NE(all.find(number), std::string::npos);
    EXPECT_NE(all.find("\"Tool Target\""), std::string::npos);
    EXPECT_NE(all.find(std::to_string(peer.pid())), std::string::npos);
    EXPECT_EQ(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "send", number, "WM_USER+50", "8"}));
    EXPECT_EQ(tool.ReadLine(), "16");
    EXPECT_EQ(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "send", number, "WM_SETTEXT", "Renamed by tool"}));
    EXPECT_EQ(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "send", number, "WM_GETTEXT"}));
    EXPECT_EQ(tool.ReadLine(), "Renamed by tool");
    EXPECT_EQ(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "atom", "find", "No Such Atom"}));
    EXPECT_NE(tool.Wait(), 0);
  }
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "post", number, "WM_CLOSE"}));
    EXPECT_EQ(tool.Wait(), 0);
  }
  EXPECT_EQ(peer.Wait(), 0);
  {
    Child tool;
    ASSERT_TRUE(tool.Start({Tool(), "post", number, "WM_CLOSE"}));
    EXPECT_NE(tool.Wait(), 0);
  }
}

// Sent messages between two processes: the first goes through the broker,
// which links the two; later ones go on the link (DirectSendCount), with
// their results and data both ways.
class DirectLinkTest : public SessionProcessTest {
 protected:
  // A peer's window, with the link to the peer made by a first send.
  HWND LinkedPeer(const std::string& title) {
    Child& peer = Start({Peer(), "serve", title});
    HWND h = Handle(peer.ReadLine());
    if (h == nullptr) return nullptr;
    const auto before = Direct();
    EXPECT_EQ(SendMessageA(h, WM_USER + 50, 1, 0), 2);
    EXPECT_EQ(Direct(), before) << "the first send goes through the broker";
    return h;
  }
  static std::uint64_t Direct() { return tqv::session::DirectSendCount(); }
};

TEST_F(DirectLinkTest, ResultsTextsAndLargeDataTravelOnTheLink) {
  HWND h = LinkedPeer("Linked");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  EXPECT_EQ(SendMessageA(h, WM_USER + 50, 2, 0), 4);
  char title[32] = {};
  EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 6);
  EXPECT_STREQ(title, "Linked");
  std::string big(4u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  tqv::session::BlobParam blob;
  blob.in = big;
  EXPECT_EQ(SendMessageA(h, tqv::session::kBlobMessage, 7, reinterpret_cast<LPARAM>(&blob)), 7);
  EXPECT_TRUE(blob.out == std::string(big.rbegin(), big.rend()));
  EXPECT_EQ(Direct(), before + 3);
}

// What one side changed in the session before its frame went on the link
// (a title) is seen by the other side, as if the frame had gone through the
// broker behind the change.
TEST_F(DirectLinkTest, ChangesMadeBeforeALinkFrameAreSeenByTheOtherSide) {
  HWND h = LinkedPeer("Changing");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  for (int i = 0; i < 20; ++i) {
    const std::string theirs = "Peer title " + std::to_string(i);
    EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(theirs.c_str())));
    EXPECT_EQ(FindWindowA(nullptr, theirs.c_str()), h) << "round " << i;
    const std::string mine = "Caller title " + std::to_string(i);
    ASSERT_TRUE(SetWindowTextA(me_, mine.c_str()));
    tqv::session::BlobParam blob;
    blob.in = mine;
    EXPECT_EQ(SendMessageA(h, tqv::session::kBlobMessage, 8, reinterpret_cast<LPARAM>(&blob)),
              static_cast<LRESULT>(HwndNumber(me_)))
        << "round " << i;
  }
  EXPECT_EQ(Direct(), before + 40);
}

// The peer posts to this window, then answers on the link: the post is in
// this thread's queue by the time SendMessageA returns.
TEST_F(DirectLinkTest, APostMadeBeforeTheAnswerIsQueuedWhenTheSendReturns) {
  HWND h = LinkedPeer("Poster");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  for (WPARAM i = 1; i <= 20; ++i) {
    EXPECT_EQ(SendMessageA(h, WM_USER + 61, i, reinterpret_cast<LPARAM>(me_)), static_cast<LRESULT>(i + 5));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, me_, WM_USER + 62, WM_USER + 62, PM_REMOVE)) << "round " << i;
    EXPECT_EQ(m.wParam, i);
  }
  EXPECT_EQ(Direct(), before + 20);
}

// The peer sends back to this process while it serves our send; once the
// peer knows this window's owner its nested send takes the link too.
TEST_F(DirectLinkTest, NestedSendsBackToTheSender) {
  HWND h = LinkedPeer("Bouncer");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  EXPECT_EQ(SendMessageA(h, WM_USER + 60, 10, reinterpret_cast<LPARAM>(me_)), 23);
  EXPECT_EQ(SendMessageA(h, WM_USER + 60, 20, reinterpret_cast<LPARAM>(me_)), 43);
  EXPECT_EQ(Direct(), before + 2);
}

TEST_F(DirectLinkTest, ThreadsSendOnTheLinkAtOnce) {
  HWND h = LinkedPeer("Crowd");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  constexpr int kThreads = 4, kCalls = 100;
  EXPECT_EQ(WrongCallsFromThreads(kThreads, kCalls,
                                  [&](WPARAM n, int i) {
                                    const bool doubled = SendMessageA(h, WM_USER + 50, n, 0) ==
                                                         static_cast<LRESULT>(2 * n);
                                    tqv::session::BlobParam blob;
                                    blob.in = std::to_string(n) + std::string(static_cast<std::size_t>(i) * 97, 'x');
                                    const WPARAM echoed = n + 100;  // (8 asks for a window by title)
                                    const bool echoedBack =
                                        SendMessageA(h, tqv::session::kBlobMessage, echoed,
                                                     reinterpret_cast<LPARAM>(&blob)) == static_cast<LRESULT>(echoed) &&
                                        blob.out == std::string(blob.in.rbegin(), blob.in.rend());
                                    return doubled && echoedBack;
                                  }),
            0);
  EXPECT_EQ(Direct(), before + 2 * kThreads * kCalls);
}

// A window its owner destroyed answers "no such window" on the link, as the
// broker would; the next send to it goes through the broker again.
TEST_F(DirectLinkTest, ADestroyedWindowIsNotFound) {
  HWND h = LinkedPeer("Maker");
  ASSERT_NE(h, nullptr);
  HWND second = HwndFromNumber(static_cast<std::uint64_t>(SendMessageA(h, WM_USER + 64, 0, 0)));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(SendMessageA(second, WM_USER + 50, 3, 0), 6);  // through the broker: its owner becomes known
  const auto before = Direct();
  EXPECT_EQ(SendMessageA(second, WM_USER + 50, 4, 0), 8);
  EXPECT_TRUE(SendMessageA(h, WM_USER + 65, static_cast<WPARAM>(HwndNumber(second)), 0));
  EXPECT_EQ(Direct(), before + 2);
  for (int round = 0; round < 2; ++round) {
    SetLastError(0);
    EXPECT_EQ(SendMessageA(second, WM_USER + 50, 5, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << "round " << round;
  }
  EXPECT_EQ(Direct(), before + 3) << "only the first send after the end went on the link";
  EXPECT_EQ(SendMessageA(h, WM_USER + 50, 6, 0), 12);
}

TEST_F(DirectLinkTest, ATimeLimitEndsTheWaitForAPeerThatDoesNotAnswer) {
  HWND h = LinkedPeer("Sleeper");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  DWORD_PTR result = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeoutA(h, WM_USER + 70, 0, 0, SMTO_NORMAL, 100, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Direct(), before + 1);
}

TEST_F(DirectLinkTest, ALateAnswerOnTheLinkReachesNoLaterSend) {
  HWND h = LinkedPeer("Late on a link");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  ExpectALateAnswerReachesNoLaterSend(*children_.back(), h);
  EXPECT_EQ(Direct(), before + 22) << "every send went on the link";
}

// The peer ends while a send waits for its answer on the link: the send
// fails as a send to a process that has gone, and the link is forgotten.
TEST_F(DirectLinkTest, APeerThatEndsFailsTheSendWaitingOnTheLink) {
  HWND h = LinkedPeer("Doomed on a link");
  ASSERT_NE(h, nullptr);
  const auto before = Direct();
  ExpectSendFailsWhenThePeerIsKilled(h, [&] { children_.back()->Kill(); });
  EXPECT_EQ(Direct(), before + 1);
  SetLastError(0);
  EXPECT_EQ(SendMessageA(h, WM_USER + 50, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(Direct(), before + 1);
}

}  // namespace
