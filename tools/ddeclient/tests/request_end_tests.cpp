// The client program tqv-ddeclient against the server toolkit: a request
// step counts as done only when its answer came (the data or a refusal). A
// conversation that ends before, whether the server or the client itself
// ended it, is a failed step: exit code 1 and no "DONE".
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

// A protocol whose points never get a value, and whose requests wait for
// one far longer than any test: a request is answered by nothing but the
// end of its conversation.
class SilentServer : public ddekit::ProtServer {
 public:
  ddekit::Kit kit{*this};
  std::atomic<int> active{0};
  std::atomic<int> pointsMade{0};

  std::string ProtGetDriverName() override { return "KITQUIET"; }
  BOOL ProtInit() override { return 1; }
  DWORD ProtGetValidDataTimeout() override { return 600000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ddekit::HLOGDEV ProtAllocateLogicalDevice(const char*, ddekit::IDLD) override { return this; }
  BOOL ProtFreeLogicalDevice(ddekit::HLOGDEV) override { return 1; }
  ddekit::HPROT ProtCreatePoint(ddekit::HLOGDEV, ddekit::HDB, const char*, int* ptType) override {
    *ptType = ddekit::PT_INTEGER;
    ++pointsMade;
    return this;
  }
  BOOL ProtActivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override {
    ++active;
    return 1;
  }
  BOOL ProtNewValueForDevice(ddekit::HLOGDEV, ddekit::HPROT, ddekit::PTVALUE) override { return 0; }
  BOOL ProtDeactivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override {
    --active;
    return 1;
  }
  BOOL ProtDeletePoint(ddekit::HLOGDEV, ddekit::HPROT) override { return 1; }
  BOOL ProtExecute(ddekit::HLOGDEV, const char*) override { return 0; }
};

class ClientRequestEnd : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    kitThread_ = std::thread([this] { server_.kit.Start(); });
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return (main_ = FindWindowA("KITQUIET", nullptr)) != nullptr; }));
  }
  void TearDown() override {
    client_.reset();
    if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
    if (kitThread_.joinable()) kitThread_.join();
    tqv::session::ResetForTests();
  }
  void StartClient(const std::vector<std::string>& steps) {
    std::filesystem::remove(out_);
    std::filesystem::remove(errors_);
    tqv::testing::ChildOptions options;
    options.argv = {(tqv::testing::BuildBin() / "tqv-ddeclient").string()};
    options.argv.insert(options.argv.end(), steps.begin(), steps.end());
    options.output = out_;
    options.errors = errors_;
    client_ = tqv::testing::ChildProcess::Start(options);
    ASSERT_TRUE(client_);
  }
  std::string Output() const { return tqv::testing::ReadFile(out_); }
  std::string Errors() const { return tqv::testing::ReadFile(errors_); }

  SilentServer server_;
  std::thread kitThread_;
  HWND main_ = nullptr;
  const std::string out_ = (machine_.root() / "client.out").string();
  const std::string errors_ = (machine_.root() / "client.err").string();
  std::unique_ptr<tqv::testing::ChildProcess> client_;
};

TEST_F(ClientRequestEnd, ARequestWhoseConversationTheServerEndsFails) {
  StartClient({"init:KITQUIET:T", "request:W:120000"});
  // The server holds the request; then it closes, ending the conversation.
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return server_.active.load() > 0; }, 60000)) << Output();
  PostMessageA(main_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(client_->Wait(60000)) << Output();
  const std::string out = Output();
  EXPECT_EQ(client_->ExitCode(), 1) << out;
  EXPECT_NE(out.find("TERMINATE "), std::string::npos) << out;
  EXPECT_NE(out.find("TIMEOUT request:W:120000"), std::string::npos) << out;
  EXPECT_EQ(out.find("DONE"), std::string::npos) << out;
}

TEST_F(ClientRequestEnd, ARequestAfterTheClientEndedItsConversationFails) {
  StartClient({"init:KITQUIET:T", "terminate", "request:W:120000"});
  ASSERT_TRUE(client_->Wait(60000)) << Output();
  const std::string out = Output();
  EXPECT_EQ(client_->ExitCode(), 1) << out;
  EXPECT_NE(out.find("TIMEOUT request:W:120000"), std::string::npos) << out;
  EXPECT_EQ(out.find("DONE"), std::string::npos) << out;
}

// A step the client does not know, or one that lacks a part, is a usage
// error found before any step runs: nothing reaches the server (an execute
// or a poke of the steps before it would otherwise have been carried out).
TEST_F(ClientRequestEnd, AMalformedStepIsAUsageErrorBeforeAnyStepRuns) {
  const struct {
    const char* bad;
  } cases[] = {{"poke:V"}, {"wait:V"}, {"count:V"}, {"advise"}, {"init:KITQUIET"}, {"execute:"}, {"bogus"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    StartClient({"init:KITQUIET:T", "poke:V=1", c.bad, "terminate"});
    ASSERT_TRUE(client_->Wait(60000)) << Output();
    EXPECT_EQ(client_->ExitCode(), 2) << Output() << Errors();
    EXPECT_EQ(Output(), "") << Errors();
    EXPECT_NE(Errors().find(std::string("tqv-ddeclient: unknown or incomplete step '") + c.bad + "'"),
              std::string::npos)
        << Errors();
  }
  EXPECT_EQ(server_.pointsMade.load(), 0);
}

}  // namespace
