// The toolkit on a real X11 display (an Xvfb of the test's own), driven as
// a person drives it: xdotool clicks, types and resizes; the screen's
// pixels are read back from the server.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"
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

// Points of windows in the coordinates of their top-level window (as
// xdotool's --window takes them): Person::InRoot, and a window's centre.
using tqv::testing::Person;

POINT CenterInRoot(HWND control) {
  RECT c;
  GetClientRect(control, &c);
  return Person::InRoot(control, POINT{c.right / 2, c.bottom / 2});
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

bool WaitFor(const std::function<bool()>& done, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TextOf(HWND h) {
  char t[256] = {};
  GetWindowTextA(h, t, sizeof(t));
  return t;
}

// A window's pixels can be read from the server: it is mapped and shown.
bool Viewable(HWND h) {
  std::string id = Id(h);
  if (id == "0") return false;
  int w = 0, hgt = 0;
  return !tqv::testing::GrabWindow(g_server.display, std::stoul(id), &w, &hgt).empty();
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

// A modeless dialog at 20,20 (dialog units), served by Pump.
HWND ShowDialog(const char* caption, int cx, int cy, std::vector<DialogItem> items, DLGPROC proc) {
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  t.x = 20;
  t.y = 20;
  t.cx = cx;
  t.cy = cy;
  t.items = std::move(items);
  g_dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, proc, 0);
  return g_dialog;
}

HWND OpenDialog() {
  g_seen = Seen{};
  return ShowDialog("Station setup", 200, 140,
                    {
                        MakeDialogItem("Edit", "", kEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 120, 12),
                        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 10, 50, 14),
                        MakeDialogItem("Button", "Apply", kApply, BS_PUSHBUTTON | WS_TABSTOP, 140, 28, 50, 14),
                        MakeDialogItem("SysListView32", "", kList, LVS_REPORT | WS_BORDER, 10, 50, 180, 80),
                    },
                    DialogProc);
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

// The arrow buttons of a list's scroll bar (its frame's) and of a scroll
// bar control each show a black triangle pointing the way they scroll.
TEST_F(DisplayTest, ScrollBarsDrawTheirArrows) {
  enum : int { kRows = 201, kBar = 202 };
  HWND dlg = Keep(ShowDialog("Scrolling", 160, 120,
                             {
                                 MakeDialogItem("ListBox", "", kRows, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 10, 10, 80, 60),
                                 MakeDialogItem("ScrollBar", "", kBar, SBS_HORZ, 10, 80, 120, 8),
                             },
                             DialogProc));
  ASSERT_TRUE(dlg);
  HWND rows = GetDlgItem(dlg, kRows), bar = GetDlgItem(dlg, kBar);
  for (int i = 0; i < 30; ++i) SendMessageA(rows, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Station"));
  ASSERT_TRUE(OnScreen(dlg));
  int w = 0, h = 0;
  const std::vector<std::uint32_t> px = Grab(dlg, &w, &h);
  ASSERT_FALSE(px.empty());
  auto dark = [&](int x, int y) {
    const std::uint32_t p = px[static_cast<size_t>(y) * w + x];
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 64;
  };
  // The dark pixels inside a 16-pixel button at (x, y) of the dialog, its
  // edges aside, counted by row (vertical: by column) from the side it
  // points to.
  struct Button {
    const char* name;
    POINT at;
    int dx, dy;  // where it points
  };
  RECT list, control;
  GetClientRect(rows, &list);
  GetClientRect(bar, &control);
  const POINT listRight = Person::InRoot(rows, POINT{list.right, 0});
  const POINT barLeft = Person::InRoot(bar, POINT{0, 0});
  const Button buttons[] = {
      {"list up", POINT{listRight.x, listRight.y}, 0, -1},
      {"list down", POINT{listRight.x, listRight.y + list.bottom - 16}, 0, 1},
      {"bar left", barLeft, -1, 0},
      {"bar right", POINT{barLeft.x + control.right - 16, barLeft.y}, 1, 0},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.name);
    std::vector<int> across(12, 0);  // dark pixels per line across the way it points
    int all = 0;
    for (int i = 2; i < 14; ++i) {
      for (int j = 2; j < 14; ++j) {
        if (!dark(b.at.x + j, b.at.y + i)) continue;
        ++all;
        const int along = b.dy != 0 ? i : j;  // the line's place along the pointing axis
        ++across[static_cast<size_t>((b.dx + b.dy) < 0 ? along - 2 : 13 - along)];
      }
    }
    EXPECT_GE(all, 8) << "no arrow";
    // From the tip back to the base the lines get longer.
    int first = 0;
    while (first < 12 && across[static_cast<size_t>(first)] == 0) ++first;
    int last = 11;
    while (last > first && across[static_cast<size_t>(last)] == 0) --last;
    ASSERT_LT(first, 12);
    EXPECT_LT(across[static_cast<size_t>(first)], across[static_cast<size_t>(last)]) << "not a triangle pointing its way";
  }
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
    // The box is found as soon as it is made, its buttons a moment later.
    HWND no = nullptr;
    if (!WaitFor([&] { return (no = GetDlgItem(box, IDNO)) != nullptr && Viewable(box); }, 20000)) return;
    // On a loaded machine a click can come before the box is ready for it:
    // the person clicks again while it is still there.
    POINT p = CenterInRoot(no);
    for (int i = 0; i < 10 && IsWindow(box); ++i) {
      pid_t pid = tqv::testing::Spawn(ClickAt(box, p));
      clicked = true;
      tqv::testing::Reap(pid, true);
      WaitFor([&] { return !IsWindow(box); }, 3000);
    }
    // Nobody could answer it: the test fails rather than waits for ever.
    if (IsWindow(box)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
  int answer = MessageBoxA(nullptr, "Keep the station?", "Question", MB_YESNO);
  person.join();
  unsetenv("TQV_DIALOG_IDLE_MS");
  unsetenv("TQV_MSGBOX_ANSWER");
  EXPECT_TRUE(clicked.load());
  EXPECT_EQ(answer, IDNO);
}

// A message box over the window it came from: that window cannot be used
// while the box is up, and when a window manager raises and focuses it (as
// it does for a click on it) the box comes back in front of it, with the
// keyboard, instead of falling behind.
TEST_F(DisplayTest, AModalBoxStaysInFrontOfItsOwnerWhenThePersonClicksTheOwner) {
  HWND main = Keep(OpenDialog());
  ASSERT_TRUE(main);
  ASSERT_TRUE(OnScreen(main));
  SetForegroundWindow(main);
  const std::string mainId = Id(main);
  const POINT applyAt = CenterInRoot(GetDlgItem(main, kApply));
  std::vector<std::string> stack;
  std::string focus;
  bool boxUp = false;
  std::thread person([&] {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindWindowA(nullptr, "Question")) && GetDlgItem(box, IDNO) && Viewable(box); },
                 20000))
      return;
    boxUp = true;
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"xdotool", "windowraise", mainId}, {"xdotool", "windowfocus", mainId},
          ClickAt(main, applyAt)})
      tqv::testing::Reap(tqv::testing::Spawn(step), true);
    auto inFront = [&] {
      stack = tqv::testing::ShownTopLevelsBottomToTop(g_server.display);
      focus = tqv::testing::FocusedTopLevel(g_server.display);
      return !stack.empty() && stack.back() == "Question" && focus == "Question";
    };
    WaitFor(inFront, 5000);
    const POINT no = CenterInRoot(GetDlgItem(box, IDNO));
    for (int i = 0; i < 10 && IsWindow(box); ++i) {
      tqv::testing::Reap(tqv::testing::Spawn(ClickAt(box, no)), true);
      WaitFor([&] { return !IsWindow(box); }, 3000);
    }
    if (IsWindow(box)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
  const int answer = MessageBoxA(nullptr, "Keep the station?", "Question", MB_YESNO);
  person.join();
  ASSERT_TRUE(boxUp);
  EXPECT_EQ(answer, IDNO);
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack.back(), "Question") << "the box is in front of the window it came from";
  EXPECT_EQ(focus, "Question") << "and has the keyboard";
  Pump([] { return false; }, 200);
  EXPECT_EQ(std::count(g_seen.clicked.begin(), g_seen.clicked.end(), kApply), 0)
      << "the window behind the box took a click";
}

