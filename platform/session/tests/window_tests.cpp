/*
 * Tests the window layer: the creation and destruction messages and their order, refused creation,
 * window longs and extra bytes, owner and child trees, z-order, titles and search, registered
 * messages, attached models, creation hooks, subclassing, and windows of an ending thread. LogProc
 * appends one "message title" entry to g_log for each of WM_NCCREATE, WM_CREATE, WM_DESTROY and
 * WM_NCDESTROY. SetUp clears the log, so each test compares the exact sequence its own calls
 * produced. Every window comes from Make with a class registered under a different letter case
 * than Make uses.
 */
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"

namespace {

using tqv::session::testing::SessionTest;

// Each entry is "message title"; WM_NCCREATE entries also carry the width given at creation.
std::vector<std::string> g_log;

LRESULT LogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Titles longer than 63 characters are cut to fit this buffer.
  char title[64] = {};
  tqv::session::WindowInfo info;
  auto name = [&] {
    GetWindowTextA(h, title, sizeof title);
    return std::string(title);
  };
  switch (m) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
      // The cx logged here is the 30 that Make always passes as the width.
      g_log.push_back("nccreate " + std::string(cs->lpszName) + " " + std::to_string(cs->cx));
      // Failing WM_NCCREATE stops creation before WM_CREATE, so only ncdestroy follows in the log.
      if (std::string(cs->lpszName) == "refuse early") return FALSE;
      break;
    }
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
      // The creation parameter is kept in GWLP_USERDATA so the test can read its marker back.
      SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      g_log.push_back("create " + name());
      // Returning -1 from WM_CREATE fails creation, after which the window gets destroy and
      // ncdestroy.
      if (name() == "refuse") return -1;
      return 0;
    }
    case WM_DESTROY:
      g_log.push_back("destroy " + name());
      return 0;
    case WM_NCDESTROY:
      g_log.push_back("ncdestroy " + name());
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class WindowTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    g_log.clear();
    WNDCLASSA wc;
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = "LogClass";
    // 16 extra bytes hold pointer-sized values at offsets 0 and 8; offset 16 lies past the end.
    wc.cbWndExtra = 16;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  HWND Make(const char* title, HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW, void* param = nullptr) {
    // The lowercase "logclass" still finds "LogClass", since class names ignore case.
    return CreateWindowExA(0, "logclass", title, style, 1, 2, 30, 40, parent, nullptr, nullptr, param);
  }
};

TEST_F(WindowTest, CreationMessagesAndLongs) {
  int marker = 0;
  HWND h = Make("main", nullptr, WS_OVERLAPPEDWINDOW, &marker);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"nccreate main 30", "create main"}));
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&LogProc));
  // Returns the previous value, 0, because the extra bytes start out zeroed.
  EXPECT_EQ(SetWindowLongPtrA(h, 8, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 1234);
  EXPECT_EQ(GetWindowLongPtrA(h, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  // WS_OVERLAPPEDWINDOW includes WS_CAPTION.
  EXPECT_EQ(GetWindowLongPtrA(h, GWL_STYLE) & WS_CAPTION, static_cast<LONG_PTR>(WS_CAPTION));
  // Window handles are plain numbers above the integer range of atoms.
  EXPECT_GE(HwndNumber(h), 0x10000u);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
  EXPECT_NE(pid, 0u);
}

TEST_F(WindowTest, CreateRefusedByWmCreateAndUnknownClass) {
  EXPECT_EQ(Make("refuse"), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"nccreate refuse 30", "create refuse", "destroy refuse",
                                             "ncdestroy refuse"}));
  g_log.clear();
  EXPECT_EQ(Make("refuse early"), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"nccreate refuse early 30", "ncdestroy refuse early"}));
  EXPECT_EQ(FindWindowA(nullptr, "refuse early"), nullptr);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  WNDCLASSA wc;
  wc.lpfnWndProc = LogProc;
  wc.lpszClassName = "LOGCLASS";
  // "LOGCLASS" clashes with "LogClass" because class names ignore case.
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // A child needs a parent.
  EXPECT_EQ(Make("orphan", nullptr, WS_CHILD), nullptr);
}

