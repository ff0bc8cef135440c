// The session's broker with real processes when it ends under them or is
// slow to come: programs that had windows join the next broker with them
// (same handles, found and reached by every program), a program that
// cannot join ends with a line on stderr naming the builds, and a program
// that starts a broker which ends before serving starts another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/session/wire_version.h"
#include "platform/testing/chosen_broker.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using tqv::session::testing::Child;

std::string Peer() { return (tqv::testing::TestProgramsDir() / "tqv-session-peer").string(); }

// WM_USER+51: the process wParam goes on (SIGCONT).
LRESULT Answer(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 50) return static_cast<LRESULT>(w * 2);
  if (m == WM_USER + 51) return ::kill(static_cast<pid_t>(w), SIGCONT);
  return DefWindowProcA(h, m, w, l);
}

class BrokerEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
  }
  void TearDown() override {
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
  pid_t TheBroker() { return static_cast<pid_t>(tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond")); }
  static HWND Handle(const std::string& line) { return HwndFromNumber(std::strtoull(line.c_str(), nullptr, 10)); }
  // Waits for the child's end while serving this thread's messages (it
  // sends to a window of this thread); its exit code, -1 after ms.
  static int WaitServing(Child& child, int ms = 10000) {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < end;) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (const int code = child.Wait(20); code != -1) return code;
    }
    return -1;
  }
  // Kills the running broker (kill -9) and waits for its end.
  void KillTheBroker() {
    const pid_t broker = TheBroker();
    ASSERT_GT(broker, 0);
    ASSERT_EQ(::kill(broker, SIGKILL), 0);
    ASSERT_TRUE(tqv::testing::WaitForEnd({static_cast<DWORD>(broker)}, 30000));
  }
  HWND MakeWindow(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = "BrokerEndTest";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "BrokerEndTest", title, WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }

  tqv::testing::FreshMachine machine_;
  tqv::testing::ChosenBroker broker_{machine_.root()};
  std::vector<std::unique_ptr<Child>> children_;
};

// kill -9 of the broker: another program and this one join the next broker
// with their windows under the same handles, found by title and reached by
// messages in both directions; a window made after gets a handle of its own.
TEST_F(BrokerEndTest, ProgramsJoinTheNextBrokerWithTheirWindowsUnderTheSameHandles) {
  HWND mine = MakeWindow("Broker End Test Window");
  ASSERT_NE(mine, nullptr);
  Child& peer = Start({Peer(), "serve", "Broker End Peer"});
  HWND theirs = Handle(peer.ReadLine());
  ASSERT_NE(theirs, nullptr);
  const UINT message = RegisterWindowMessageA("BrokerEndTestMessage");
  const pid_t broker = TheBroker();
  ASSERT_GT(broker, 0);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(broker, SIGKILL), 0);
  // Within 5 s both windows are in the next broker's session.
  EXPECT_TRUE(tqv::testing::WaitUntil(
      [&] {
        return FindWindowA(nullptr, "Broker End Peer") == theirs &&
               FindWindowA(nullptr, "Broker End Test Window") == mine;
      },
      5000));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
  EXPECT_NE(TheBroker(), broker);
  EXPECT_EQ(SendMessageA(theirs, WM_USER + 50, 21, 0), 42);
  // The peer's reply reaches this window by its handle from before.
  Child& reply = Start({Peer(), "reply", std::to_string(HwndNumber(mine))});
  EXPECT_EQ(WaitServing(reply), 42);
  // A name keeps its number; a new window gets a handle of its own.
  EXPECT_EQ(RegisterWindowMessageA("BrokerEndTestMessage"), message);
  HWND later = MakeWindow("Later");
  ASSERT_NE(later, nullptr);
  EXPECT_NE(later, mine);
  EXPECT_NE(later, theirs);
}