// A box given no owner is owned by the window the person works in; one
// that is task modal (MB_TASKMODAL) has none, on the server neither (no
// WM_TRANSIENT_FOR), and every window of the thread waits for it: disabled
// while it is up, enabled after it.
TEST_F(DisplayTest, ATaskModalBoxGivenNoOwnerHasNoneAndTheThreadsWindowsWaitForIt) {
  HWND main = Keep(OpenDialog());
  ASSERT_TRUE(main);
  ASSERT_TRUE(OnScreen(main));
  SetForegroundWindow(main);
  struct Case {
    UINT modality;
    bool owned;
  };
  for (const Case& c : {Case{0, true}, Case{MB_TASKMODAL, false}}) {
    SCOPED_TRACE(c.modality);
    HWND owner = reinterpret_cast<HWND>(1);
    unsigned long transientFor = 1;
    bool mainEnabled = true, boxUp = false;
    std::thread person([&] {
      HWND box = nullptr;
      if (!WaitFor([&] { return (box = FindWindowA(nullptr, "Warning")) && GetDlgItem(box, IDOK) && Viewable(box); },
                   20000))
        return;
      boxUp = true;
      owner = GetWindow(box, GW_OWNER);
      mainEnabled = IsWindowEnabled(main) != FALSE;
      WaitFor([&] {
        transientFor = tqv::testing::TransientFor(g_server.display, std::stoul(Id(box)));
        return transientFor != 0 || !c.owned;
      }, 5000);
      const POINT ok = CenterInRoot(GetDlgItem(box, IDOK));
      for (int i = 0; i < 10 && IsWindow(box); ++i) {
        tqv::testing::Reap(tqv::testing::Spawn(ClickAt(box, ok)), true);
        WaitFor([&] { return !IsWindow(box); }, 3000);
      }
      if (IsWindow(box)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    MessageBoxA(nullptr, "The maximum value has been used.", "Warning", MB_OK | MB_ICONWARNING | c.modality);
    person.join();
    ASSERT_TRUE(boxUp);
    EXPECT_EQ(owner, c.owned ? main : nullptr);
    EXPECT_EQ(transientFor != 0, c.owned) << transientFor;
    EXPECT_FALSE(mainEnabled) << "the window could be used while the box was up";
    EXPECT_TRUE(IsWindowEnabled(main));
  }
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

// A shown frame of FrameProc's at (30, 40), 300 x 200, its sizes counted
// from now on.
HWND SizedFrame(const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = "TqvDisplayFrame";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  g_sizes = Sizes{};
  HWND w = CreateWindowExA(0, "TqvDisplayFrame", title, WS_OVERLAPPEDWINDOW, 30, 40, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  if (w) ShowWindow(w, SW_SHOW);
  return w;
}

TEST_F(DisplayTest, ResizingThroughTheServerGivesWmSizeAndARepaint) {
  HWND w = Keep(SizedFrame("Resizable"));
  ASSERT_TRUE(w && OnScreen(w));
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

// Without a window manager the toolkit moves and sizes the window itself: a
// click on the caption (pressed and released where it was) moves nothing, a
// drag of the caption moves the window as far as the pointer went, a drag of
// a corner sizes it by as much; no window manager is asked for a move.
TEST_F(DisplayTest, WithoutAWindowManagerACaptionDragMovesTheWindowAndAFrameDragSizesIt) {
  tqv::testing::MoveResizeWatch wm;
  ASSERT_TRUE(wm.Start(g_server.display));
  HWND w = Keep(SizedFrame("Dragged"));
  ASSERT_TRUE(w && OnScreen(w));
  const std::string id = Id(w);
  auto onServer = [&] {
    tqv::testing::Geometry g;
    tqv::testing::WindowGeometry(g_server.display, std::stoul(id), &g);
    return g;
  };
  auto rect = [&] {
    RECT r;
    GetWindowRect(w, &r);
    return r;
  };
  const tqv::testing::Geometry start = onServer();
  ASSERT_EQ(start, (tqv::testing::Geometry{30, 40, 300, 200}));
  const int captionY = 3 + GetSystemMetrics(SM_CYCAPTION) / 2;
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", id, "100", std::to_string(captionY), "mousedown", "1",
                     "mouseup", "1"}),
            0);
  // A drag of the caption (the click before it moved nothing: the window
  // ends where the drag alone puts it), pressed away from the click so the
  // two are no double click.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", id, "160", std::to_string(captionY), "mousedown", "1",
                     "mousemove_relative", "--", "30", "20", "mouseup", "1"}),
            0);
  const tqv::testing::Geometry moved{60, 60, 300, 200};
  EXPECT_TRUE(Pump([&] { return onServer() == moved; }, 10000))
      << onServer().x << "," << onServer().y << " " << onServer().width << "x" << onServer().height;
  EXPECT_EQ(rect().left, 60);
  EXPECT_EQ(rect().top, 60);

  // A drag of the bottom right corner.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", id, "298", "198", "mousedown", "1", "mousemove_relative",
                     "--", "40", "30", "mouseup", "1"}),
            0);
  const tqv::testing::Geometry sized{60, 60, 340, 230};
  EXPECT_TRUE(Pump([&] { return onServer() == sized; }, 10000))
      << onServer().x << "," << onServer().y << " " << onServer().width << "x" << onServer().height;
  EXPECT_EQ(rect().right - rect().left, 340);
  EXPECT_EQ(rect().bottom - rect().top, 230);
  ASSERT_FALSE(g_sizes.sizes.empty());
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(g_sizes.sizes.back(), std::make_pair(static_cast<int>(client.right), static_cast<int>(client.bottom)));
  EXPECT_TRUE(wm.Asked().empty()) << "no window manager is asked";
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


// --- Menus, drop-down lists and tool tips: windows of their own on the display.

// The first window of the class once it is on the screen, waiting up to 20 s
// without serving messages (for a person's thread while the test's thread
// is held in a menu's loop).
HWND WaitShown(const char* cls) {
  HWND h = nullptr;
  WaitFor([&] { return (h = FindWindowA(cls, nullptr)) != nullptr && Viewable(h); }, 20000);
  return h && Viewable(h) ? h : nullptr;
}

int ToolNow(const std::vector<std::string>& argv) {
  pid_t pid = tqv::testing::Spawn(argv);
  return pid < 0 ? -2 : tqv::testing::Reap(pid, true);
}

// Keys for the window that has the keyboard.
std::vector<std::string> Keys(HWND focus, const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", Id(focus), "key", "--delay", "40"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return argv;
}

// Ends a person's thread: whatever went wrong, no menu is left open for the
// test's thread to wait in. The keys the person typed may still be on their
// way to a menu they close: it is given time to go first, since an Escape
// pressed meanwhile would reach the program after them and close the next
// menu the test opens.
void LeaveNoMenuOpen(HWND focus) {
  auto open = [] { return FindWindowA("TqvMenuWindow", nullptr) != nullptr; };
  for (int i = 0; i < 3 && WaitFor(open, 1000); ++i) {
    if (WaitFor([&] { return !open(); }, 10000)) return;
    ToolNow(Keys(focus, {"Escape"}));
  }
}

// File: Open 201, separator, Print 202 (grayed), Save 203 (checked), More > Zoom 301.
enum : UINT { kOpen = 201, kPrint = 202, kSave = 203, kZoom = 301 };

