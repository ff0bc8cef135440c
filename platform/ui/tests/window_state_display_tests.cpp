// A top-level window's states and places on an X11 display without a
// window manager (an Xvfb of the tests' own), driven with a person's keys
// and clicks: the system menu (its entries as the window's state and styles
// allow; Minimize, Maximize, Restore; Move and Size by keys), Alt+F4, the
// caption's boxes, default positions, dialogs centred on their owner, and a
// modal dialog's owner and menu bar as the person sees them.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/tests/window_state_fixture.h"

namespace {

using tqv::testing::Geometry;
using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
using namespace tqv::ui::tests;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class WindowStateDisplayTest : public WindowStateFixture {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    WindowStateFixture::SetUp();
  }
};

const int kCaption = GetSystemMetrics(SM_CYCAPTION);

// The system menu's entries Restore, Move, Size, Minimize, Maximize:
// grayed (true) or not, as the menu shows them while open.
std::vector<bool> Grayed(HWND w) {
  HMENU sys = GetSystemMenu(w, FALSE);
  std::vector<bool> out;
  for (WPARAM c : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
    out.push_back((GetMenuState(sys, static_cast<UINT>(c), MF_BYCOMMAND) & MF_GRAYED) != 0);
  }
  return out;
}

TEST_F(WindowStateDisplayTest, TheSystemMenuMaximizesRestoresAndMinimizesAsItsEntriesAllow) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 400, 300);
  ASSERT_TRUE(Shown(w));
  const Geometry normal{40, 60, 400, 300};
  const Geometry screen{0, 0, 1280, 1024};
  const Geometry bar{0, 1024 - (kCaption + 6), 160, kCaption + 6};
  std::vector<std::vector<bool>> states;
  std::vector<bool> placed;  // the server showed the window where the state puts it
  std::atomic<bool> finished{false};
  auto step = [&](Person& p, const std::string& letter, const std::function<bool()>& done, const Geometry& where) {
    if (!OpenSystemMenu(p, w)) return false;
    states.push_back(Grayed(w));
    p.Keys(w, {letter});
    bool ok = WaitUntil(done, 20000);
    placed.push_back(ok && WaitUntil([&] { return OnServer(w) == where; }, 20000));
    return ok;
  };
  Person person([&](Person& p) {
    step(p, "x", [&] { return IsZoomed(w) != FALSE; }, screen) &&
        step(p, "r", [&] { return !IsZoomed(w); }, normal) &&
        step(p, "n", [&] { return IsIconic(w) != FALSE; }, bar) &&
        step(p, "r", [&] { return !IsIconic(w); }, normal);
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 90000);
  person.Join();
  //                                         Restore Move   Size   Min    Max
  const std::vector<std::vector<bool>> want{{true, false, false, false, false},   // normal
                                            {false, true, true, false, true},     // maximised
                                            {true, false, false, false, false},   // normal
                                            {false, false, true, true, false}};   // minimised
  EXPECT_EQ(states, want);
  EXPECT_EQ(placed, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE}));
  EXPECT_EQ(SizeKinds(), (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(Geometry({r.left, r.top, r.right - r.left, r.bottom - r.top}), normal);
}

// A dialog without sizing frame nor minimise and maximise boxes: only Move
// and Close.
TEST_F(WindowStateDisplayTest, ADialogsSystemMenuOffersMoveAndClose) {
  HWND dlg = ModelessDialog("Station tools", WS_POPUP | WS_CAPTION | WS_SYSMENU);
  ASSERT_TRUE(Shown(dlg));
  std::vector<bool> states;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    if (OpenSystemMenu(p, dlg)) states = Grayed(dlg);
    CloseMenus(p, dlg);
    finished = true;
  });
  Serve([&] { return finished.load(); });
  person.Join();
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, true, true}));
}

