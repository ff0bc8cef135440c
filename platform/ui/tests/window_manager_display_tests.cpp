// A top-level window's states under a window manager (openbox on an Xvfb
// of the tests' own), driven with a person's keys: the system menu's
// Minimize, Maximize, Restore, Move and Size become the window manager's
// standard requests (EWMH, ICCCM), the window manager's own commands reach
// the program as the standard system commands, and default positions,
// dialogs and maximised windows keep to its work area. Skipped without
// openbox, Xvfb or xdotool.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/tests/window_state_fixture.h"

namespace {

using tqv::testing::Geometry;
using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
using namespace tqv::ui::tests;

// openbox with keys of its own for its maximise and iconify (a person's
// window manager commands) and Alt+F4 for its close; Alt+Space stays the
// program's (the system menu).
constexpr const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="W-Up"><action name="ToggleMaximize"/></keybind>
    <keybind key="W-Down"><action name="Iconify"/></keybind>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse></mouse>
</openbox_config>
)";

class WindowManagerEnvironment : public XvfbEnvironment {
 public:
  void SetUp() override {
    XvfbEnvironment::SetUp();
    if (!skip.empty()) return;
    config_ = std::filesystem::temp_directory_path() / ("tqv-openbox-" + std::to_string(getpid()) + ".xml");
    std::ofstream(config_) << kOpenboxConfig;
    std::string why;
    if (!tqv::testing::StartWindowManager(server.display, config_.string(), &wm_, &why)) skip = why;
  }
  void TearDown() override {
    tqv::testing::StopWindowManager(&wm_);
    std::error_code ec;
    std::filesystem::remove(config_, ec);
    XvfbEnvironment::TearDown();
  }

 private:
  tqv::testing::WindowManager wm_;
  std::filesystem::path config_;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

class WindowManagerDisplayTest : public WindowStateFixture {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    WindowStateFixture::SetUp();
  }
  static unsigned long ServerId(HWND h) { return std::stoul(Person::Id(h)); }
  // The window manager has it (mapped and managed, WM_STATE normal).
  bool Managed(HWND h) {
    return Shown(h) && Serve([&] { return tqv::testing::WmState(Display(), ServerId(h)) == 1; });
  }
  // Managed and the window manager's active window: its own keys (maximise,
  // iconify, close) act on its active window, so a person presses them once
  // the window is that.
  bool ManagedAndActive(HWND h) {
    return Managed(h) && Serve([&] { return tqv::testing::ActiveWindow(Display()) == ServerId(h); });
  }
  static bool Maximized(HWND h) {
    auto state = tqv::testing::NetWmState(Display(), ServerId(h));
    auto has = [&](const char* a) { return std::find(state.begin(), state.end(), a) != state.end(); };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  }
  static Geometry Model(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return Geometry{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  // Picks an entry of the system menu by its letter.
  static bool SystemMenu(Person& p, HWND w, const std::string& letter) {
    if (!OpenSystemMenu(p, w)) return false;
    p.Keys(w, {letter});
    return WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 20000);
  }
};

const Geometry kNormal{40, 60, 400, 300};
const Geometry kScreen{0, 0, 1280, 1024};

TEST_F(WindowManagerDisplayTest, TheSystemMenuAsksTheWindowManagerToMaximizeRestoreAndMinimize) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, kNormal.x, kNormal.y, kNormal.width, kNormal.height);
  ASSERT_TRUE(Managed(w));
  std::vector<bool> reached;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    auto step = [&](const std::function<bool()>& act, const std::function<bool()>& done) {
      reached.push_back(act() && WaitUntil(done, 20000));
      return reached.back();
    };
    const unsigned long id = ServerId(w);
    step([&] { return SystemMenu(p, w, "x"); },
         [&] { return Maximized(w) && OnServer(w) == kScreen && IsZoomed(w); }) &&
        step([&] { return SystemMenu(p, w, "r"); },
             [&] { return !Maximized(w) && OnServer(w) == kNormal && !IsZoomed(w); }) &&
        step([&] { return SystemMenu(p, w, "n"); },
             [&] { return tqv::testing::WmState(Display(), id) == 3 && IsIconic(w); }) &&
        // The window manager shows it again (as a task bar would): the program restores it.
        step([&] { return Person::Run({"xdotool", "windowactivate", std::to_string(id)}) == 0; },
             [&] { return tqv::testing::WmState(Display(), id) == 1 && !IsIconic(w) && Model(w) == kNormal; });
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 120000);
  person.Join();
  EXPECT_EQ(reached, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE}));
  EXPECT_EQ(SizeKinds(), (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}));
}

TEST_F(WindowManagerDisplayTest, TheWindowManagersOwnCommandsReachTheProgramAsSystemCommands) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, kNormal.x, kNormal.y, kNormal.width, kNormal.height);
  ASSERT_TRUE(ManagedAndActive(w));
  std::vector<bool> reached;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    auto step = [&](const std::vector<std::string>& keys, const std::function<bool()>& done) {
      p.Keys(w, keys);
      reached.push_back(WaitUntil(done, 20000));
      return reached.back();
    };
    const unsigned long id = ServerId(w);
    step({"super+Up"}, [&] { return IsZoomed(w) && Model(w) == kScreen; }) &&
        step({"super+Up"}, [&] { return !IsZoomed(w) && Model(w) == kNormal; }) &&
        step({"super+Down"}, [&] { return IsIconic(w) != FALSE; }) &&
        (Person::Run({"xdotool", "windowactivate", std::to_string(id)}),
         reached.push_back(WaitUntil([&] { return !IsIconic(w) && Model(w) == kNormal; }, 20000)), reached.back());
    finished = true;
  });
  Serve([&] { return finished.load(); }, 120000);
  person.Join();
  EXPECT_EQ(reached, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE}));
  EXPECT_EQ(SizeKinds(), (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}));
}