struct MenuSeen {
  std::vector<HMENU> initPopups;
  std::vector<UINT> selected;
  std::vector<UINT> commands;
};
MenuSeen g_menuSeen;
std::atomic<int> g_menusOpened{0};  // WM_INITMENUPOPUP, read by a person's thread
// The toolkit's own picture of the open menu when Save is highlighted.
std::mutex g_menuPictureMu;
std::vector<std::uint32_t> g_menuPicture;


LRESULT MenuFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITMENUPOPUP:
      g_menuSeen.initPopups.push_back(reinterpret_cast<HMENU>(wParam));
      ++g_menusOpened;
      return 0;
    case WM_MENUSELECT:
      if (HIWORD(wParam) != 0xFFFF) g_menuSeen.selected.push_back(LOWORD(wParam));
      if (LOWORD(wParam) == kSave && HIWORD(wParam) != 0xFFFF) {
        tqv::gdi::Pixels own = tqv::ui::RenderWindow(FindWindowA("TqvMenuWindow", nullptr));
        std::lock_guard<std::mutex> lock(g_menuPictureMu);
        g_menuPicture.clear();
        for (std::uint32_t p : own.data) g_menuPicture.push_back(p & 0xFFFFFF);
      }
      return 0;
    case WM_COMMAND: g_menuSeen.commands.push_back(LOWORD(wParam)); return 0;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
      if (info->hdr.code == TTN_NEEDTEXTA) {
        static std::string text;
        text = "Command " + std::to_string(info->hdr.idFrom);
        info->lpszText = text.data();
      }
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HMENU FileMenu() {
  HMENU more = CreatePopupMenu();
  AppendMenuA(more, MF_STRING, kZoom, "&Zoom");
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kOpen, "&Open");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING | MF_GRAYED, kPrint, "&Print");
  AppendMenuA(file, MF_STRING | MF_CHECKED, kSave, "&Save\tCtrl+S");
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
  return file;
}
// Rows of FileMenu in its window: 20 pixels, the separator 8, a 1-pixel border.
POINT FileRow(int index) {
  int top = index <= 1 ? index * 20 : 28 + (index - 2) * 20;
  return POINT{40, 1 + top + 10};
}

HWND MenuFrame(HMENU bar) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MenuFrameProc;
  wc.lpszClassName = "TqvDisplayMenuFrame";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  g_menuSeen = MenuSeen{};
  g_menusOpened = 0;
  HWND w = CreateWindowExA(0, "TqvDisplayMenuFrame", "Station list", WS_OVERLAPPEDWINDOW, 40, 40, 360, 240, nullptr,
                           bar, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  return w;
}

TEST_F(DisplayTest, AClickOnTheMenuBarOpensItsMenuAndAClickPicksAnItem) {
  HMENU bar = CreateMenu();
  HMENU file = FileMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HWND w = Keep(MenuFrame(bar));
  ASSERT_TRUE(OnScreen(w));
  POINT onFile{14, 3 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2};
  {
    std::lock_guard<std::mutex> lock(g_menuPictureMu);
    g_menuPicture.clear();
  }
  std::atomic<bool> shown{false}, sameAsSnapshot{false};
  auto steps = [&] {
    if (ToolNow(ClickAt(w, onFile)) != 0) return;
    HWND menu = WaitShown("TqvMenuWindow");
    if (!menu) return;
    shown = true;
    // Hovering highlights Save; the screen shows the menu as the toolkit
    // draws it (check mark, grayed item, separator, submenu arrow, highlight).
    std::vector<std::string> hover = ClickAt(menu, FileRow(3));
    hover.resize(hover.size() - 2);
    ToolNow(hover);
    sameAsSnapshot = WaitFor(
        [&] {
          int gw = 0, gh = 0;
          std::vector<std::uint32_t> screen = tqv::testing::GrabWindow(g_server.display, std::stoul(Id(menu)), &gw, &gh);
          std::lock_guard<std::mutex> lock(g_menuPictureMu);
          return !screen.empty() && screen == g_menuPicture;
        },
        20000);
    ToolNow(ClickAt(menu, FileRow(2)));  // Print is grayed: nothing happens
    ToolNow(ClickAt(menu, FileRow(3)));  // Save
  };
  std::thread person([&] {
    steps();
    LeaveNoMenuOpen(w);
  });
  bool picked = Pump([] { return !g_menuSeen.commands.empty(); }, 40000);
  person.join();
  ASSERT_TRUE(shown.load()) << "the menu never showed";
  EXPECT_TRUE(sameAsSnapshot.load());
  ASSERT_TRUE(picked);
  EXPECT_EQ(g_menuSeen.commands, std::vector<UINT>{kSave});
  EXPECT_EQ(g_menuSeen.initPopups.front(), file);
  EXPECT_NE(std::find(g_menuSeen.selected.begin(), g_menuSeen.selected.end(), kSave), g_menuSeen.selected.end());
  EXPECT_EQ(FindWindowA("TqvMenuWindow", nullptr), nullptr);
}

TEST_F(DisplayTest, ThePointerOpensSubmenusAndTheOtherMenusOfTheBar) {
  HMENU bar = CreateMenu();
  HMENU file = FileMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, 401, "&Refresh");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  HWND w = Keep(MenuFrame(bar));
  ASSERT_TRUE(OnScreen(w));
  int barY = 3 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2;
  auto move = [&](HWND in, POINT p) {
    return std::vector<std::string>{"xdotool", "mousemove", "--window", Id(in), std::to_string(p.x),
                                    std::to_string(p.y)};
  };
  // A menu window other than `other` (null: any), once on the screen.
  auto nextMenu = [](HWND other) {
    auto find = [&] {
      for (HWND h = FindWindowExA(nullptr, nullptr, "TqvMenuWindow", nullptr); h;
           h = FindWindowExA(nullptr, h, "TqvMenuWindow", nullptr)) {
        if (h != other) return h;
      }
      return static_cast<HWND>(nullptr);
    };
    HWND h = nullptr;
    WaitFor([&] { return (h = find()) != nullptr && Viewable(h); }, 20000);
    return h && Viewable(h) ? h : nullptr;
  };
  std::atomic<int> step{0};
  auto steps = [&] {
    if (ToolNow(ClickAt(w, POINT{14, barY})) != 0) return;
    HWND menu = nextMenu(nullptr);
    if (!menu) return;
    step = 1;
    // Resting on More opens its submenu to the right; Zoom is level with More.
    ToolNow(move(menu, FileRow(4)));
    if (!nextMenu(menu)) return;
    step = 2;
    RECT r;
    GetWindowRect(menu, &r);
    ToolNow(ClickAt(menu, POINT{r.right - r.left + 38, FileRow(4).y}));
    if (!WaitFor([] { return FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 20000)) return;
    step = 3;
    // Again: File opens; moving along the bar opens View instead; Refresh is picked.
    if (ToolNow(ClickAt(w, POINT{14, barY})) != 0 || !nextMenu(nullptr)) return;
    ToolNow(move(w, POINT{60, barY}));
    if (!WaitFor([&] { return g_menusOpened >= 4; }, 20000)) return;
    HWND second = nextMenu(nullptr);
    if (!second) return;
    step = 4;
    ToolNow(ClickAt(second, POINT{30, 11}));
  };
  std::thread person([&] {
    steps();
    LeaveNoMenuOpen(w);
  });
  bool picked = Pump([] { return g_menuSeen.commands.size() == 2; }, 60000);
  person.join();
  ASSERT_EQ(step.load(), 4);
  ASSERT_TRUE(picked);
  EXPECT_EQ(g_menuSeen.commands, (std::vector<UINT>{kZoom, 401}));
  EXPECT_EQ(g_menuSeen.initPopups.back(), view);
}