// A send under way when the broker is killed gets its answer through the
// next broker, whether it went through the broker (the first send to that
// process) or on the direct link the broker then made for the two (a quick
// send first makes it under the current broker): the peer holds it in a
// nested loop (as a modal dialog does) across kill -9 of the broker, and
// answers once let go through the next one.
TEST_F(BrokerEndTest, ASendUnderWayWhenTheBrokerIsKilledGetsItsAnswerThroughTheNextBroker) {
  Child& peer = Start({Peer(), "serve", "Broker End Peer"});
  HWND theirs = Handle(peer.ReadLine());
  ASSERT_NE(theirs, nullptr);
  for (const bool onLink : {false, true}) {
    SCOPED_TRACE(onLink ? "on a direct link" : "through the broker");
    if (onLink) {
      ASSERT_EQ(SendMessageA(theirs, WM_USER + 50, 1, 0), 2);  // the link is made
    }
    const std::uint64_t direct = tqv::session::DirectSendCount();
    auto answered = std::async(std::launch::async, [theirs] { return SendMessageA(theirs, WM_USER + 72, 7, 0); });
    ASSERT_EQ(peer.ReadLine(), "held");
    // Counted once written, which may be after the peer has read it.
    if (onLink) {
      EXPECT_TRUE(tqv::testing::WaitUntil([&] { return tqv::session::DirectSendCount() - direct == 1; }, 5000));
    } else {
      EXPECT_EQ(tqv::session::DirectSendCount(), direct);
    }
    const pid_t broker = TheBroker();
    ASSERT_GT(broker, 0);
    ASSERT_EQ(::kill(broker, SIGKILL), 0);
    // Let go once the peer's window is in the next broker's session.
    EXPECT_TRUE(tqv::testing::WaitUntil([&] { return PostMessageA(theirs, WM_USER + 73, 0, 0) != FALSE; }, 5000));
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answered.get(), 21);
  }
}

// Sends made without pause to a program that counts what it runs, from two
// threads (through the broker: SMTO_ABORTIFHUNG sends go there; and on the
// direct link to it), while the real broker is killed again and again (each
// time once ten more sends have ended): no send fails although its receiver
// ran it (its answer is asked for through the next broker, which the
// receiver kept), none is run twice, and each send that returns returns
// what the receiver answered. A send the receiver never got may fail, as
// before.
TEST_F(BrokerEndTest, SendsWhileTheBrokerIsKilledAgainAndAgainFailOnlyWhenNeverRunAndRunOnce) {
  constexpr int kKills = 30;
  ASSERT_NE(MakeWindow("Broker End Test Window"), nullptr);  // this program joins each next broker at once
  const fs::path runs = machine_.root() / "runs";
  Child& peer = Start({Peer(), "count", "Broker End Peer", runs.string()});
  HWND theirs = Handle(peer.ReadLine());
  ASSERT_NE(theirs, nullptr);
  struct Outcome {
    WPARAM id = 0;
    bool ok = false;
    DWORD_PTR result = 0;
  };
  struct Senders {
    std::mutex mu;
    std::condition_variable cv;  // a send has ended
    std::vector<Outcome> outcomes;
    std::atomic<bool> stop{false};
    std::atomic<WPARAM> next{1};
    std::vector<std::thread> threads;
    ~Senders() { Stop(); }
    void Stop() {
      stop = true;
      for (auto& t : threads) t.join();
      threads.clear();
    }
    // Waits until ten more sends have ended (the next kill falls while
    // others are under way).
    bool TenMoreEnded() {
      std::unique_lock lock(mu);
      const std::size_t before = outcomes.size();
      return cv.wait_for(lock, std::chrono::seconds(60), [&] { return outcomes.size() >= before + 10; });
    }
  } senders;
  const std::uint64_t direct = tqv::session::DirectSendCount();
  for (const UINT flags : {SMTO_ABORTIFHUNG, SMTO_NORMAL}) {
    senders.threads.emplace_back([&senders, theirs, flags] {
      while (!senders.stop) {
        Outcome o;
        o.id = senders.next++;
        o.ok = SendMessageTimeoutA(theirs, WM_USER + 84, o.id, 0, flags, 60000, &o.result) != 0;
        {
          std::lock_guard lock(senders.mu);
          senders.outcomes.push_back(o);
        }
        senders.cv.notify_all();
        // After a failure, the next send waits until the window is there again.
        if (!o.ok) tqv::testing::WaitUntil([&] { return senders.stop || IsWindow(theirs); }, 60000);
      }
    });
  }
  for (int kill = 0; kill < kKills; ++kill) {
    ASSERT_TRUE(senders.TenMoreEnded()) << kill;
    KillTheBroker();
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(senders.TenMoreEnded());
  senders.Stop();
  EXPECT_GT(tqv::session::DirectSendCount(), direct) << "no send went on a direct link";
  // What the program ran, and how often.
  ASSERT_GT(SendMessageA(theirs, WM_USER + 85, 0, 0), 0);
  std::map<WPARAM, int> ran;
  {
    std::ifstream in(runs);
    WPARAM id = 0;
    int count = 0;
    while (in >> id >> count) ran[id] = count;
  }
  int failedThoughRun = 0, runTwice = 0, wrongAnswers = 0, failedNeverRun = 0;
  for (const Outcome& o : senders.outcomes) {
    const int times = ran.count(o.id) ? ran[o.id] : 0;
    if (times > 1) ++runTwice;
    if (!o.ok && times > 0) ++failedThoughRun;
    if (!o.ok && times == 0) ++failedNeverRun;
    if (o.ok && (times != 1 || o.result != o.id * 2 + 1)) ++wrongAnswers;
  }
  EXPECT_EQ(failedThoughRun, 0) << "of " << senders.outcomes.size() << " sends";
  EXPECT_EQ(runTwice, 0);
  EXPECT_EQ(wrongAnswers, 0);
  std::printf("%zu sends across %d kills; %d failed, never run\n", senders.outcomes.size(), kKills, failedNeverRun);
}

// A send to a window of a program that is still joining the next broker
// (held stopped across kill -9 of the broker, so that it joins late) waits
// for it within the next broker's time for coming back: answered once the
// program has come back; failed ("invalid window handle") only when it does
// not come back in that time.
TEST_F(BrokerEndTest, ASendToAWindowOfAProgramStillJoiningWaitsForItAndFailsOnlyWhenItDoesNotComeBack) {
  HWND mine = MakeWindow("Broker End Test Window");  // this program joins the next broker at once
  ASSERT_NE(mine, nullptr);
  for (const bool comesBack : {true, false}) {
    SCOPED_TRACE(comesBack ? "comes back" : "does not come back");
    Child& peer = Start({Peer(), "serve", "Broker End Peer"});
    HWND theirs = Handle(peer.ReadLine());
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(SendMessageA(theirs, WM_USER + 50, 1, 0), 2);  // a direct link, too
    ASSERT_EQ(::kill(peer.pid(), SIGSTOP), 0);
    const std::uint64_t connections = tqv::session::ConnectionCount();
    KillTheBroker();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::session::ConnectionCount() > connections; }, 10000));
    // The peer goes on once the send below is on its way: this thread serves
    // what another thread sends it only while it waits for the send's answer.
    std::atomic<bool> wentOn{!comesBack};
    std::thread goOn;
    if (comesBack) {
      goOn = std::thread([mine, &peer, &wentOn] {
        SendMessageA(mine, WM_USER + 51, static_cast<WPARAM>(peer.pid()), 0);
        wentOn = true;
      });
    }
    DWORD_PTR result = 0;
    SetLastError(0);
    const bool ok = SendMessageTimeoutA(theirs, WM_USER + 50, 21, 0, SMTO_NORMAL, 20000, &result) != 0;
    const DWORD error = GetLastError();
    // (Served here should the send have returned first.)
    for (MSG m; !wentOn;) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    if (goOn.joinable()) goOn.join();
    if (comesBack) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(result, 42u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
      peer.Kill();
    }
  }
}

