// The toolkit on a real X11 display (an Xvfb of the test's own), driven as
// a person drives it: xdotool clicks, types and resizes; the screen's
// pixels are read back from the server.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

tqv::testing::XServer g_server;
std::string g_skip;

HWND g_dialog = nullptr;  // served through IsDialogMessageA by Pump

bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!(g_dialog && IsWindow(g_dialog) && IsDialogMessageA(g_dialog, &msg))) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Runs an X tool to its end while the window's thread serves its messages.
int RunTool(const std::vector<std::string>& argv) {
  pid_t pid = tqv::testing::Spawn(argv);
  if (pid < 0) return -2;
  int code = -1;
  Pump([&] { return (code = tqv::testing::Reap(pid, false)) != -1; }, 20000);
  if (code == -1) {
    kill(pid, SIGKILL);
    code = tqv::testing::Reap(pid, true);
  }
  return code;
}

std::string Id(HWND h) { return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h))); }

// Shown on the display and painted.
bool OnScreen(HWND h) {
  bool made = Pump([&] { return tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h)) != 0; });
  if (!made) return false;
  Pump([] { return false; }, 100);
  return tqv::display::Sync(5000);
}

// A window's point, in the coordinates of its top-level window (as xdotool's
// --window takes them).
POINT InRoot(HWND control, POINT clientPoint) {
  HWND root = GetAncestorRoot(control);
  RECT r;
  GetWindowRect(root, &r);
  ClientToScreen(control, &clientPoint);
  return POINT{clientPoint.x - r.left, clientPoint.y - r.top};
}

POINT CenterInRoot(HWND control) {
  RECT c;
  GetClientRect(control, &c);
  return InRoot(control, POINT{c.right / 2, c.bottom / 2});
}

std::vector<std::string> ClickAt(HWND root, POINT p, int button = 1) {
  return {"xdotool", "mousemove", "--window", Id(root), std::to_string(p.x), std::to_string(p.y), "click",
          std::to_string(button)};
}

std::vector<std::uint32_t> Grab(HWND h, int* width, int* height) {
  return tqv::testing::GrabWindow(g_server.display, std::stoul(Id(h)), width, height);
}

// Differences between the screen and the toolkit's own snapshot inside the
// frame (caption and borders aside); "" when they are the same.
std::string CompareWithSnapshot(HWND h) {
  int w = 0, hgt = 0;
  std::vector<std::uint32_t> screen = Grab(h, &w, &hgt);
  tqv::gdi::Pixels own = tqv::ui::RenderWindow(h);
  if (own.width != w || own.height != hgt) {
    return "size " + std::to_string(w) + "x" + std::to_string(hgt) + " on screen, " + std::to_string(own.width) + "x" +
           std::to_string(own.height) + " in the snapshot";
  }
  RECT win, client;
  GetWindowRect(h, &win);
  GetClientRect(h, &client);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  int left = origin.x - win.left, top = origin.y - win.top;
  int differ = 0;
  std::string first;
  for (int y = top; y < top + client.bottom; ++y) {
    for (int x = left; x < left + client.right; ++x) {
      std::uint32_t a = screen[static_cast<size_t>(y) * w + x], b = own.at(x, y) & 0xFFFFFF;
      if (a != b && differ++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  return differ ? std::to_string(differ) + " pixels differ, the first at " + first : "";
}

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("TQV_DISPLAY_CHILD")) return;  // a child of a test: the parent's display
    if (!tqv::testing::HaveProgram("xdotool")) {
      g_skip = "xdotool is not installed";
      return;
    }
    if (!tqv::testing::StartXvfb(&g_server, &g_skip)) return;
    setenv("DISPLAY", g_server.display.c_str(), 1);
    setenv("TQV_DISPLAY", "x11", 1);
  }
  void TearDown() override { tqv::testing::StopXServer(&g_server); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TQV_DISPLAY_CHILD")) GTEST_SKIP() << "a child process";
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
  }
  void TearDown() override {
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    g_dialog = nullptr;
    Pump([] { return false; }, 50);
  }
  HWND Keep(HWND h) {
    made_.push_back(h);
    return h;
  }
  tqv::testing::FreshMachine machine_;
  std::vector<HWND> made_;
};