// A frame whose bar has File (FileMenu) and View (Refresh 401).
HWND FileAndViewFrame(HMENU* view) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(FileMenu()), "&File");
  *view = CreatePopupMenu();
  AppendMenuA(*view, MF_STRING, 401, "&Refresh");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(*view), "&View");
  return MenuFrame(bar);
}

TEST_F(DisplayTest, AltAndALetterOpenTheBarsMenuAndTheArrowsMoveOn) {
  HMENU view = nullptr;
  HWND w = Keep(FileAndViewFrame(&view));
  ASSERT_TRUE(OnScreen(w));
  std::atomic<bool> shown{false};
  std::thread person([&] {
    if (ToolNow(Keys(w, {"alt+f"})) == 0 && WaitShown("TqvMenuWindow")) {
      shown = true;
      ToolNow(Keys(w, {"Right", "Down", "Return"}));  // to View, Refresh, pick
    }
    LeaveNoMenuOpen(w);
  });
  bool picked = Pump([] { return !g_menuSeen.commands.empty(); }, 40000);
  person.join();
  ASSERT_TRUE(shown.load());
  ASSERT_TRUE(picked);
  EXPECT_EQ(g_menuSeen.commands, std::vector<UINT>{401});
  EXPECT_NE(std::find(g_menuSeen.initPopups.begin(), g_menuSeen.initPopups.end(), view), g_menuSeen.initPopups.end());
}

// The system menu: Alt+Space, or a press on the window's icon at the
// caption's left end, opens the toolkit's menu with the entries the program
// added; the picked entry comes back as WM_SYSCOMMAND.
std::vector<WPARAM> g_sysCommands;
INT_PTR SystemMenuDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == 16) {
    g_sysCommands.push_back(wParam);
    return TRUE;
  }
  return DialogProc(hwnd, msg, wParam, lParam);
}

TEST_F(DisplayTest, AltSpaceAndTheCaptionIconOpenTheSystemMenuWithTheProgramsEntries) {
  g_sysCommands.clear();
  g_seen = Seen{};
  HWND dlg = Keep(ShowDialog("Station tools", 160, 60,
                             {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 30, 50, 14)},
                             SystemMenuDialogProc));
  HMENU system = GetSystemMenu(dlg, FALSE);
  ASSERT_TRUE(system);
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, 16, "&About Station tools...");
  ASSERT_TRUE(OnScreen(dlg));
  // Alt+Space opens it with its first entry highlighted; Up wraps to the
  // program's entry, Enter picks it. The menu's loop runs in this thread,
  // so the person types from a thread of their own.
  std::atomic<bool> shown{false};
  std::thread person([&] {
    ToolNow(Keys(dlg, {"alt+space"}));
    if (WaitShown("TqvMenuWindow")) {
      shown = true;
      ToolNow(Keys(dlg, {"Up", "Return"}));
    }
    LeaveNoMenuOpen(dlg);
  });
  bool picked = Pump([] { return g_sysCommands.size() == 1; }, 20000);
  person.join();
  ASSERT_TRUE(shown.load()) << "Alt+Space opened no menu";
  ASSERT_TRUE(picked);
  EXPECT_EQ(g_sysCommands[0] & 0xFFF0, 16u);
  // A click on the icon opens it too; Esc closes it without a command.
  shown = false;
  std::thread clicker([&] {
    ToolNow(ClickAt(dlg, POINT{10, 3 + GetSystemMetrics(SM_CYCAPTION) / 2}));
    if (WaitShown("TqvMenuWindow")) {
      shown = true;
      ToolNow(Keys(dlg, {"Escape"}));
    }
    LeaveNoMenuOpen(dlg);
  });
  Pump([&] { return shown.load() && FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 20000);
  clicker.join();
  EXPECT_TRUE(shown.load()) << "the icon opened no menu";
  EXPECT_EQ(g_sysCommands.size(), 1u);
  EXPECT_EQ(g_seen.closes, 0);
  EXPECT_TRUE(IsWindow(dlg));
}

// A window's icon on the server: its class's icon, then the big icon it
// sets, as _NET_WM_ICON (width, height, pixels of each picture); a pop-up
// without caption (a menu, a dropped list) has none.
TEST_F(DisplayTest, TheWindowsIconIsItsX11Icon) {
  constexpr int kClassIcon = 7301, kOwnIcon = 7302;
  tqv::ui::RegisterIcon(kClassIcon, tqv::ui::LetterIcon("C", RGB(0, 0, 160)));
  tqv::ui::RegisterIcon(kOwnIcon, tqv::ui::LetterIcon("W", RGB(0, 128, 0)));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TqvDisplayIconFrame";
  wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(kClassIcon));
  RegisterClassA(&wc);
  HWND w = Keep(CreateWindowExA(0, "TqvDisplayIconFrame", "Icon frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                200, nullptr, nullptr, nullptr, nullptr));
  HWND popup = Keep(CreateWindowExA(0, "TqvDisplayIconFrame", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 400, 40, 80, 60,
                                    nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(OnScreen(w));
  ASSERT_TRUE(OnScreen(popup));
  auto icon = [&](HWND h) { return tqv::testing::CardinalProperty(g_server.display, std::stoul(Id(h)), "_NET_WM_ICON"); };
  const std::vector<std::uint32_t> classIcon = tqv::ui::IconProperty(tqv::ui::LetterIcon("C", RGB(0, 0, 160)));
  ASSERT_EQ(classIcon.size(), 2u + 32 * 32 + 2u + 16 * 16);
  EXPECT_EQ(icon(w), classIcon);
  EXPECT_TRUE(icon(popup).empty());

  SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(kOwnIcon))));
  const std::vector<std::uint32_t> own = tqv::ui::IconProperty(tqv::ui::LetterIcon("W", RGB(0, 128, 0)));
  EXPECT_TRUE(Pump([&] { return tqv::display::Sync(1000) && icon(w) == own; }, 5000)) << "the big icon it set";
}

TEST_F(DisplayTest, AContextMenuIsPickedWithKeys) {
  HWND w = Keep(MenuFrame(nullptr));
  ASSERT_TRUE(OnScreen(w));
  struct Case {
    std::vector<std::string> keys;
    UINT want;
  };
  const Case cases[] = {
      {{"Down", "Return"}, kOpen},
      {{"Down", "Down", "Down", "Return"}, kSave},  // over the separator and the grayed Print
      {{"Down", "Down", "Return", "Escape"}, 0},    // Print is grayed: Enter does nothing
      {{"m", "z"}, kZoom},                          // mnemonics, into the submenu
      {{"Escape"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front() + "... " + std::to_string(c.keys.size()) + " keys");
    HMENU menu = FileMenu();
    RECT r;
    GetWindowRect(w, &r);
    std::atomic<bool> shown{false};
    std::thread person([&] {
      if (WaitShown("TqvMenuWindow")) {
        shown = true;
        ToolNow(Keys(w, c.keys));
      }
      LeaveNoMenuOpen(w);
    });
    UINT got = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, r.left + 60, r.top + 80, 0, w, nullptr));
    person.join();
    DestroyMenu(menu);
    ASSERT_TRUE(shown.load());
    EXPECT_EQ(got, c.want);
  }
  // A press outside every window of the program closes the menu.
  HMENU menu = FileMenu();
  std::atomic<bool> shown{false};
  std::thread person([&] {
    if (WaitShown("TqvMenuWindow")) {
      shown = true;
      ToolNow({"xdotool", "mousemove", "1200", "1000", "click", "1"});
    }
    LeaveNoMenuOpen(w);
  });
  UINT got = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, w, nullptr));
  person.join();
  DestroyMenu(menu);
  ASSERT_TRUE(shown.load());
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(g_menuSeen.commands.empty());  // TPM_RETURNCMD: returned, not sent
  Pump([] { return FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 5000);
  EXPECT_EQ(FindWindowA("TqvMenuWindow", nullptr), nullptr);
}