TEST_F(WindowStateDisplayTest, AltF4ClosesAWindowAndADialogWithoutAWindowManager) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 400, 300);
  ASSERT_TRUE(Shown(w));
  Person person([&](Person& p) { p.Keys(w, {"alt+F4"}); });
  EXPECT_TRUE(Serve([&] { return !IsWindow(w); }));
  person.Join();
  EXPECT_EQ(Commands(), std::vector<WPARAM>{SC_CLOSE});
  // A modal dialog: Alt+F4 is its close box, which presses Cancel.
  Person second([&](Person& p) {
    if (HWND dlg = p.WaitForWindow("Station tools")) p.Keys(dlg, {"alt+F4"});
  });
  EXPECT_EQ(ModalDialog("Station tools", nullptr), IDCANCEL);
  second.Join();
}

TEST_F(WindowStateDisplayTest, MoveAndSizeWorkByKeysWithoutAWindowManager) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 400, 300);
  ASSERT_TRUE(Shown(w));
  std::vector<Geometry> after;  // on the server, after each run of keys
  std::atomic<bool> finished{false};
  auto keys = [&](Person& p, const std::string& letter, const std::vector<std::string>& then, const Geometry& want) {
    if (!OpenSystemMenu(p, w)) return false;
    p.Keys(w, {letter});
    if (!WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 20000)) return false;
    p.Keys(w, then);
    WaitUntil([&] { return OnServer(w) == want; }, 20000);
    after.push_back(OnServer(w));
    return true;
  };
  Person person([&](Person& p) {
    // Move: 8 pixels a key; Enter keeps the place.
    keys(p, "m", {"Right", "Right", "Right", "Down", "Return"}, Geometry{64, 68, 400, 300}) &&
        // Esc puts the window back.
        keys(p, "m", {"Left", "Left", "Up", "Escape"}, Geometry{64, 68, 400, 300}) &&
        // Size: the first Right chooses the right edge, the first Down the
        // bottom one; the keys after them move those edges.
        keys(p, "s", {"Right", "Right", "Right", "Down", "Down", "Return"}, Geometry{64, 68, 416, 308});
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 90000);
  person.Join();
  EXPECT_EQ(after, (std::vector<Geometry>{{64, 68, 400, 300}, {64, 68, 400, 300}, {64, 68, 416, 308}}));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(Geometry({r.left, r.top, r.right - r.left, r.bottom - r.top}), (Geometry{64, 68, 416, 308}));
}

// The caption of a window with minimise and maximise boxes: a click on a
// box minimises, maximises or restores, a double click on the caption
// maximises and restores.
TEST_F(WindowStateDisplayTest, TheCaptionsBoxesAndADoubleClickChangeTheWindowsState) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 400, 300);
  ASSERT_TRUE(Shown(w));
  // The boxes at the caption's right end: close, maximise, minimise.
  auto box = [&](int fromRight) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.right - r.left - 3 - 10 - 18 * fromRight, 3 + kCaption / 2};
  };
  const POINT maximize = box(1), minimize = POINT{maximize.x - 16, maximize.y};
  std::vector<bool> reached;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    auto click = [&](POINT at, const std::function<bool()>& done) {
      p.ClickAt(w, at);
      reached.push_back(WaitUntil(done, 20000));
    };
    click(maximize, [&] { return IsZoomed(w) != FALSE; });
    // Maximised, the box restores; it sits at the same distance from the right.
    RECT r;
    GetWindowRect(w, &r);
    click(POINT{r.right - r.left - 3 - 28, 3 + kCaption / 2}, [&] { return !IsZoomed(w); });
    click(minimize, [&] { return IsIconic(w) != FALSE; });
    // Minimised: the caption alone, 160 pixels wide; its minimise box restores.
    click(POINT{160 - 3 - 28 - 16, 3 + kCaption / 2}, [&] { return !IsIconic(w); });
    p.Run({"xdotool", "mousemove", "--window", Person::Id(w), "80", std::to_string(3 + kCaption / 2), "click",
           "--repeat", "2", "--delay", "80", "1"});
    reached.push_back(WaitUntil([&] { return IsZoomed(w) != FALSE; }, 20000));
    finished = true;
  });
  Serve([&] { return finished.load(); }, 90000);
  person.Join();
  EXPECT_EQ(reached, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE, SC_MAXIMIZE}));
}

