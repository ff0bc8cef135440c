// The toolkit serving a DDE client of another process (the client program
// tqv-ddeclient): what each advised value costs the server in round trips
// through the session's broker. A value hands its client a reference to the
// item's atom and is posted; nothing else of it needs the broker (the
// client's process is known from the conversation's start).
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace ddekit {
namespace {

constexpr UINT kDeliver = WM_USER + 1;  // wParam: how many values
constexpr int kValues = 200;

// A protocol whose one point gets values only when the test asks: then it
// delivers them in one go, counting the broker round trips they took.
class CountingServer : public ProtServer {
 public:
  Kit kit{*this};
  HDB point = 0;
  std::atomic<bool> active{false};
  std::atomic<long> callsForValues{-1};

  std::string ProtGetDriverName() override { return "KITPROC"; }
  BOOL ProtInit() override { return 1; }
  DWORD ProtGetValidDataTimeout() override { return 10000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != kDeliver) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const std::uint64_t before = tqv::session::BrokerCallCount();
    for (int i = 1; i <= static_cast<int>(wParam); ++i) {
      PTVALUE v{};
      v.integer = i;
      kit.DbNewValueFromDevice(point, v);
    }
    callsForValues = static_cast<long>(tqv::session::BrokerCallCount() - before);
    return 0;
  }
  HLOGDEV ProtAllocateLogicalDevice(const char*, IDLD) override { return this; }
  BOOL ProtFreeLogicalDevice(HLOGDEV) override { return 1; }
  HPROT ProtCreatePoint(HLOGDEV, HDB hDb, const char*, int* ptType) override {
    point = hDb;
    *ptType = PT_INTEGER;
    return this;
  }
  BOOL ProtActivatePoint(HLOGDEV, HPROT) override { return active = true; }
  BOOL ProtNewValueForDevice(HLOGDEV, HPROT, PTVALUE) override { return 0; }
  BOOL ProtDeactivatePoint(HLOGDEV, HPROT) override {
    active = false;
    return 1;
  }
  BOOL ProtDeletePoint(HLOGDEV, HPROT) override { return 1; }
  BOOL ProtExecute(HLOGDEV, const char*) override { return 0; }
};

class KitWithClientProcess : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    kitThread_ = std::thread([this] { server_.kit.Start(); });
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return (main_ = FindWindowA("KITPROC", nullptr)) != nullptr; }));
  }
  void TearDown() override {
    client_.reset();
    if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
    if (kitThread_.joinable()) kitThread_.join();
    tqv::session::ResetForTests();
  }

  CountingServer server_;
  std::thread kitThread_;
  HWND main_ = nullptr;
  std::unique_ptr<tqv::testing::ChildProcess> client_;
};

TEST_F(KitWithClientProcess, AnAdvisedValueCostsItsItemAtomAndItsPost) {
  const std::string out = (machine_.root() / "client.out").string();
  tqv::testing::ChildOptions client;
  client.argv = {(tqv::testing::BuildBin() / "tqv-ddeclient").string(), "init:KITPROC:T", "advise:V",
                 "wait:V=" + std::to_string(kValues) + ":60000"};
  client.output = out;
  client_ = tqv::testing::ChildProcess::Start(client);
  ASSERT_TRUE(client_);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return server_.active.load(); }, 60000))
      << tqv::testing::ReadFile(out);
  PostMessageA(main_, kDeliver, kValues, 0);
  ASSERT_TRUE(client_->Wait(60000));
  EXPECT_EQ(client_->ExitCode(), 0) << tqv::testing::ReadFile(out);
  // One round trip for the reference to the item's atom the client takes
  // over, one for the post; none for where the client is.
  EXPECT_EQ(server_.callsForValues.load(), 2 * kValues);
}

// A protocol of several items whose device takes every poked value and
// gives it back as the point's new value (a point gets 5 when activated);
// item W never gets a value, so a request for it is refused after 500 ms.
class EchoingServer : public ProtServer {
 public:
  Kit kit{*this};
  std::mutex mu;  // guards points
  std::map<std::string, HDB> points;
  std::atomic<int> active{0};