enum : int { kCombo = 111 };
std::vector<int> g_comboCodes;
INT_PTR ComboDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    for (const char* t : {"Alpha", "Bravo", "Charlie"}) {
      SendDlgItemMessageA(hwnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == kCombo) {
    int code = HIWORD(wParam);
    if (code == CBN_DROPDOWN || code == CBN_SELCHANGE || code == CBN_CLOSEUP) g_comboCodes.push_back(code);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DisplayTest, AComboBoxDropsItsListAsAWindowAndAClickPicks) {
  g_comboCodes.clear();
  HWND dlg = Keep(ShowDialog(
      "Station type", 160, 60,
      {MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 10, 10, 100, 80),
       MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 40, 50, 14)},
      ComboDialogProc));
  HWND combo = GetDlgItem(dlg, kCombo);
  ASSERT_TRUE(OnScreen(dlg));
  {
    // The vertical scroll style is the dropped list's: the field and its
    // arrow fill the box, with no scroll-bar stub (its grey) beside them.
    RECT box;
    GetWindowRect(combo, &box);
    RECT client;
    GetClientRect(combo, &client);
    EXPECT_EQ(client.right, box.right - box.left);
    int w = 0, h = 0;
    std::vector<std::uint32_t> screen = Grab(dlg, &w, &h);
    POINT at = Person::InRoot(combo, POINT{0, 0});
    int stub = 0;
    for (int y = at.y; y < at.y + (box.bottom - box.top) && y < h; ++y)
      for (int x = at.x; x < at.x + (box.right - box.left) && x < w; ++x)
        stub += screen[static_cast<size_t>(y) * w + x] == 0xDFDFDFu;
    EXPECT_EQ(stub, 0) << "scroll-bar grey inside the combo box";
  }
  auto text = [&] { return TextOf(combo); };
  // A click drops the list; a click on an item picks it.
  ASSERT_EQ(RunTool(ClickAt(dlg, CenterInRoot(combo))), 0);
  HWND list = nullptr;
  ASSERT_TRUE(Pump([&] { return (list = FindWindowA("TqvDropList", nullptr)) && Viewable(list); }));
  EXPECT_EQ(g_comboCodes, std::vector<int>{CBN_DROPDOWN});
  ASSERT_EQ(RunTool(ClickAt(list, POINT{20, 1 + 2 * 16 + 8})), 0);
  ASSERT_TRUE(Pump([&] { return FindWindowA("TqvDropList", nullptr) == nullptr; }));
  EXPECT_EQ(g_comboCodes, (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_EQ(text(), "Charlie");
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  // F4 drops it, the arrows move, Enter picks (and stays out of the dialog's default button).
  g_comboCodes.clear();
  ASSERT_EQ(RunTool(Keys(dlg, {"F4"})), 0);
  ASSERT_TRUE(Pump([&] { return (list = FindWindowA("TqvDropList", nullptr)) && Viewable(list); }));
  ASSERT_EQ(RunTool(Keys(dlg, {"Up", "Return"})), 0);
  ASSERT_TRUE(Pump([&] { return text() == "Bravo" && FindWindowA("TqvDropList", nullptr) == nullptr; })) << text();
  EXPECT_EQ(g_comboCodes, (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_TRUE(IsWindow(dlg));
  // Alt+Down drops it, Esc closes it and keeps the selection.
  g_comboCodes.clear();
  ASSERT_EQ(RunTool(Keys(dlg, {"alt+Down"})), 0);
  ASSERT_TRUE(Pump([&] { return (list = FindWindowA("TqvDropList", nullptr)) && Viewable(list); }));
  ASSERT_EQ(RunTool(Keys(dlg, {"Down", "Escape"})), 0);
  ASSERT_TRUE(Pump([&] { return FindWindowA("TqvDropList", nullptr) == nullptr; }));
  EXPECT_EQ(text(), "Bravo");
  EXPECT_EQ(g_comboCodes, (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP}));
  EXPECT_TRUE(IsWindow(dlg));
}

// Near the bottom of the screen a dropped list opens above its field and a
// long menu moves up: their last item shows whole on the screen.
TEST_F(DisplayTest, TheLastItemOfADroppedListAndOfAMenuShowsNearTheScreensBottom) {
  HWND dlg = Keep(ShowDialog(
      "Station list", 160, 40,
      {MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 10, 10, 100, 80)},
      ComboDialogProc));
  HWND combo = GetDlgItem(dlg, kCombo);
  ASSERT_TRUE(OnScreen(dlg));
  int sw = 0, sh = 0;
  ASSERT_TRUE(tqv::display::ScreenSize(&sw, &sh));
  RECT d;
  GetWindowRect(dlg, &d);
  SetWindowPos(dlg, nullptr, 100, sh - (d.bottom - d.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(OnScreen(dlg));
  RECT field;
  GetWindowRect(combo, &field);
  ASSERT_GT(field.bottom + 3 * 16 + 2, sh) << "no room below the field";
  ASSERT_EQ(RunTool(Keys(dlg, {"F4"})), 0);
  HWND list = nullptr;
  ASSERT_TRUE(Pump([&] { return (list = FindWindowA("TqvDropList", nullptr)) && Viewable(list); }));
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_EQ(r.bottom, field.top) << "above the field";
  EXPECT_EQ(r.bottom - r.top, 3 * 16 + 2) << "every item";
  EXPECT_GE(r.top, 0);
  ASSERT_EQ(RunTool(Keys(dlg, {"Escape"})), 0);
  ASSERT_TRUE(Pump([&] { return FindWindowA("TqvDropList", nullptr) == nullptr; }));

  // A menu of 40 items opened at the screen's bottom edge.
  HWND w = Keep(MenuFrame(nullptr));
  ASSERT_TRUE(OnScreen(w));
  HMENU menu = CreatePopupMenu();
  for (int i = 1; i <= 40; ++i) AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(i), ("Station " + std::to_string(i)).c_str());
  std::atomic<bool> inside{false};
  std::thread person([&] {
    if (HWND m = WaitShown("TqvMenuWindow")) {
      RECT mr;
      GetWindowRect(m, &mr);
      inside = mr.top >= 0 && mr.bottom <= sh && mr.bottom - mr.top >= 40 * 20;
    }
    LeaveNoMenuOpen(w);
  });
  TrackPopupMenu(menu, TPM_RETURNCMD, 200, sh - 5, 0, w, nullptr);
  person.join();
  DestroyMenu(menu);
  EXPECT_TRUE(inside.load()) << "the menu's rows on the screen";
}

TEST_F(DisplayTest, AToolTipShowsAfterTheHoverDelayAndGoesOnLeaveAndClick) {
  HWND w = Keep(MenuFrame(nullptr));
  HWND tips = Keep(CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, w, nullptr, nullptr, nullptr));
  TOOLINFOA tool{};
  tool.hwnd = w;
  tool.uId = 1;
  tool.rect = RECT{20, 20, 160, 80};
  tool.lpszText = const_cast<char*>("Station voltage");
  SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  // A tool bar whose buttons' tips come from its parent (TTN_NEEDTEXTA).
  HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, 300, 28, w,
                             reinterpret_cast<HMENU>(9), nullptr, nullptr);
  HWND barTips = Keep(CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, w, nullptr, nullptr, nullptr));
  SendMessageA(bar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(barTips), 0);
  SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBBUTTON buttons[2]{};
  buttons[0].idCommand = 501;
  buttons[1].idCommand = 502;
  for (TBBUTTON& b : buttons) {
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
  }
  SendMessageA(bar, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));
  ASSERT_TRUE(OnScreen(w));
  POINT in = Person::InRoot(w, POINT{60, 50}), out = Person::InRoot(w, POINT{250, 150});
  auto move = [&](POINT p) {
    return std::vector<std::string>{"xdotool", "mousemove", "--window", Id(w), std::to_string(p.x),
                                    std::to_string(p.y)};
  };
  for (bool byClick : {false, true}) {
    SCOPED_TRACE(byClick ? "a click hides it" : "leaving the tool hides it");
    ASSERT_EQ(RunTool(move(out)), 0);
    ASSERT_EQ(RunTool(move(in)), 0);
    ASSERT_TRUE(Pump([&] { return IsWindowVisible(tips) && Viewable(tips); }));
    EXPECT_EQ(TextOf(tips), "Station voltage");
    ASSERT_TRUE(OnScreen(tips));
    EXPECT_EQ(CompareWithSnapshot(tips), "");
    RECT r;
    GetWindowRect(tips, &r);
    RECT frame;
    GetWindowRect(w, &frame);
    EXPECT_NEAR(r.left, frame.left + in.x, 4);  // near the pointer, below it
    EXPECT_GT(r.top, frame.top + in.y);
    ASSERT_EQ(RunTool(byClick ? ClickAt(w, in) : move(out)), 0);
    ASSERT_TRUE(Pump([&] { return !IsWindowVisible(tips) && !Viewable(tips); }));
  }
  // The second button of the tool bar.
  RECT second;
  SendMessageA(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  ASSERT_EQ(RunTool(move(Person::InRoot(bar, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2}))), 0);
  ASSERT_TRUE(Pump([&] { return IsWindowVisible(barTips) && Viewable(barTips); }));
  EXPECT_EQ(TextOf(barTips), "Command 502");
  EXPECT_FALSE(IsWindowVisible(tips));
  ASSERT_EQ(RunTool(move(out)), 0);
  ASSERT_TRUE(Pump([&] { return !IsWindowVisible(barTips) && !Viewable(barTips); }));
}