// Windows of default position cascade from the work area's top left, a
// caption's height apart.
TEST_F(WindowStateDisplayTest, WindowsOfDefaultPositionCascadeFromTheScreensTopLeft) {
  std::vector<Geometry> at;
  std::vector<HWND> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(Frame("Cascade", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200));
  }
  for (HWND h : made) {
    ASSERT_TRUE(Shown(h));
    at.push_back(OnServer(h));
  }
  ASSERT_EQ(at.size(), 3u);
  // Each one a caption lower and further right than the one before.
  EXPECT_GT(at[0].x, 0);
  EXPECT_GT(at[0].y, 0);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_EQ(at[i].x - at[i - 1].x, kCaption);
    EXPECT_EQ(at[i].y - at[i - 1].y, kCaption);
  }
}

// A dialog opens centred on its owner, or on the screen without one, and
// always inside the screen; so does a message box.
TEST_F(WindowStateDisplayTest, DialogsOpenCentredOnTheirOwnerInsideTheScreen) {
  HWND owner = Frame("Station list", WS_OVERLAPPEDWINDOW, 100, 120, 500, 400);
  HWND nearEdge = Frame("Near the edge", WS_OVERLAPPEDWINDOW, 1160, 960, 120, 64);
  ASSERT_TRUE(Shown(owner));
  ASSERT_TRUE(Shown(nearEdge));
  std::vector<Geometry> seen;
  auto look = [&](Person& p, const std::string& caption) {
    HWND dlg = p.WaitForWindow(caption);
    Geometry g;
    if (dlg) g = OnServer(dlg);
    seen.push_back(g);
    if (dlg) p.Keys(dlg, {"Escape"});
  };
  Person person([&](Person& p) {
    look(p, "Station tools");
    look(p, "Station tools");
    look(p, "Station tools");
    look(p, "Question");
  });
  ModalDialog("Station tools", owner);
  ModalDialog("Station tools", nearEdge);
  // Shown by a thread with no window of its own (the person works in this
  // thread's windows): no owner, the work area's centre.
  std::thread([] { ModalDialog("Station tools", nullptr); }).join();
  MessageBoxA(owner, "Keep the station?", "Question", MB_OKCANCEL);
  person.Join();
  ASSERT_EQ(seen.size(), 4u);
  const Geometry& centred = seen[0];
  EXPECT_EQ(centred.x + centred.width / 2, 100 + 500 / 2);
  EXPECT_EQ(centred.y + centred.height / 2, 120 + 400 / 2);
  // Centred on the owner it would leave the screen: it is moved inside.
  EXPECT_EQ(seen[1].x + seen[1].width, 1280);
  EXPECT_EQ(seen[1].y + seen[1].height, 1024);
  EXPECT_EQ(seen[2].x + seen[2].width / 2, 640);
  EXPECT_EQ(seen[2].y + seen[2].height / 2, 512);
  EXPECT_EQ(seen[3].x + seen[3].width / 2, 100 + 500 / 2);
  EXPECT_EQ(seen[3].y + seen[3].height / 2, 120 + 400 / 2);
}

// While a modal dialog is open, its disabled owner shows what it showed:
// its menu bar (no item framed: the menu that opened the dialog is
// closed), tool bar and list are drawn as before, and what the window
// draws itself is as the command left it. The dialog comes from the menu,
// whose command changes the window's drawing and redraws it at once
// (UpdateWindow), as programs do.
// The owner's pixels as they were with the window's own square blue.
std::vector<std::uint32_t> Expected(std::vector<std::uint32_t> before, HWND w) {
  POINT origin = Person::InRoot(w, POINT{0, 0});
  for (int y = kOwnSquare.top; y < kOwnSquare.bottom; ++y) {
    for (int x = kOwnSquare.left; x < kOwnSquare.right; ++x) {
      size_t at = static_cast<size_t>(origin.y + y) * 420 + static_cast<size_t>(origin.x + x);
      if (at < before.size()) before[at] = 0x0000C0;
    }
  }
  return before;
}