TEST_F(WindowTest, DestroyOrderOwnedFirstThenTreeAndCloseDestroys) {
  HWND top = Make("top");
  HWND child = Make("child", top, WS_CHILD);
  HWND grandchild = Make("grand", child, WS_CHILD);
  HWND owned = Make("owned", top, WS_POPUP);
  ASSERT_TRUE(child && grandchild && owned);
  EXPECT_EQ(GetParent(child), top);
  // For a WS_POPUP window the parent passed at creation becomes its owner, which GetParent
  // returns.
  EXPECT_EQ(GetParent(owned), top);  // the owner, for a top-level window
  EXPECT_TRUE(IsChild(top, grandchild));
  g_log.clear();
  SendMessageA(top, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
  // The owned window goes first and completely, then WM_DESTROY runs parent before children and
  // WM_NCDESTROY runs children before parent.
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy owned", "ncdestroy owned", "destroy top", "destroy child",
                                             "destroy grand", "ncdestroy grand", "ncdestroy child",
                                             "ncdestroy top"}));
  for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  // A second destroy of a handle that is gone fails.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, AWindowOwnedThroughAChildBelongsToTheChildsTopLevelWindowAndGoesWithIt) {
  HWND top = Make("top");
  HWND child = Make("child", top, WS_CHILD);
  HWND grandchild = Make("grand", child, WS_CHILD);
  // Given a grandchild as owner, the popup is owned by that child's top-level window.
  HWND popup = Make("popup", grandchild, WS_POPUP);
  ASSERT_TRUE(popup);
  EXPECT_EQ(GetWindowOwner(popup), top);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowTest, WindowsOwnedByAWindowStayInFrontOfItWhenItComesToTheFront) {
  HWND owner = Make("owner");
  HWND dialog = Make("dialog", owner, WS_POPUP);
  HWND box = Make("box", dialog, WS_POPUP);
  HWND other = Make("other");
  ASSERT_TRUE(owner && dialog && box && other);
  // Putting another window in front first makes bringing the owner forward a real change.
  EXPECT_TRUE(SetForegroundWindow(other));
  EXPECT_TRUE(SetForegroundWindow(owner));
  std::vector<HWND> all;
  EnumWindows([](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  // Enumeration runs front to back: box, owned by dialog, is above dialog, which is above its
  // owner.
  EXPECT_EQ(all, (std::vector<HWND>{box, dialog, owner, other}));
}

TEST_F(WindowTest, TextsShowStateAndSearch) {
  HWND a = Make("Alpha");
  HWND b = Make("Beta");
  EXPECT_TRUE(SetWindowTextA(b, "Gamma"));
  char buf[8];
  // Returns the length without the terminator; "Gamma" fits in 8 bytes.
  EXPECT_EQ(GetWindowTextA(b, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "Gamma");
  // A count of 3 leaves room for 2 characters and the terminator.
  EXPECT_EQ(GetWindowTextA(b, buf, 3), 2);
  EXPECT_STREQ(buf, "Ga");
  EXPECT_EQ(GetWindowTextLengthA(b), 5);
  EXPECT_EQ(FindWindowA(nullptr, "Gamma"), b);
  // Class names match regardless of case; titles must match exactly.
  EXPECT_EQ(FindWindowA("LOGCLASS", "Alpha"), a);
  EXPECT_EQ(FindWindowA(nullptr, "gamma"), nullptr);  // titles compare exactly
  // The class matches, but b's title is now "Gamma".
  EXPECT_EQ(FindWindowA("LogClass", "Beta"), nullptr);
  EXPECT_FALSE(IsWindowVisible(a));
  // ShowWindow returns the earlier visibility, FALSE here because the window was hidden.
  EXPECT_FALSE(ShowWindow(a, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(tqv::session::GetShowState(a), SW_SHOWNORMAL);
  EXPECT_TRUE(ShowWindow(a, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_TRUE(SetForegroundWindow(b));
  EXPECT_EQ(GetForegroundWindow(), b);
  std::vector<HWND> all;
  EnumWindows([](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  // Hidden window a is still enumerated next to b.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.front(), b);  // the foreground window is in front
  // Message-only windows are not found or enumerated.
  HWND hidden = Make("Hidden", HWND_MESSAGE, 0);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "Hidden"), nullptr);
}

TEST_F(WindowTest, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessageA("MyMessage");
  // Registered message numbers start at 0xC000; names compare regardless of case, and an empty
  // name gets 0.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("MYMESSAGE"), a);
  EXPECT_NE(RegisterWindowMessageA("Other"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

// Counts its own destruction through the pointer, so the test sees when the window lets the model
// go.
struct Model : tqv::session::WindowModel {
  explicit Model(int* d) : destroyed(d) {}
  ~Model() override { ++*destroyed; }
  int* destroyed;
};

TEST_F(WindowTest, ModelHooksAndSubclassing) {
  int destroyed = 0;
  std::vector<HWND> created;
  // The creation hook records each window made while it is set, and the hooks are cleared right
  // after Make.
  tqv::session::SetWindowHooks([&](HWND h, const CREATESTRUCTA&) { created.push_back(h); }, nullptr);
  HWND h = Make("m");
  tqv::session::SetWindowHooks(nullptr, nullptr);
  ASSERT_EQ(created, std::vector<HWND>{h});
  // The window holds the only reference, so its destruction is the one that frees the model.
  tqv::session::SetWindowModel(h, std::make_shared<Model>(&destroyed));
  EXPECT_NE(tqv::session::GetWindowModelAs<Model>(h), nullptr);
  // Static so the captureless lambda, turned into a plain function pointer with +, can reach the
  // previous procedure.
  static WNDPROC previous = nullptr;
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND w, UINT m, WPARAM a, LPARAM b) -> LRESULT {
        if (m == WM_USER + 1) return 42;
        // Forwarding keeps LogProc running, which is why the log still ends with ncdestroy.
        return CallWindowProcA(previous, w, m, a, b);
      })));
  EXPECT_EQ(previous, &LogProc);
  EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 42);
  DestroyWindow(h);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g_log.back(), "ncdestroy m");
}

TEST_F(WindowTest, WindowsOfAnEndingThreadVanish) {
  HWND h = nullptr;
  // The window's thread ends at join, and its window is gone with it.
  std::thread t([&] { h = Make("worker"); });
  t.join();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA(nullptr, "worker"), nullptr);
}

}  // namespace