// Windows made without pause (top-level and child in turn) by a program
// while its broker is killed again and again are each made and known under
// their handles: not one creation fails, and the program is never dropped
// by a broker (one connection for each broker, no more) nor ended.
TEST_F(BrokerEndTest, WindowsMadeWhileTheBrokerIsKilledAgainAndAgainAreAllMadeAndKnown) {
  constexpr int kKills = 5;
  const fs::path stop = machine_.root() / "stop-making";
  Child& maker = Start({Peer(), "windows", stop.string()});
  // Only the program starts brokers; this test joins those that run.
  setenv("TQV_SESSIOND", (machine_.root() / "no-broker-here").c_str(), 1);
  std::vector<HWND> made;
  int failed = 0;
  // Reads the maker's lines until n more windows were made, or its last line.
  auto follow = [&](int n, std::string* last = nullptr) {
    for (int got = 0; got < n || last != nullptr;) {
      const std::string line = maker.ReadLine(10000);
      if (line.rfind("made ", 0) == 0) {
        made.push_back(Handle(line.substr(5)));
        ++got;
      } else if (line == "failed") {
        ++failed;
      } else {
        if (last != nullptr) *last = line;
        return !line.empty();
      }
    }
    return true;
  };
  // The program is in the running broker's session (its first window is
  // found there; this test starts no broker of its own), and makes windows on.
  auto joined = [&]() -> std::string {
    if (!tqv::testing::WaitUntil(
            [] { return tqv::session::ConnectToRunningSession() && FindWindowA(nullptr, "Peer Parent") != nullptr; },
            30000))
      return "not found in the session; the program's exit code: " + std::to_string(maker.Wait(0));
    if (!follow(3)) return "made no more windows; the program's exit code: " + std::to_string(maker.Wait(0));
    return "";
  };
  for (int kill = 0; kill < kKills; ++kill) {
    ASSERT_EQ(joined(), "") << kill;
    const pid_t broker = TheBroker();
    ASSERT_GT(broker, 0) << kill;
    ASSERT_EQ(::kill(broker, SIGKILL), 0) << kill;
    ASSERT_TRUE(tqv::testing::WaitForEnd({static_cast<DWORD>(broker)}, 10000)) << kill;
  }
  ASSERT_EQ(joined(), "");
  tqv::testing::WriteFile(stop, "");
  std::string last;
  ASSERT_TRUE(follow(0, &last));
  EXPECT_EQ(failed, 0) << "of " << made.size() + static_cast<size_t>(failed) << " windows";
  EXPECT_EQ(last, "connections " + std::to_string(kKills + 1)) << "a broker dropped the program";
  std::vector<size_t> unknown;
  for (size_t i = 0; i < made.size(); ++i)
    if (!IsWindow(made[i])) unknown.push_back(i);
  EXPECT_TRUE(unknown.empty()) << unknown.size() << " of " << made.size() << ", the first: " << unknown.front();
  EXPECT_EQ(maker.Wait(0), -1) << "the program ended";
}