// --- The keyboard: focus marks, mnemonics, the menu bar from the keyboard.

// The screen's pixels of a control (its window rectangle).
std::vector<std::uint32_t> OnScreenPixels(HWND control) {
  HWND root = GetAncestorRoot(control);
  int w = 0, h = 0;
  std::vector<std::uint32_t> all = Grab(root, &w, &h);
  RECT r, d;
  GetWindowRect(control, &r);
  GetWindowRect(root, &d);
  std::vector<std::uint32_t> out;
  if (all.empty()) return out;
  for (int y = r.top - d.top; y < r.bottom - d.top && y < h; ++y) {
    for (int x = r.left - d.left; x < r.right - d.left && x < w; ++x) out.push_back(all[static_cast<size_t>(y) * w + x]);
  }
  return out;
}

TEST_F(DisplayTest, TabMovesAFocusMarkThePersonCanFollow) {
  HWND dlg = Keep(OpenDialog());
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, kEdit), ok = GetDlgItem(dlg, IDOK), apply = GetDlgItem(dlg, kApply);
  ASSERT_EQ(RunTool(ClickAt(dlg, CenterInRoot(edit))), 0);
  ASSERT_TRUE(Pump([&] { return GetFocus() == edit; }));
  ASSERT_TRUE(OnScreen(dlg));
  std::vector<std::uint32_t> okBefore = OnScreenPixels(ok), editFocused = OnScreenPixels(edit);
  ASSERT_EQ(RunTool(Keys(dlg, {"Tab"})), 0);
  ASSERT_TRUE(Pump([&] { return GetFocus() == ok; }));
  ASSERT_TRUE(OnScreen(dlg));
  EXPECT_NE(OnScreenPixels(ok), okBefore) << "the focused button shows its mark";
  EXPECT_NE(OnScreenPixels(edit), editFocused) << "the edit left shows no caret";
  EXPECT_EQ(CompareWithSnapshot(dlg), "");
  // The mark goes on with the focus.
  std::vector<std::uint32_t> applyBefore = OnScreenPixels(apply);
  ASSERT_EQ(RunTool(Keys(dlg, {"Tab"})), 0);
  ASSERT_TRUE(Pump([&] { return GetFocus() == apply; }));
  ASSERT_TRUE(OnScreen(dlg));
  EXPECT_NE(OnScreenPixels(apply), applyBefore);
  EXPECT_EQ(OnScreenPixels(ok), okBefore) << "the button left shows no mark";
}

// A pop-up menu over the frame w, shown while `look` gets its window on a
// person's thread; the person then closes it with Esc.
void LookAtAPopupMenu(HWND w, HMENU menu, const std::function<void(HWND)>& look) {
  std::thread person([&] {
    if (HWND m = WaitShown("TqvMenuWindow")) look(m);
    ToolNow(Keys(w, {"Escape"}));
    LeaveNoMenuOpen(w);
  });
  RECT r;
  GetWindowRect(w, &r);
  TrackPopupMenu(menu, TPM_RETURNCMD, r.left + 40, r.top + 60, 0, w, nullptr);
  person.join();
  DestroyMenu(menu);
}

TEST_F(DisplayTest, MnemonicLettersAreUnderlinedInButtonsLabelsAndMenus) {
  // The same texts with and without "&": the pictures differ in the one row
  // under the marked letter.
  HWND dlg = Keep(ShowDialog("Letters", 200, 80,
                             {
                                 MakeDialogItem("Static", "&Station", 201, SS_LEFT, 10, 10, 60, 10),
                                 MakeDialogItem("Static", "Station", 202, SS_LEFT, 80, 10, 60, 10),
                                 MakeDialogItem("Button", "&Apply", 203, BS_PUSHBUTTON, 10, 30, 50, 14),
                                 MakeDialogItem("Button", "Apply", 204, BS_PUSHBUTTON, 80, 30, 50, 14),
                             },
                             DialogProc));
  ASSERT_TRUE(OnScreen(dlg));
  auto rowsDiffering = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width) {
    std::vector<int> rows;
    if (a.size() != b.size()) return std::vector<int>{-1};
    for (size_t i = 0; i < a.size(); ++i) {
      int row = static_cast<int>(i) / width;
      if (a[i] != b[i] && (rows.empty() || rows.back() != row)) rows.push_back(row);
    }
    return rows;
  };
  for (auto [marked, plain] : {std::pair{201, 202}, std::pair{203, 204}}) {
    SCOPED_TRACE(TextOf(GetDlgItem(dlg, marked)));
    RECT r;
    GetWindowRect(GetDlgItem(dlg, marked), &r);
    EXPECT_EQ(rowsDiffering(OnScreenPixels(GetDlgItem(dlg, marked)), OnScreenPixels(GetDlgItem(dlg, plain)),
                            r.right - r.left)
                  .size(),
              1u);
  }
  // A menu: "&Open" and "Open".
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, kOpen, "&Open");
  AppendMenuA(menu, MF_STRING, kSave, "Open");
  std::atomic<int> rows{-2};
  std::string rowList;
  HWND w = Keep(MenuFrame(nullptr));
  ASSERT_TRUE(OnScreen(w));
  LookAtAPopupMenu(w, menu, [&](HWND m) {
    int mw = 0, mh = 0;
    std::vector<std::uint32_t> all;
    WaitFor([&] { return !(all = tqv::testing::GrabWindow(g_server.display, std::stoul(Id(m)), &mw, &mh)).empty(); },
            10000);
    if (mh >= 41) {
      int differ = 0;
      // A row of the underline: at least four pixels differ in it.
      for (int y = 1; y < 21; ++y) {
        int n = 0;
        for (int x = 0; x < mw; ++x) n += all[static_cast<size_t>(y) * mw + x] != all[static_cast<size_t>(y + 20) * mw + x];
        differ += n >= 4 ? 1 : 0;
        if (n) rowList += std::to_string(y) + ":" + std::to_string(n) + " ";
      }
      rows = differ;
    }
  });
  EXPECT_EQ(rows.load(), 1) << "rows of the menu's first item that differ from its second: " << rowList;
}