// A program that keeps SC_MAXIMIZE from the default procedure keeps its
// window as it was: the window manager's maximising is taken back.
TEST_F(WindowManagerDisplayTest, AProgramThatRefusesTheWindowManagersMaximizeKeepsItsWindow) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, kNormal.x, kNormal.y, kNormal.width, kNormal.height);
  ASSERT_TRUE(ManagedAndActive(w));
  g_frameSeen.refuseMaximize = true;
  bool asked = false, back = false;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    p.Keys(w, {"super+Up"});
    asked = WaitUntil([&] { return g_frameSeen.commandCount > 0; }, 20000);
    back = asked && WaitUntil([&] { return !Maximized(w) && OnServer(w) == kNormal; }, 20000);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 45000);
  person.Join();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(back);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{SC_MAXIMIZE});
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_EQ(Model(w), kNormal);
}

// Move and Size from the system menu are the window manager's moves by the
// keyboard (_NET_WM_MOVERESIZE): its arrows move the window, Enter keeps it.
TEST_F(WindowManagerDisplayTest, MoveAndSizeFromTheSystemMenuAreTheWindowManagersOwn) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, kNormal.x, kNormal.y, kNormal.width, kNormal.height);
  ASSERT_TRUE(Managed(w));
  bool moved = false, sized = false;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    tqv::testing::KeyboardGrabWatch grab;
    if (!grab.Start(Display(), ServerId(w)) || !SystemMenu(p, w, "m")) return void(finished = true);
    // The window manager takes the keyboard for its move.
    if (!grab.WaitForGrab(20000)) return void(finished = true);
    Person::Run({"xdotool", "key", "--delay", "60", "Right", "Right", "Right", "Down", "Return"});
    moved = WaitUntil([&] { return Model(w).x > kNormal.x && Model(w).y > kNormal.y; }, 20000);
    Geometry before = Model(w);
    if (!SystemMenu(p, w, "s") || !grab.WaitForGrab(20000)) return void(finished = true);
    Person::Run({"xdotool", "key", "--delay", "60", "Right", "Right", "Right", "Return"});
    sized = WaitUntil([&] { return Model(w).width != before.width; }, 20000);
    CloseMenus(p, w);
    finished = true;
  });
  Serve([&] { return finished.load(); }, 60000);
  person.Join();
  EXPECT_TRUE(moved);
  EXPECT_TRUE(sized);
  EXPECT_EQ(OnServer(w), Model(w));
}

TEST_F(WindowManagerDisplayTest, AltF4IsTheWindowManagersCloseWhichTheProgramGetsAsScClose) {
  HWND w = Frame("Station list", WS_OVERLAPPEDWINDOW, kNormal.x, kNormal.y, kNormal.width, kNormal.height);
  ASSERT_TRUE(ManagedAndActive(w));
  Person person([&](Person& p) { p.Keys(w, {"alt+F4"}); });
  EXPECT_TRUE(Serve([&] { return !IsWindow(w); }));
  person.Join();
  EXPECT_EQ(Commands(), std::vector<WPARAM>{SC_CLOSE});
}

// A panel keeps the screen's top 40 pixels: default positions cascade from
// the work area's top left, a dialog without owner is centred on the work
// area and a maximised window fills it.
TEST_F(WindowManagerDisplayTest, PlacesKeepToTheWindowManagersWorkArea) {
  tqv::testing::TopPanel panel;
  ASSERT_TRUE(panel.Start(Display(), 40));
  Geometry area;
  ASSERT_TRUE(Serve([&] {
    int x, y, w, h;
    return tqv::testing::NetWorkArea(Display(), &area) && area.y == 40 && tqv::display::WorkArea(&x, &y, &w, &h) &&
           y == 40;
  }));
  HWND w = Frame("Cascade", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200);
  ASSERT_TRUE(Managed(w));
  Geometry at = OnServer(w);
  EXPECT_GT(at.x, area.x);
  EXPECT_EQ(at.x - area.x, at.y - area.y) << "on the diagonal from the work area's top left";
  Geometry dialog;
  bool maximized = false;
  std::atomic<bool> finished{false};
  Person person([&](Person& p) {
    if (HWND d = p.WaitForWindow("Station tools")) {
      dialog = OnServer(d);
      p.Keys(d, {"Escape"});
    }
    maximized = SystemMenu(p, w, "x") && WaitUntil([&] { return OnServer(w) == area; }, 20000);
    CloseMenus(p, w);
    finished = true;
  });
  // Shown by a thread with no window of its own: no owner, the work area's centre.
  std::thread([] { ModalDialog("Station tools", nullptr); }).join();
  Serve([&] { return finished.load(); }, 45000);
  person.Join();
  EXPECT_EQ(dialog.x + dialog.width / 2, area.x + area.width / 2);
  EXPECT_EQ(dialog.y + dialog.height / 2, area.y + area.height / 2);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(Model(w), area);
}

}  // namespace
