// The toolkit's DDE conversations seen from a client window of the same
// session: a client whose window goes without a terminate ends its
// conversation as a terminate would (advise links dropped, points
// deactivated and deleted, the topic freed), and a conversation ended by
// its client's terminate is not ended twice when the window goes after.
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

constexpr UINT kGiveValue = WM_APP + 1;  // wParam: the point's HDB
constexpr LONG kPointValue = 42;

// Counts the callbacks the toolkit makes (on its own thread); with
// valuesOnActivation, a point gets the value 42 when it is activated.
class CountingServer : public ProtServer {
 public:
  std::atomic<int> allocated{0}, freed{0}, created{0}, activated{0}, deactivated{0}, deleted{0};
  std::atomic<bool> valuesOnActivation{false};
  Kit* kit = nullptr;  // the toolkit's thread's
  std::map<HPROT, HDB> points;
  std::string ProtGetDriverName() override { return "KITTEST"; }
  BOOL ProtInit() override { return 1; }
  DWORD ProtGetValidDataTimeout() override { return 1000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {}
  LRESULT ProtWndProc(HWND h, UINT m, WPARAM w, LPARAM l) override {
    if (m != kGiveValue || kit == nullptr) return DefWindowProcA(h, m, w, l);
    PTVALUE v{};
    v.integer = kPointValue;
    kit->DbNewValueFromDevice(reinterpret_cast<HDB>(w), v);
    return 0;
  }
  HLOGDEV ProtAllocateLogicalDevice(const char*, IDLD) override {
    ++allocated;
    return reinterpret_cast<HLOGDEV>(0x100);
  }
  BOOL ProtFreeLogicalDevice(HLOGDEV) override {
    ++freed;
    return 1;
  }
  HPROT ProtCreatePoint(HLOGDEV, HDB hDb, const char*, int* ptType) override {
    *ptType = PT_INTEGER;
    HPROT h = reinterpret_cast<HPROT>(static_cast<std::uintptr_t>(++created));
    points[h] = hDb;
    return h;
  }
  BOOL ProtActivatePoint(HLOGDEV, HPROT h) override {
    ++activated;
    if (valuesOnActivation)
      PostMessageA(FindWindowA("KITTEST", nullptr), kGiveValue, reinterpret_cast<WPARAM>(points[h]), 0);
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
  BOOL ProtExecute(HLOGDEV, const char* command) override {
    std::lock_guard lock(mu);
    executed.push_back(command);
    return 0;
  }
  std::vector<std::string> Executed() {
    std::lock_guard lock(mu);
    return executed;
  }
  std::mutex mu;
  std::vector<std::string> executed;
};

// The client side: a window that remembers the server's conversation window,
// counts acknowledgements and keeps the data messages it got.
HWND g_server = nullptr;
int g_acks = 0;
WORD g_lastAck = 0;  // the status of the last acknowledgement
int g_terminates = 0;
struct DataCame {
  std::string item;
  bool withData = false;  // a block came (not only the news of a change)
  WORD flags = 0;
  std::string value;
};
std::vector<DataCame> g_data;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    g_lastAck = tqv::dde::TakeAck(&g_server, wParam, lParam);
    ++g_acks;
    return 0;
  }
  if (msg == WM_DDE_TERMINATE) {
    ++g_terminates;
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    DataCame d;
    char name[256] = {};
    GlobalGetAtomNameA(static_cast<ATOM>(hi), name, sizeof name);
    d.item = name;
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    HGLOBAL block = reinterpret_cast<HGLOBAL>(lo);
    short format = 0;
    d.withData = block != nullptr && tqv::dde::ReadDataBlock(block, &d.flags, &format, &d.value);
    d.value = d.value.c_str();
    if (block) GlobalFree(block);
    g_data.push_back(d);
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
      server_.kit = &kit;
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
    g_data.clear();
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
    Advise(client, "P1", 0);
    return client;
  }
  // Advises an item in CF_TEXT with the link's flags (DDE_FACKREQ,
  // DDE_FDEFERUPD) and waits for the acknowledgement.
  static void Advise(HWND client, const char* item, WORD flags) {
    const unsigned char options[4] = {static_cast<unsigned char>(flags & 0xFF), static_cast<unsigned char>(flags >> 8),
                                      1, 0};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof options);
    std::memcpy(GlobalLock(block), options, sizeof options);
    GlobalUnlock(block);
    int acks = g_acks;
    PostMessageA(g_server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(client),
                 PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA(item)));
    Serve([&] { return g_acks > acks; });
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