TEST_F(WindowStateDisplayTest, TheOwnerOfAModalDialogKeepsItsPaintedContent) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 420, 320);
  AddBarsAndList(w);
  SetFocus(GetDlgItem(w, 302));  // the list has the keyboard
  ASSERT_TRUE(Shown(w));
  Serve([] { return false; }, 300);
  const std::vector<std::uint32_t> before = Pixels(w);
  std::vector<std::uint32_t> during;
  std::vector<RECT> ignored;  // in the owner's coordinates
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    p.ClickAt(w, POINT{14, 3 + kCaption + GetSystemMetrics(SM_CYMENU) / 2});
    if (WaitUntil([] { return FindWindowA("TqvMenuWindow", nullptr) != nullptr; }, 20000)) {
      p.Keys(w, {"Down", "Down", "Return"});  // File, Save
    }
    HWND dlg = p.WaitForWindow("Station tools");
    if (dlg) {
      RECT d, o;
      GetWindowRect(dlg, &d);
      GetWindowRect(w, &o);
      // Aside: the dialog, the list, whose focus mark goes with the
      // keyboard, and the caption, drawn inactive while the dialog is the
      // active window.
      HWND list = GetDlgItem(w, 302);
      RECT l;
      GetWindowRect(list, &l);
      ignored = {RECT{d.left - o.left, d.top - o.top, d.right - o.left, d.bottom - o.top},
                 RECT{l.left - o.left, l.top - o.top, l.right - o.left, l.bottom - o.top},
                 RECT{0, 0, o.right - o.left, 3 + kCaption}};
      // The owner as the screen shows it while the dialog is open.
      WaitUntil([&] { return Differing(Expected(before, w), Pixels(w), 420, ignored) == 0; }, 5000);
      during = Pixels(w);
      p.Keys(dlg, {"Escape"});
    }
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 60000);
  person.Join();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(during.size(), before.size());
  EXPECT_EQ(Differing(Expected(before, w), during, 420, ignored), 0)
      << "the owner does not show what it drew while the dialog was open";
}

// After its menu closes (picked, Esc, a click elsewhere), the menu bar's
// item is drawn as before it opened, without the frame of an open item, at
// once: also while the picked command is a long job.
TEST_F(WindowStateDisplayTest, AMenuBarItemLosesItsFrameWhenItsMenuCloses) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 420, 320);
  AddBarsAndList(w);
  ASSERT_TRUE(Shown(w));
  Serve([] { return false; }, 300);
  const std::vector<std::uint32_t> before = Pixels(w);
  const POINT onFile{14, 3 + kCaption + GetSystemMetrics(SM_CYMENU) / 2};
  std::vector<int> differing;  // after each way of closing
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    // jobs: Open's long jobs that have returned once the menu closed this way.
    auto openAnd = [&](const std::function<void(HWND menu)>& close, int jobs) {
      HWND menu = nullptr;
      for (int i = 0; i < 5 && !menu; ++i) {
        p.ClickAt(w, onFile);
        WaitUntil([&] { return (menu = FindWindowA("TqvMenuWindow", nullptr)) && Person::Viewable(menu); }, 4000);
      }
      if (!menu) return false;
      close(menu);
      if (!WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 20000)) return false;
      WaitUntil([&] { return Differing(before, Pixels(w)) == 0; }, 1000);
      differing.push_back(Differing(before, Pixels(w)));
      // The window serves the person again once a long job is over.
      return WaitUntil([&] { return g_frameSeen.longJobsDone.load() == jobs; }, 20000);
    };
    openAnd([&](HWND) { p.Keys(w, {"Escape"}); }, 0) && openAnd([&](HWND) { p.Keys(w, {"Down", "Return"}); }, 1) &&
        openAnd([&](HWND) { p.ClickAt(w, POINT{300, 200}); }, 1);
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 90000);
  person.Join();
  EXPECT_EQ(differing, (std::vector<int>{0, 0, 0}));
}

}  // namespace