// The dialog every test drives: an edit, two buttons (OK the default) and a list view.
enum : int { kEdit = 101, kApply = 102, kList = 103 };
struct Seen {
  std::vector<int> clicked;
  int closes = 0;
};
Seen g_seen;

INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_seen.clicked.push_back(LOWORD(wParam));
    return TRUE;
  }
  if (msg == WM_CLOSE) {
    ++g_seen.closes;
    return TRUE;
  }
  if (msg == WM_INITDIALOG) {
    HWND list = GetDlgItem(hwnd, kList);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 120;
    col.pszText = const_cast<char*>("Station");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 5; ++i) {
      std::string t = "Row " + std::to_string(i + 1);
      LVITEMA it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = const_cast<char*>(t.c_str());
      SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    return TRUE;
  }
  return FALSE;
}

HWND OpenDialog() {
  g_seen = Seen{};
  DialogTemplate t;
  t.caption = "Station setup";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  t.x = 20;
  t.y = 20;
  t.cx = 200;
  t.cy = 140;
  t.items = {
      MakeDialogItem("Edit", "", kEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 120, 12),
      MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 10, 50, 14),
      MakeDialogItem("Button", "Apply", kApply, BS_PUSHBUTTON | WS_TABSTOP, 140, 28, 50, 14),
      MakeDialogItem("SysListView32", "", kList, LVS_REPORT | WS_BORDER, 10, 50, 180, 80),
  };
  HWND h = CreateDialogIndirectParamA(nullptr, &t, nullptr, DialogProc, 0);
  g_dialog = h;
  return h;
}

TEST_F(DisplayTest, TheScreenShowsWhatTheSnapshotShows) {
  HWND dlg = Keep(OpenDialog());
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(OnScreen(dlg));
  EXPECT_EQ(CompareWithSnapshot(dlg), "");
  // A change repaints the part that changed, and the screen follows.
  SetDlgItemTextA(dlg, kEdit, "Changed");
  ASSERT_TRUE(OnScreen(dlg));
  EXPECT_EQ(CompareWithSnapshot(dlg), "");
}

TEST_F(DisplayTest, ClicksTypingAndEnterReachTheDialog) {
  HWND dlg = Keep(OpenDialog());
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(OnScreen(dlg));
  // A click on a push button.
  ASSERT_EQ(RunTool(ClickAt(dlg, CenterInRoot(GetDlgItem(dlg, kApply)))), 0);
  ASSERT_TRUE(Pump([] { return !g_seen.clicked.empty(); }));
  EXPECT_EQ(g_seen.clicked, std::vector<int>{kApply});
  // Typing into the edit a click focused.
  ASSERT_EQ(RunTool(ClickAt(dlg, CenterInRoot(GetDlgItem(dlg, kEdit)))), 0);
  ASSERT_TRUE(Pump([&] { return GetFocus() == GetDlgItem(dlg, kEdit); }));
  ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", Id(dlg), "type", "--delay", "10", "Station 7"}), 0);
  char text[64] = {};
  ASSERT_TRUE(Pump([&] {
    GetWindowTextA(GetDlgItem(dlg, kEdit), text, sizeof(text));
    return std::string(text) == "Station 7";
  })) << text;
  // Enter presses the default button.
  g_seen.clicked.clear();
  ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", Id(dlg), "key", "Return"}), 0);
  ASSERT_TRUE(Pump([] { return !g_seen.clicked.empty(); }));
  EXPECT_EQ(g_seen.clicked, std::vector<int>{IDOK});
}

TEST_F(DisplayTest, TheCloseButtonAndTheWindowManagersCloseGiveWmClose) {
  HWND dlg = Keep(OpenDialog());
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(OnScreen(dlg));
  RECT r;
  GetWindowRect(dlg, &r);
  // The close box the toolkit draws at the right of the caption.
  POINT box{r.right - r.left - 3 - 10, 3 + GetSystemMetrics(SM_CYCAPTION) / 2};
  ASSERT_EQ(RunTool(ClickAt(dlg, box)), 0);
  ASSERT_TRUE(Pump([] { return g_seen.closes == 1; }));
  // A window manager's close request (WM_DELETE_WINDOW).
  ASSERT_TRUE(tqv::testing::SendCloseRequest(g_server.display, std::stoul(Id(dlg))));
  ASSERT_TRUE(Pump([] { return g_seen.closes == 2; }));
  EXPECT_TRUE(IsWindow(dlg));  // the dialog procedure kept it open
}