// An execute's commands are the text of its block up to the first zero
// byte or the block's end: a block without the zero (as a client in
// another process may send, copied to the server byte for byte) is never
// read past its end.
TEST_F(KitConversation, AnExecutesCommandsEndWithItsBlock) {
  ASSERT_TRUE(main_);
  HWND client = OpenAndAdvise();
  ASSERT_TRUE(g_server);
  const struct {
    const char* name;
    std::string bytes;  // what the block is filled with
    std::size_t size;   // the block's size after (bytes beyond it are not its own)
    std::vector<std::string> executed;
  } cases[] = {
      {"a text and its zero", std::string("STOP\0more", 9), 9, {"STOP"}},
      {"a text without its zero", "EXITmore", 4, {"STOP", "EXIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, c.bytes.size());
    std::memcpy(GlobalLock(block), c.bytes.data(), c.bytes.size());
    GlobalUnlock(block);
    ASSERT_EQ(GlobalReAlloc(block, c.size, 0), block);
    const int acks = g_acks;
    PostMessageA(g_server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), reinterpret_cast<LPARAM>(block));
    ASSERT_TRUE(Serve([&] { return g_acks > acks; }));
    EXPECT_EQ(server_.Executed(), c.executed);
  }
  DestroyWindow(client);
}

// An advise's options are the four bytes of its block (flags, format): a
// shorter block is refused, never read past its end.
TEST_F(KitConversation, AnAdviseWhoseOptionsAreShortIsRefused) {
  ASSERT_TRUE(main_);
  HWND client = OpenAndAdvise();
  ASSERT_TRUE(g_server);
  const struct {
    const char* name;
    std::size_t size;  // of the block holding flags 0 and CF_TEXT
    bool accepted;
  } cases[] = {{"four bytes", 4, true}, {"two bytes", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned char options[4] = {0, 0, 1, 0};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof options);
    std::memcpy(GlobalLock(block), options, sizeof options);
    GlobalUnlock(block);
    ASSERT_EQ(GlobalReAlloc(block, c.size, 0), block);
    const int acks = g_acks;
    PostMessageA(g_server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(client),
                 PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(block), GlobalAddAtomA(c.name)));
    ASSERT_TRUE(Serve([&] { return g_acks > acks; }));
    EXPECT_EQ((g_lastAck & DDE_FACK) != 0, c.accepted);
    if (!c.accepted) GlobalFree(block);  // a refused advise's block stays its sender's
  }
  DestroyWindow(client);
}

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

// An item advised again in the same conversation (its link's flags
// changed) gets its value at once with its own link's flags, whatever the
// conversation's other links ask for: a hot link the value, a warm link
// only the news, an acknowledgement asked for only when its link asks.
TEST_F(KitConversation, AnItemAdvisedAgainGetsItsValueWithItsOwnLinksFlags) {
  ASSERT_TRUE(main_);
  struct Case {
    const char* what;
    WORD otherLink;  // P2, advised after P1
    WORD again;      // P1 advised again
    bool withData;
    bool ackAsked;
  };
  const Case cases[] = {
      {"hot again beside a warm link", DDE_FDEFERUPD, 0, true, false},
      {"hot again beside a link that asks for acknowledgements", DDE_FACKREQ, 0, true, false},
      {"warm again beside a hot link", 0, DDE_FDEFERUPD, false, false},
      {"asking for acknowledgements beside a plain link", 0, DDE_FACKREQ, true, true},
  };
  server_.valuesOnActivation = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_data.clear();
    HWND client = OpenAndAdvise();
    ASSERT_TRUE(g_server);
    Advise(client, "P2", c.otherLink);
    auto cameFor = [&](const char* item) {
      for (const DataCame& d : g_data)
        if (d.item == item) return true;
      return false;
    };
    ASSERT_TRUE(Serve([&] { return cameFor("P1") && cameFor("P2"); })) << "both points have their value";
    g_data.clear();
    Advise(client, "P1", c.again);
    ASSERT_TRUE(Serve([&] { return !g_data.empty(); }));
    const DataCame& d = g_data.front();
    EXPECT_EQ(d.item, "P1");
    EXPECT_EQ(d.withData, c.withData);
    if (c.withData) { EXPECT_EQ(d.value, std::to_string(kPointValue)); }
    EXPECT_EQ((d.flags & DDE_FACKREQ) != 0, c.ackAsked);
    const int freed = server_.freed;
    PostMessageA(g_server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client), 0);
    ASSERT_TRUE(Serve([&] { return server_.freed == freed + 1; }));
    DestroyWindow(client);
  }
}

}  // namespace
}  // namespace ddekit
