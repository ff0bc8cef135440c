// The toolkit's DDE conversations seen from a client window of the same
// session: a client whose window goes without a terminate ends its
// conversation as a terminate would (advise links dropped, points
// deactivated and deleted, the topic freed), and a conversation ended by
// its client's terminate is not ended twice when the window goes after.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/dde/dde.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"

namespace ddekit {
namespace {

// Counts the callbacks the toolkit makes (on its own thread).
class CountingServer : public ProtServer {
 public:
  std::atomic<int> allocated{0}, freed{0}, created{0}, activated{0}, deactivated{0}, deleted{0};
  std::string ProtGetDriverName() override { return "KITTEST"; }
  BOOL ProtInit() override { return 1; }
  DWORD ProtGetValidDataTimeout() override { return 1000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND h, UINT m, WPARAM w, LPARAM l) override { return DefWindowProcA(h, m, w, l); }
  HLOGDEV ProtAllocateLogicalDevice(const char*, IDLD) override {
    ++allocated;
    return reinterpret_cast<HLOGDEV>(0x100);
  }
  BOOL ProtFreeLogicalDevice(HLOGDEV) override {
    ++freed;
    return 1;
  }
  HPROT ProtCreatePoint(HLOGDEV, HDB, const char*, int* ptType) override {
    *ptType = PT_INTEGER;
    return reinterpret_cast<HPROT>(static_cast<std::uintptr_t>(++created));
  }
  BOOL ProtActivatePoint(HLOGDEV, HPROT) override {
    ++activated;
    return 1;
  }
  BOOL ProtNewValueForDevice(HLOGDEV, HPROT, PTVALUE) override { return 1; }
  BOOL ProtDeactivatePoint(HLOGDEV, HPROT) override {
    ++deactivated;
    return 1;
  }
  BOOL ProtDeletePoint(HLOGDEV, HPROT) override {
    ++deleted;
    return 1;
  }
  BOOL ProtExecute(HLOGDEV, const char*) override { return 0; }
};

// The client side: a window that remembers the server's conversation window
// and counts acknowledgements.
HWND g_server = nullptr;
int g_acks = 0;
int g_terminates = 0;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    tqv::dde::TakeAck(&g_server, wParam, lParam);
    ++g_acks;
    return 0;
  }
  if (msg == WM_DDE_TERMINATE) {
    ++g_terminates;
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    FreeDDElParam(WM_DDE_DATA, lParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class KitConversation : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    kitThread_ = std::thread([this] {
      Kit kit(server_);
      kit.Start();
    });
    for (int i = 0; i < 2000 && !main_; ++i) {
      main_ = FindWindowA("KITTEST", nullptr);
      if (!main_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = "KitTestClient";
    RegisterClassA(&wc);
    g_server = nullptr;
    g_acks = 0;
    g_terminates = 0;
  }
  void TearDown() override {
    if (main_) PostMessageA(main_, WM_CLOSE, 0, 0);
    kitThread_.join();
    tqv::session::ResetForTests();
  }

  // A client window with a conversation on topic T that advises item P1.
  HWND OpenAndAdvise() {
    g_server = nullptr;
    HWND client = CreateWindowExA(0, "KitTestClient", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SendMessageA(main_, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client),
                 MAKELPARAM(GlobalAddAtomA("KITTEST"), GlobalAddAtomA("T")));
    if (!g_server) return client;
    const unsigned char options[4] = {0, 0, 1, 0};  // no flags, CF_TEXT
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof options);
    std::memcpy(GlobalLock(block), options, sizeof options);
    GlobalUnlock(block);
    int acks = g_acks;
    PostMessageA(g_server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(client),
                 PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA("P1")));
    Serve([&] { return g_acks > acks; });
    return client;
  }
  // Serves this thread's messages until done() or 5 s passed.
  template <typename Done>
  static bool Serve(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }

  tqv::testing::FreshMachine machine_;
  CountingServer server_;
  std::thread kitThread_;
  HWND main_ = nullptr;
};

TEST_F(KitConversation, AClientWindowGoneWithoutTerminateEndsItsConversation) {
  ASSERT_TRUE(main_);
  HWND client = OpenAndAdvise();
  ASSERT_TRUE(g_server);
  ASSERT_TRUE(Serve([&] { return server_.activated == 1; }));
  ASSERT_TRUE(DestroyWindow(client));
  EXPECT_TRUE(Serve([&] { return server_.freed == 1; })) << "the topic of the gone client is freed";
  EXPECT_EQ(server_.deactivated, 1);
  EXPECT_EQ(server_.deleted, 1);
  EXPECT_FALSE(IsWindow(g_server)) << "the conversation's window went with it";
}

TEST_F(KitConversation, AConversationTerminatedByItsClientEndsOnce) {
  ASSERT_TRUE(main_);
  HWND client = OpenAndAdvise();
  ASSERT_TRUE(g_server);
  PostMessageA(g_server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client), 0);
  ASSERT_TRUE(Serve([&] { return server_.freed == 1 && g_terminates == 1; }));
  ASSERT_TRUE(DestroyWindow(client));
  // A second client on the same topic is a new topic of its own.
  HWND second = OpenAndAdvise();
  ASSERT_TRUE(Serve([&] { return server_.allocated == 2; }));
  EXPECT_EQ(server_.freed, 1) << "the first client's window going ended nothing more";
  DestroyWindow(second);
  EXPECT_TRUE(Serve([&] { return server_.freed == 2; }));
}

// The toolkit's answer to an initiate is a sent message with a bound: a
// client that does not take it within the time a desktop allows (its thread
// hangs) holds the server no longer, the conversation made for it ends
// (its topic freed), and the client never gets that answer afterwards.
TEST_F(KitConversation, AnAnswerToAnInitiateTheClientDoesNotTakeEndsTheConversationMadeForIt) {
  ASSERT_TRUE(main_);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> stuck{nullptr};
  std::atomic<bool> looked{false};
  std::thread client([&] {
    stuck = CreateWindowExA(0, "KitTestClient", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    WaitForSingleObject(release, 30000);  // hangs: does not look at its queue
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    looked = true;
  });
  while (!stuck) std::this_thread::yield();
  DWORD_PTR result = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool answered =
      SendMessageTimeoutA(main_, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(stuck.load()),
                          MAKELPARAM(GlobalAddAtomA("KITTEST"), GlobalAddAtomA("T")), SMTO_NORMAL, 15000, &result);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(answered) << "the server was held by the client";
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(Serve([&] { return server_.freed == 1; })) << "the conversation made for it ended";
  EXPECT_EQ(server_.allocated, 1);
  SetEvent(release);
  client.join();
  EXPECT_TRUE(looked);
  EXPECT_EQ(g_acks, 0) << "the answer it did not take in time never came";
  CloseWaitableHandle(release);
}

}  // namespace
}  // namespace ddekit