  std::string ProtGetDriverName() override { return "KITDUO"; }
  BOOL ProtInit() override {
    SetTimer(kit.MainWindow(), 2, 100, nullptr);  // requests waiting for a first value
    return 1;
  }
  DWORD ProtGetValidDataTimeout() override { return 500; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != kDeliver) return DefWindowProcA(hwnd, msg, wParam, lParam);
    PTVALUE v{};
    v.integer = static_cast<LONG>(lParam);
    kit.DbNewValueFromDevice(reinterpret_cast<HDB>(wParam), v);
    return 0;
  }
  HLOGDEV ProtAllocateLogicalDevice(const char*, IDLD) override { return this; }
  BOOL ProtFreeLogicalDevice(HLOGDEV) override { return 1; }
  HPROT ProtCreatePoint(HLOGDEV, HDB hDb, const char* item, int* ptType) override {
    *ptType = PT_INTEGER;
    std::lock_guard lock(mu);
    points[item] = hDb;
    return reinterpret_cast<HPROT>(hDb);  // the point's own handle names it
  }
  BOOL ProtActivatePoint(HLOGDEV, HPROT h) override {
    ++active;
    if (!IsW(h)) Deliver(h, 5);
    return 1;
  }
  BOOL ProtNewValueForDevice(HLOGDEV, HPROT h, PTVALUE v) override {
    Deliver(h, v.integer);
    return 1;
  }
  BOOL ProtDeactivatePoint(HLOGDEV, HPROT) override {
    --active;
    return 1;
  }
  BOOL ProtDeletePoint(HLOGDEV, HPROT) override { return 1; }
  BOOL ProtExecute(HLOGDEV, const char*) override { return 0; }

 private:
  bool IsW(HPROT h) {
    std::lock_guard lock(mu);
    auto it = points.find("W");
    return it != points.end() && reinterpret_cast<HPROT>(it->second) == h;
  }
  void Deliver(HPROT h, LONG value) {
    PostMessageA(FindWindowA("KITDUO", nullptr), kDeliver, reinterpret_cast<WPARAM>(h), value);
  }
};

// Two client programs at once on one topic and item: each advises it, pokes
// it many times (one of them alternately with a text the point refuses),
// and requests it and an item that never gets a value. Every acknowledgement
// each gets is that of its own step, and every request is answered to the
// client that made it.
TEST(KitWithTwoClientProcesses, EachGetsItsOwnAcknowledgementsAndAnswers) {
  tqv::testing::FreshMachine machine;
  EchoingServer server;
  // The toolkit runs on a thread of its own until the test ends, however it ends.
  struct KitThread {
    std::thread thread;
    HWND main = nullptr;
    ~KitThread() {
      if (main) PostMessageA(main, WM_CLOSE, 0, 0);
      thread.join();
      tqv::session::ResetForTests();
    }
  } kit{std::thread([&] { server.kit.Start(); })};
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return (kit.main = FindWindowA("KITDUO", nullptr)) != nullptr; }));
  constexpr int kPokes = 30;
  struct Client {
    std::string name;
    bool refusedToo;  // every other poke is of a text the point refuses
    std::string out;
    std::unique_ptr<tqv::testing::ChildProcess> process;
  };
  Client clients[2] = {{"a", false, {}, nullptr}, {"b", true, {}, nullptr}};
  for (Client& c : clients) {
    tqv::testing::ChildOptions options;
    options.argv = {(tqv::testing::BuildBin() / "tqv-ddeclient").string(), "init:KITDUO:T", "advise:V"};
    for (int i = 1; i <= kPokes; ++i)
      options.argv.push_back(c.refusedToo && i % 2 == 1 ? "poke:V=abc" : "poke:V=" + std::to_string(i));
    for (const char* last : {"request:V", "request:W:5000", "request:V", "unadvise:V", "terminate"})
      options.argv.push_back(last);
    c.out = (machine.root() / (c.name + ".out")).string();
    options.output = c.out;
    c.process = tqv::testing::ChildProcess::Start(options);
    ASSERT_TRUE(c.process);
  }
  for (Client& c : clients) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.process->Wait(60000));
    const std::string out = tqv::testing::ReadFile(c.out);
    EXPECT_EQ(c.process->ExitCode(), 0) << out;
    std::vector<std::string> acks;
    std::vector<std::string> replies;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ACK", 0) == 0 && line.rfind("ACK KITDUO", 0) != 0) acks.push_back(line);
      if (line.rfind("REPLY", 0) == 0) replies.push_back(line.substr(0, line.rfind(' ')));
    }
    std::vector<std::string> expected = {"ACK+ ADVISE V"};
    for (int i = 1; i <= kPokes; ++i)
      expected.push_back(c.refusedToo && i % 2 == 1 ? "ACK- POKE V" : "ACK+ POKE V");
    expected.push_back("ACK- REQUEST W");
    expected.push_back("ACK+ UNADVISE V");
    EXPECT_EQ(acks, expected) << out;
    ASSERT_EQ(replies.size(), 2u) << out;
    for (const std::string& r : replies) EXPECT_EQ(r.rfind("REPLY V ", 0), 0u) << out;
  }
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return server.active.load() == 0; })) << "no point stays active";
}

}  // namespace
}  // namespace ddekit