TEST_F(DisplayTest, F10AndAltAloneEnterTheMenuBarAndEnterPicksTheFirstItem) {
  HMENU view = nullptr;
  HWND w = Keep(FileAndViewFrame(&view));
  ASSERT_TRUE(OnScreen(w));
  struct Case {
    std::vector<std::string> open;
    std::vector<std::string> then;
    UINT want;
  };
  const Case cases[] = {
      {{"F10"}, {"Return"}, kOpen},          // the first menu, its first item highlighted
      {{"alt"}, {"Return"}, kOpen},          // Alt pressed and released alone
      {{"alt+f"}, {"Return"}, kOpen},        // Alt and a letter
      {{"alt+v"}, {"Return"}, 401u},
      {{"F10"}, {"Right", "Return"}, 401u},  // across the bar, again the first item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open.front() + " then " + c.then.back());
    g_menuSeen = MenuSeen{};
    std::atomic<bool> shown{false};
    std::thread person([&] {
      if (ToolNow(Keys(w, c.open)) == 0 && WaitShown("TqvMenuWindow")) {
        shown = true;
        ToolNow(Keys(w, c.then));
      }
      LeaveNoMenuOpen(w);
    });
    bool picked = Pump([] { return !g_menuSeen.commands.empty(); }, 40000);
    person.join();
    ASSERT_TRUE(shown.load());
    ASSERT_TRUE(picked);
    EXPECT_EQ(g_menuSeen.commands, std::vector<UINT>{c.want});
    Pump([] { return FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 5000);
  }
}

// --- Menus and dropped lists show every row whole; TABs expand to their
// stops; texts are clipped, never condensed.

// A colour as the server's pixels have it (0xRRGGBB).
std::uint32_t ScreenColor(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Rows [top, top + count) of a window's grabbed pixels.
std::vector<std::uint32_t> PixelRows(const std::vector<std::uint32_t>& all, int width, int top, int count) {
  return std::vector<std::uint32_t>(all.begin() + static_cast<long>(top) * width,
                                    all.begin() + static_cast<long>(top + count) * width);
}

// The grabbed pixels of a window of another thread's loop, once they hold
// what `ready` wants (the window painted), or the last ones after 20 s.
std::vector<std::uint32_t> GrabWhen(HWND h, int* width, int* height,
                                   const std::function<bool(const std::vector<std::uint32_t>&)>& ready) {
  std::vector<std::uint32_t> all;
  WaitFor(
      [&] {
        all = tqv::testing::GrabWindow(g_server.display, std::stoul(Id(h)), width, height);
        return !all.empty() && ready(all);
      },
      20000);
  return all;
}

// "gjpqy" has descenders and "&g" an underline below the base line. The
// first and the last item of the menu have the same text, so the last one
// must show as the first does; highlighted, its band is its whole row, down
// to the window's bottom border. Rows are 20 pixels, the border 1.
TEST_F(DisplayTest, EveryItemOfAMenuIsDrawnWholeTheLastOneToo) {
  HMENU stations = CreatePopupMenu();
  AppendMenuA(stations, MF_STRING, 501, "&gjpqy Station");
  AppendMenuA(stations, MF_STRING, 502, "Other");
  AppendMenuA(stations, MF_STRING, 503, "&gjpqy Station");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(stations), "&Stations");
  HWND w = Keep(MenuFrame(bar));
  ASSERT_TRUE(OnScreen(w));
  POINT onBar{20, 3 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2};
  const std::uint32_t highlight = ScreenColor(GetSysColor(COLOR_HIGHLIGHT));
  std::atomic<int> height{0}, band{0}, bandEnd{0};
  std::atomic<bool> shown{false}, lastAsFirst{false}, finished{false};
  auto steps = [&] {
    // The pointer opens the menu: the last item as the first.
    if (ToolNow(ClickAt(w, onBar)) != 0) return;
    HWND menu = WaitShown("TqvMenuWindow");
    if (!menu) return;
    shown = true;
    int mw = 0, mh = 0;
    GrabWhen(menu, &mw, &mh, [&](const std::vector<std::uint32_t>& all) {
      height = mh;
      lastAsFirst = mh >= 3 * 20 + 2 && PixelRows(all, mw, 1, 20) == PixelRows(all, mw, 1 + 2 * 20, 20);
      return lastAsFirst.load();
    });
    ToolNow(Keys(w, {"Escape"}));
    if (!WaitFor([] { return FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 20000)) return;
    // The keyboard opens it, Up highlights the last item: its band is 20 rows.
    if (ToolNow(Keys(w, {"alt+s"})) != 0 || !(menu = WaitShown("TqvMenuWindow"))) return;
    ToolNow(Keys(w, {"Up"}));
    GrabWhen(menu, &mw, &mh, [&](const std::vector<std::uint32_t>& all) {
      int rows = 0, end = 0;
      for (int y = 0; y < mh; ++y) {
        if (all[static_cast<size_t>(y) * mw + 5] == highlight) {
          ++rows;
          end = y + 1;
        }
      }
      band = rows;
      bandEnd = end;
      return rows == 20 && end == mh - 1;
    });
  };
  std::thread person([&] {
    steps();
    LeaveNoMenuOpen(w);
    finished = true;
  });
  Pump([&] { return finished.load() && FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 90000);
  person.join();
  ASSERT_TRUE(shown.load()) << "the menu never showed";
  EXPECT_EQ(height.load(), 3 * 20 + 2) << "three rows and the border";
  EXPECT_TRUE(lastAsFirst.load()) << "the last item is drawn as the first, descenders and underline";
  EXPECT_EQ(band.load(), 20) << "the highlighted last row";
  EXPECT_EQ(bandEnd.load(), height.load() - 1) << "the last row ends on the bottom border";
}

// Format figure's boxes: the Style box (5 items, 80 units high: 160 pixels,
// the field 22) drops all 5 rows; a Width box of 12 items drops the 8 whole
// rows its height holds. The second and the last row shown have the same
// text: the last shows as the second. Rows are 16 pixels, the border 1.
enum : int { kStyleBox = 121, kWidthBox = 122 };
INT_PTR FormatLikeProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    for (const char* t : {"Solid", "gjpqy Dash", "Dot", "Dash-Dot", "gjpqy Dash"})
      SendDlgItemMessageA(hwnd, kStyleBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    for (int i = 1; i <= 12; ++i) {
      std::string t = i == 2 || i == 8 ? "gjpqy 2" : std::to_string(i);
      SendDlgItemMessageA(hwnd, kWidthBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    return TRUE;
  }
  return FALSE;
}

TEST_F(DisplayTest, ADroppedListShowsAsManyWholeRowsAsItsHeightHolds) {
  HWND dlg = Keep(ShowDialog("Format figure", 160, 80,
                             {MakeDialogItem("ComboBox", "", kStyleBox, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 10,
                                             10, 95, 80),
                              MakeDialogItem("ComboBox", "", kWidthBox, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 10,
                                             30, 40, 80)},
                             FormatLikeProc));
  ASSERT_TRUE(OnScreen(dlg));
  struct Case {
    int id;
    bool keys;  // Tab to the box and F4; else a click on it
    int rows;
  };
  const Case cases[] = {{kStyleBox, false, 5}, {kWidthBox, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    HWND combo = GetDlgItem(dlg, c.id);
    if (c.keys) {
      ASSERT_EQ(RunTool(Keys(dlg, {"Tab"})), 0);
      ASSERT_TRUE(Pump([&] { return GetFocus() == combo; }));
    }
    ASSERT_EQ(RunTool(c.keys ? Keys(dlg, {"F4"}) : ClickAt(dlg, CenterInRoot(combo))), 0);
    HWND list = nullptr;
    ASSERT_TRUE(Pump([&] { return (list = FindWindowA("TqvDropList", nullptr)) && Viewable(list); }));
    RECT r, client;
    GetWindowRect(list, &r);
    GetClientRect(list, &client);
    EXPECT_EQ(r.bottom - r.top, c.rows * 16 + 2);
    EXPECT_EQ(client.bottom, c.rows * 16) << "whole rows, no cut one";
    int lw = 0, lh = 0;
    bool same = false;
    // A row's pixels left of the scroll bar a list longer than its rows has.
    auto row = [&](const std::vector<std::uint32_t>& all, int top) {
      std::vector<std::uint32_t> out;
      for (int y = top; y < top + 16; ++y)
        out.insert(out.end(), all.begin() + static_cast<long>(y) * lw, all.begin() + static_cast<long>(y) * lw + lw - 17);
      return out;
    };
    Pump([&] {
      std::vector<std::uint32_t> all = Grab(list, &lw, &lh);
      same = lh == c.rows * 16 + 2 && row(all, 1 + 16) == row(all, 1 + (c.rows - 1) * 16);
      return same;
    });
    EXPECT_TRUE(same) << "the last row shows whole";
    ASSERT_EQ(RunTool(Keys(dlg, {"Escape"})), 0);
    ASSERT_TRUE(Pump([&] { return FindWindowA("TqvDropList", nullptr) == nullptr; }));
  }
}

// TABs: a label and a list item "2\tPHS" show "PHS" at the tab stop (8
// average characters), as a label or item "PHS" placed there shows it,
// with nothing (no box) between "2" and the stop. Texts are never
// condensed: "WINDOWS" alone shows as the start of "WINDOWS ZENTRIX", and
// in a folder list narrower than the name it shows as far as the list
// reaches, cut at its edge. A menu's accelerators start in one column.
enum : int { kTabLabel = 131, kStopLabel, kTabList, kStopList, kAloneList, kLongerList, kNarrowList };
INT_PTR TabsProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    const std::pair<int, const char*> items[] = {
        {kTabList, "2\tPHS"}, {kStopList, "PHS"}, {kAloneList, "WINDOWS"}, {kLongerList, "WINDOWS ZENTRIX"},
        {kNarrowList, "WINDOWS"}};
    for (const auto& [id, text] : items) SendDlgItemMessageA(hwnd, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
  }
  return FALSE;
}

TEST_F(DisplayTest, TabsLineUpAtTheirStopsAndTextsAreNeverCondensed) {
  // The stop is 8 average characters of the dialog font: 64 pixels, 32 units.
  HWND dlg = Keep(ShowDialog("Zones", 200, 120,
                             {
                                 MakeDialogItem("Static", "2\tPHS", kTabLabel, SS_LEFT, 10, 10, 120, 10),
                                 MakeDialogItem("Static", "PHS", kStopLabel, SS_LEFT, 10 + 32, 25, 88, 10),
                                 MakeDialogItem("ListBox", "", kTabList, WS_BORDER, 10, 40, 120, 12),
                                 MakeDialogItem("ListBox", "", kStopList, WS_BORDER, 10 + 32, 55, 88, 12),
                                 MakeDialogItem("ListBox", "", kAloneList, WS_BORDER, 10, 70, 120, 12),
                                 MakeDialogItem("ListBox", "", kLongerList, WS_BORDER, 10, 85, 120, 12),
                                 MakeDialogItem("ListBox", "", kNarrowList, WS_BORDER, 10, 100, 15, 12),
                                 MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 10, 50, 14),
                             },
                             TabsProc));
  SetFocus(GetDlgItem(dlg, IDOK));  // no list shows a focus mark
  ASSERT_TRUE(OnScreen(dlg));
  HDC dc = GetDC(GetDlgItem(dlg, kTabLabel));
  SelectObject(dc, reinterpret_cast<HFONT>(SendDlgItemMessageA(dlg, kTabLabel, WM_GETFONT, 0, 0)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int drawnWindows = tqv::gdi::DrawnTextExtent(dc, "WINDOWS");
  ReleaseDC(GetDlgItem(dlg, kTabLabel), dc);
  ASSERT_EQ(8 * tm.tmAveCharWidth, 64) << "the stop the dialog places at 32 units";
  // Columns [from, from + count) of a control's pixels, each row.
  auto columns = [&](int id, int from, int count) {
    HWND c = GetDlgItem(dlg, id);
    RECT r;
    GetWindowRect(c, &r);
    std::vector<std::uint32_t> all = OnScreenPixels(c), out;
    int w = r.right - r.left;
    for (int y = 0; w > 0 && y < static_cast<int>(all.size()) / w; ++y)
      for (int x = from; x < from + count; ++x) out.push_back(all[static_cast<size_t>(y) * w + x]);
    return out;
  };
  // Each row of the columns one colour: no ink in them.
  auto blank = [](const std::vector<std::uint32_t>& px, int count) {
    for (size_t at = 0; at + count <= px.size(); at += count) {
      if (!std::all_of(px.begin() + at, px.begin() + at + count, [&](std::uint32_t p) { return p == px[at]; })) return false;
    }
    return true;
  };
  const int gap = 64 - tm.tmAveCharWidth - 2;  // after "2", up to the stop
  // The label: "PHS" at the stop, nothing between "2" and it.
  EXPECT_EQ(columns(kTabLabel, 64, 100), columns(kStopLabel, 0, 100));
  EXPECT_TRUE(blank(columns(kTabLabel, tm.tmAveCharWidth + 2, gap), gap)) << "a box glyph";
  // The list: its text starts 2 pixels inside its border.
  EXPECT_EQ(columns(kTabList, 3 + 64, 100), columns(kStopList, 3, 100));
  EXPECT_TRUE(blank(columns(kTabList, 3 + tm.tmAveCharWidth + 2, gap), gap)) << "a box glyph";
  // Not condensed: the same glyphs whatever follows them.
  EXPECT_EQ(columns(kAloneList, 3, drawnWindows + 2), columns(kLongerList, 3, drawnWindows + 2));
  // Clipped: the narrow list (30 pixels, its text 25 inside its borders)
  // shows the first 25 columns of the name, not the whole name squeezed.
  ASSERT_LT(25, drawnWindows);
  EXPECT_EQ(columns(kNarrowList, 3, 25), columns(kAloneList, 3, 25)) << "condensed into the list";

  // The menu: "Ctrl+O" starts where "Ctrl+Shift+P" does.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, kOpen, "&Open\tCtrl+O");
  AppendMenuA(menu, MF_STRING, kSave, "Print &all\tCtrl+Shift+P");
  std::atomic<int> starts[2] = {-1, -1};
  HWND w = Keep(MenuFrame(nullptr));
  ASSERT_TRUE(OnScreen(w));
  LookAtAPopupMenu(w, menu, [&](HWND m) {
    int mw = 0, mh = 0;
    GrabWhen(m, &mw, &mh, [&](const std::vector<std::uint32_t>& all) {
      const std::uint32_t back = all[static_cast<size_t>(mw) + 2];
      // Per row: the first ink column after a gap of 12 blank columns
      // that follows ink (the item's text).
      for (int row = 0; row < 2 && mh >= 1 + 2 * 20; ++row) {
        int gap = 0, start = -1;
        bool text = false;
        for (int x = 0; x < mw - 2 && start < 0; ++x) {
          bool ink = false;
          for (int y = 1 + row * 20; y < 1 + (row + 1) * 20; ++y) ink |= all[static_cast<size_t>(y) * mw + x] != back;
          if (ink && text && gap >= 12) start = x;
          gap = ink ? 0 : gap + 1;
          text |= ink && x > 10;
        }
        starts[row] = start;
      }
      return starts[0] > 0 && starts[0] == starts[1];
    });
  });
  EXPECT_GT(starts[0].load(), 0);
  EXPECT_EQ(starts[0].load(), starts[1].load()) << "the accelerators' column";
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

