// The toolkit serving a DDE client of another process (the client program
// tqv-ddeclient): what each advised value costs the server in round trips
// through the session's broker. A value hands its client a reference to the
// item's atom and is posted; nothing else of it needs the broker (the
// client's process is known from the conversation's start).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace ddekit