TEST_F(DisplayTest, AMessageBoxWaitsForThePerson) {
  setenv("TQV_DIALOG_IDLE_MS", "50", 1);  // the unattended policy would have answered long ago
  setenv("TQV_MSGBOX_ANSWER", "yes", 1);
  std::atomic<bool> clicked{false};
  std::thread person([&] {
    HWND box = nullptr;
    for (int i = 0; i < 1000 && !box; ++i) {
      box = FindWindowA(nullptr, "Question");
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!box) return;
    HWND no = GetDlgItem(box, IDNO);
    for (int i = 0; i < 500 && Id(box) == "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tqv::display::Sync(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    POINT p = CenterInRoot(no);
    pid_t pid = tqv::testing::Spawn(ClickAt(box, p));
    clicked = true;
    tqv::testing::Reap(pid, true);
  });
  int answer = MessageBoxA(nullptr, "Keep the station?", "Question", MB_YESNO);
  person.join();
  unsetenv("TQV_DIALOG_IDLE_MS");
  unsetenv("TQV_MSGBOX_ANSWER");
  EXPECT_TRUE(clicked.load());
  EXPECT_EQ(answer, IDNO);
}

struct Sizes {
  std::vector<std::pair<int, int>> sizes;
  int paints = 0;
};
Sizes g_sizes;

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: g_sizes.sizes.emplace_back(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: {
      ++g_sizes.paints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c;
      GetClientRect(hwnd, &c);
      HBRUSH b = CreateSolidBrush(RGB(40, 90, 160));
      RECT inner{10, 10, c.right - 10, c.bottom - 10};
      FillRect(dc, &inner, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

TEST_F(DisplayTest, ResizingThroughTheServerGivesWmSizeAndARepaint) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = "TqvDisplayFrame";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  g_sizes = Sizes{};
  HWND w = Keep(CreateWindowExA(0, "TqvDisplayFrame", "Resizable", WS_OVERLAPPEDWINDOW, 30, 40, 300, 200, nullptr,
                                nullptr, nullptr, nullptr));
  ASSERT_TRUE(w);
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(OnScreen(w));
  int paintsBefore = g_sizes.paints;
  RECT win, client;
  GetWindowRect(w, &win);
  GetClientRect(w, &client);
  int frameW = (win.right - win.left) - client.right, frameH = (win.bottom - win.top) - client.bottom;
  ASSERT_EQ(RunTool({"xdotool", "windowsize", Id(w), "500", "400"}), 0);
  ASSERT_TRUE(Pump([&] { return !g_sizes.sizes.empty() && g_sizes.sizes.back().first == 500 - frameW; }))
      << (g_sizes.sizes.empty() ? 0 : g_sizes.sizes.back().first);
  EXPECT_EQ(g_sizes.sizes.back(), std::make_pair(500 - frameW, 400 - frameH));
  ASSERT_TRUE(OnScreen(w));
  EXPECT_GT(g_sizes.paints, paintsBefore);
  EXPECT_EQ(CompareWithSnapshot(w), "");
}

LRESULT ListHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == LVN_GETDISPINFOA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      static thread_local std::string text;
      text = "Row " + std::to_string(info->item.iItem);
      if (info->item.mask & LVIF_TEXT) info->item.pszText = const_cast<char*>(text.c_str());
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(DisplayTest, TheWheelScrollsAListViewOfTenThousandRows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ListHostProc;
  wc.lpszClassName = "TqvDisplayListHost";
  RegisterClassA(&wc);
  HWND w = Keep(CreateWindowExA(0, "TqvDisplayListHost", "Rows", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                                nullptr, nullptr, nullptr));
  RECT c;
  GetClientRect(w, &c);
  HWND list = CreateWindowExA(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0,
                              c.right, c.bottom, w, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 200;
  col.pszText = const_cast<char*>("Row");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageA(list, LVM_SETITEMCOUNT, 10000, 0);
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(OnScreen(w));
  POINT p = CenterInRoot(list);
  std::vector<std::string> down = ClickAt(w, p, 5);
  down.insert(down.end() - 1, {"--repeat", "4"});
  ASSERT_EQ(RunTool(down), 0);
  ASSERT_TRUE(Pump([&] { return SendMessageA(list, LVM_GETTOPINDEX, 0, 0) == 12; }))
      << SendMessageA(list, LVM_GETTOPINDEX, 0, 0);
  ASSERT_EQ(RunTool(ClickAt(w, p, 4)), 0);
  ASSERT_TRUE(Pump([&] { return SendMessageA(list, LVM_GETTOPINDEX, 0, 0) == 9; }));
  ASSERT_TRUE(OnScreen(w));
  EXPECT_EQ(CompareWithSnapshot(w), "");
}

TEST_F(DisplayTest, TheDesktopClipboardAndTheSessionClipboardHoldTheSameText) {
  HWND dlg = Keep(OpenDialog());
  ASSERT_TRUE(OnScreen(dlg));
  // From the session to the desktop (Windows-1252 there, UTF-8 here).
  ASSERT_TRUE(tqv::ui::SetClipboardText(dlg, "Station 7 \xB5s"));
  tqv::display::Sync(5000);
  EXPECT_EQ(tqv::testing::ReadClipboard(g_server.display), "Station 7 \xC2\xB5s");
  // From another client of the desktop to the session.
  tqv::testing::ClipboardOwner other;
  ASSERT_TRUE(other.Start(g_server.display, "Au\xC3\x9F" "en 7"));
  std::string got;
  bool read = tqv::ui::GetClipboardText(dlg, &got);
  other.Stop();
  ASSERT_TRUE(read);
  EXPECT_EQ(got, "Au\xDF" "en 7");
}

// --- Mend: processes that die, servers that go away.

// A child process: a window titled TQV_DISPLAY_CHILD on the display, a
// message loop; WM_DESTROY is written to its output.
LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    std::printf("WM_DESTROY\n");
    std::fflush(stdout);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(DisplayChild, Window) {
  const char* title = std::getenv("TQV_DISPLAY_CHILD");
  if (!title) GTEST_SKIP() << "run by the tests below only";
  tqv::testing::FreshMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  WNDCLASSA wc{};
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "TqvDisplayChild";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "TqvDisplayChild", title, WS_OVERLAPPEDWINDOW, 50, 50, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  std::printf("loop ended\n");
  std::fflush(stdout);
  std::_Exit(7);
}

bool HasWindowNamed(const std::string& display, const std::string& name) {
  return tqv::testing::HasTopLevelNamed(display, name);
}

pid_t StartChild(const std::string& display, const std::string& title, const std::string& output) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return tqv::testing::Spawn({"env", "DISPLAY=" + display, "TQV_DISPLAY=x11", "TQV_DISPLAY_CHILD=" + title, "sh", "-c",
                              "exec \"$0\" --gtest_filter=DisplayChild.Window >\"$1\" 2>&1", self, output});
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(DisplayTest, AProgramThatDiesLeavesNoWindowBehind) {
  std::string out = (machine_.root() / "child.txt").string();
  pid_t child = StartChild(g_server.display, "Killed station", out);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitFor([&] { return HasWindowNamed(g_server.display, "Killed station"); }, 20000));
  kill(child, SIGKILL);
  tqv::testing::Reap(child, true);
  EXPECT_TRUE(WaitFor([&] { return !HasWindowNamed(g_server.display, "Killed station"); }, 10000));
}

TEST_F(DisplayTest, AServerThatGoesAwayEndsTheWindowsAndTheProgram) {
  tqv::testing::XServer second;
  std::string why;
  ASSERT_TRUE(tqv::testing::StartXvfb(&second, &why)) << why;
  std::string out = (machine_.root() / "child.txt").string();
  pid_t child = StartChild(second.display, "Orphan station", out);
  ASSERT_GT(child, 0);
  bool shown = WaitFor([&] { return HasWindowNamed(second.display, "Orphan station"); }, 20000);
  kill(second.pid, SIGKILL);
  tqv::testing::Reap(second.pid, true);
  second.pid = -1;
  ASSERT_TRUE(shown);
  int code = -1;
  bool ended = WaitFor([&] { return (code = tqv::testing::Reap(child, false)) != -1; }, 20000);
  if (!ended) {
    kill(child, SIGKILL);
    tqv::testing::Reap(child, true);
  }
  ASSERT_TRUE(ended) << "the program hangs";
  std::ifstream f(out);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(code, 7) << text.str();
  EXPECT_NE(text.str().find("WM_DESTROY"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("display lost"), std::string::npos) << text.str();
}

}  // namespace