// A program whose broker ended and that finds the machine's broker of
// another build (set-up replaced it) cannot join: it ends at once, and its
// stderr names both builds.
TEST_F(BrokerEndTest, AProgramThatFindsABrokerOfAnotherBuildEndsSayingSo) {
  const fs::path err = machine_.root() / "peer.err";
  Child peer;
  ASSERT_TRUE(peer.Start({"/bin/sh", "-c", "exec '" + Peer() + "' serve 'Broker End Peer' 2>'" + err.string() + "'"}));
  ASSERT_NE(Handle(peer.ReadLine()), nullptr);
  const pid_t broker = TheBroker();
  ASSERT_GT(broker, 0);
  broker_.Choose(tqv::testing::ChosenBroker::OfTheEarlierWire());
  ASSERT_EQ(::kill(broker, SIGKILL), 0);
  EXPECT_EQ(peer.Wait(5000), tqv::session::kSessionLostExitCode);
  const std::string said = tqv::testing::ReadFile(err);
  EXPECT_NE(said.find("is of another build (wire 1 (no version)) than this program (wire " +
                      std::to_string(tqv::session::wire::kWireVersion) + ", build "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("tqv-session: tqv-session-peer (process "), std::string::npos) << said;
}

// A broker that ends before serving (it found the session kept by one that
// was ending, or its starter came too late) is started again: the program
// gets its window.
TEST_F(BrokerEndTest, AProgramWhoseStartedBrokerEndedWithoutServingStartsAnother) {
  const fs::path once = machine_.root() / "ended-once";
  tqv::testing::WriteFile(broker_.script(), "#!/bin/sh\nif [ ! -e '" + once.string() + "' ]; then : > '" +
                                               once.string() + "'; exit 0; fi\nexec '" +
                                               tqv::testing::ChosenBroker::Real() + "' \"$@\"\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(MakeWindow("Broker End Test Window"), nullptr);
  EXPECT_TRUE(fs::exists(once));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// A program that finds the broker in the machine's system folder, which other
// users may write in, does not start it: anyone could have put a program of
// theirs there to run as this user. The program cannot reach the session and
// says why on stderr. (A copy of tqv-session in a folder of the machine, so
// that no broker stands beside it; nothing named by the environment.)
TEST_F(BrokerEndTest, ABrokerProgramOtherUsersMayChangeIsNotStarted) {
  const fs::path tools = machine_.driveC() / "Tools";
  fs::create_directories(tools);
  fs::copy_file(tqv::testing::BuildBin() / "tqv-session", tools / "tqv-session");
  const fs::path system = *tqv::fs::ToNative(tqv::machine::SystemDir());
  fs::create_directories(system);
  const fs::path ran = machine_.root() / "broker-ran";
  tqv::testing::WriteFile(system / "tqv-sessiond", "#!/bin/sh\n: > '" + ran.string() + "'\nexec '" +
                                                       tqv::testing::ChosenBroker::Real() + "' \"$@\"\n");
  fs::permissions(system / "tqv-sessiond", fs::perms::owner_all);
  fs::permissions(system, fs::perms::all);
  const fs::path err = machine_.root() / "tool.err";
  Child tool;
  ASSERT_TRUE(tool.Start({"/bin/sh", "-c",
                          "TQV_SESSIOND= TQV_BUILD_BIN= exec '" + (tools / "tqv-session").string() + "' --machine '" +
                              machine_.root().string() + "' atom add BrokerCheck 2>'" + err.string() + "'"}));
  EXPECT_EQ(tool.Wait(30000), 1);
  EXPECT_FALSE(fs::exists(ran)) << "the broker of a folder others may write in ran";
  const std::string said = tqv::testing::ReadFile(err);
  const fs::path canonical = fs::canonical(system);
  EXPECT_NE(said.find("tqv-session: the session broker " + (canonical / "tqv-sessiond").string() +
                      " is not started: " + canonical.string() + " may be written by other users (mode 0777)"),
            std::string::npos)
      << said;
}

}  // namespace
