// What the window manager is told of a top-level window on the display,
// without one and under one (openbox; those cases skip without it): an
// owned window is transient for its owner and in its group, also when it
// gets its owner after it was made, and stays in front of it; a window a
// program brings to the foreground comes to the front of the screen; a
// window that cannot be sized keeps its size and is offered no Maximize;
// a right click on the caption opens the system menu with the program's
// own entries. Skipped without Xvfb or xdotool.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/tests/window_state_fixture.h"

// The display thread's queue (platform/display/display_thread.h, which
// brings Xlib's macros along): the test keeps the thread busy with it.
namespace tqv::display::detail {
void Post(std::function<void()> request);
}

namespace {

using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
using namespace tqv::ui::tests;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr UINT kAboutCommand = 0x0110;  // a system menu entry of the program's own

// Whether the process is stopped (by a signal): the state in /proc/<pid>/stat.
bool Stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

// Keeps the display thread busy, as a display thread running late is,
// from the moment Held() says it is parked until Release (or the end).
class DisplayThreadHeld {
 public:
  DisplayThreadHeld() {
    auto in = std::make_shared<std::promise<void>>();
    std::future<void> parked = in->get_future();
    tqv::display::detail::Post([in, until = release_.get_future().share()] {
      in->set_value();
      until.wait();
    });
    held_ = parked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  ~DisplayThreadHeld() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (released_) return;
    released_ = true;
    release_.set_value();
  }

 private:
  std::promise<void> release_;
  bool held_ = false;
  bool released_ = false;
};

// A process stopped (SIGSTOP) for as long as this lives, or until Release.
struct ProcessStopped {
  explicit ProcessStopped(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
  ProcessStopped(const ProcessStopped&) = delete;
  ~ProcessStopped() { Release(); }
  void Release() {
    if (pid > 0) ::kill(pid, SIGCONT);
    pid = -1;
  }
  pid_t pid;
};

class FrameOwnerDisplayTest : public DesktopFixture {
 protected:
  // "Station list" up with the keyboard; then the window manager stopped (it
  // goes on when held is released, at the latest when the test ends) and the
  // keyboard given to no window. The list, or null where a step failed.
  HWND ListUpThenWindowManagerStopped(std::optional<ProcessStopped>& held) {
    HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 420, 300);
    if (!Up(list) || !Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Station list"; }, 10000))
      return nullptr;
    held.emplace(wm_.pid);
    if (!WaitUntil([&] { return Stopped(wm_.pid); }, 10000)) return nullptr;
    tqv::testing::GiveKeyboard(Display(), 0);
    return list;
  }
  bool Above(HWND a, HWND b) {
    return Serve([&] { return tqv::testing::StackedAbove(Display(), ServerId(a), ServerId(b)); }, 10000);
  }
  // The person turns to another program a moment after what came before
  // (the server's clock, in milliseconds, has moved on since).
  static void PersonTurnsTo(const tqv::testing::OtherClientWindow& other) {
    const unsigned long before = tqv::testing::ServerTime(Display());
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ServerTime(Display()) - before >= 5; }, 10000));
    tqv::testing::GiveKeyboard(Display(), other.Id());
  }
  // Once the display has carried the program's request out, the keys are
  // still with the other program and the window asks for attention.
  void KeysStayWithTheOtherProgram(HWND asking) {
    EXPECT_TRUE(Serve([&] { return tqv::testing::AsksForAttention(Display(), ServerId(asking)) ||
                                   tqv::testing::FocusedTopLevel(Display()) != "Other program"; }, 10000));
    ASSERT_TRUE(tqv::display::Sync(10000));
    EXPECT_EQ(tqv::testing::FocusedTopLevel(Display()), "Other program");
    EXPECT_TRUE(tqv::testing::AsksForAttention(Display(), ServerId(asking)));
  }
};

TEST_P(FrameOwnerDisplayTest, AWindowGivenAnOwnerAfterItWasMadeIsKeptInFrontOfIt) {
  HWND main = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  HWND tools = ModelessDialog("Station tools", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  ASSERT_TRUE(Up(main) && Up(tools));
  EXPECT_EQ(tqv::testing::TransientFor(Display(), ServerId(tools)), 0u);
  // The program gives the dialog its owner now (as a dialog kit does for
  // the window it is shown for).
  SetWindowLongPtrA(tools, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main));
  EXPECT_TRUE(Serve([&] {
    return tqv::testing::TransientFor(Display(), ServerId(tools)) == ServerId(main) &&
           tqv::testing::GroupLeader(Display(), ServerId(tools)) == tqv::testing::GroupLeader(Display(), ServerId(main));
  }, 10000));
  EXPECT_NE(tqv::testing::GroupLeader(Display(), ServerId(main)), 0u);
  // The main window comes to the front (a person's click under a window
  // manager, the program's own SetForegroundWindow without one): its
  // dialog stays in front of it.
  std::atomic<bool> done{false};
  Person person([&](Person& p) {
    if (UnderWindowManager()) {
      p.ClickAt(main, POINT{250, 300});
      WaitUntil([&] { return tqv::testing::ActiveWindow(Display()) == ServerId(main); }, 10000);
    } else {
      // Another program raises the main window over it.
      Person::Run({"xdotool", "windowraise", Person::Id(main)});
    }
    done = true;
  });
  Serve([&] { return done.load(); });
  person.Join();
  if (!UnderWindowManager()) {
    ASSERT_TRUE(Above(main, tools));
    SetForegroundWindow(main);
  }
  EXPECT_TRUE(Above(tools, main));
}

TEST_P(FrameOwnerDisplayTest, AWindowBroughtToTheForegroundComesToTheFrontOfTheScreen) {
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  ASSERT_TRUE(Up(list));
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 120, 100, 500, 400);
  ASSERT_TRUE(Up(log));
  ASSERT_TRUE(Above(log, list));
  // A dialog opened again, or a window the program shows again: it comes
  // to the front with the keyboard.
  SetForegroundWindow(list);
  EXPECT_TRUE(Above(list, log));
  EXPECT_TRUE(Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Station list" ||
                                 tqv::testing::ActiveWindow(Display()) == ServerId(list); }, 10000));
}

// The program brings a window to the front while its display thread is
// still busy, and the person turns to another program before the display
// gets to it: the person's later choice stands (the keys stay with the
// other program, the window is not put over it) and the window asks for
// attention instead.
TEST_P(FrameOwnerDisplayTest, AWindowBroughtForwardLateTakesNoKeysThePersonGaveAnotherProgramSince) {
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  ASSERT_TRUE(Up(list));
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 120, 100, 500, 400);
  ASSERT_TRUE(Up(log));
  ASSERT_TRUE(Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Transfer log"; }, 10000));
  tqv::testing::OtherClientWindow other;
  ASSERT_TRUE(other.Start(Display(), "Other program"));
  tqv::testing::GiveKeyboard(Display(), ServerId(log));
  ASSERT_TRUE(Serve([&] { return tqv::display::KeyboardWindow() == reinterpret_cast<tqv::display::Key>(log); }, 10000));

  DisplayThreadHeld busy;
  ASSERT_TRUE(busy.Held());
  SetForegroundWindow(list);
  ASSERT_NO_FATAL_FAILURE(PersonTurnsTo(other));
  busy.Release();
  KeysStayWithTheOtherProgram(list);
  EXPECT_TRUE(Above(log, list)) << "the window was put over the others all the same";
  // The person's own turn to the window still brings it with the keys.
  Person person([&](Person& p) { p.ClickAt(list, POINT{60, 300}); });
  EXPECT_TRUE(Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Station list"; }, 10000));
  person.Join();
}

// A program whose window had the keys shows a dialog while its display
// thread has not yet read that the person turned to another program: the
// dialog, shown without asking the session (the program had the keys, as
// far as the display had read), takes no keys from the other program and
// asks for attention instead. Without a window manager: one gives a new
// window the keyboard by a rule of its own.
TEST_P(FrameOwnerDisplayTest, AWindowShownBeforeTheDisplayReadThePersonsTurnTakesNoKeysFromTheOtherProgram) {
  if (UnderWindowManager()) GTEST_SKIP() << "the window manager gives a new window the keyboard by its own rule";
  tqv::testing::OtherClientWindow other;
  ASSERT_TRUE(other.Start(Display(), "Other program"));
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  ASSERT_TRUE(Up(list));
  ASSERT_TRUE(Serve([&] { return tqv::display::KeyboardWindow() == reinterpret_cast<tqv::display::Key>(list); }, 10000));

  DisplayThreadHeld busy;
  ASSERT_TRUE(busy.Held());
  ASSERT_NO_FATAL_FAILURE(PersonTurnsTo(other));
  ASSERT_EQ(tqv::display::KeyboardWindow(), reinterpret_cast<tqv::display::Key>(list)) << "the display read it";
  HWND tools = Frame("Station tools", WS_OVERLAPPEDWINDOW, 120, 100, 300, 200);
  // The program's loop runs dry once: its windows go to the display then.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  busy.Release();
  KeysStayWithTheOtherProgram(tools);
}

// The program closes the window that has the keys (one of no owner: the
// keyboard falls back to the screen or a window manager's frame) and
// brings another of its windows forward, both carried out late: that one
// takes the keys, the keyboard's fall being the program's own doing.
TEST_P(FrameOwnerDisplayTest, AWindowBroughtForwardAsTheWindowWithTheKeysClosesTakesThem) {
  tqv::testing::OtherClientWindow other;
  ASSERT_TRUE(other.Start(Display(), "Other program"));
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  ASSERT_TRUE(Up(list));
  HWND progress = Frame("Transfer progress", WS_OVERLAPPEDWINDOW, 120, 100, 300, 200);
  ASSERT_TRUE(Up(progress));
  ASSERT_TRUE(Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Transfer progress"; }, 10000));
  // Both carried out once the display thread is free again.
  DisplayThreadHeld busy;
  ASSERT_TRUE(busy.Held());
  DestroyWindow(progress);
  SetForegroundWindow(list);
  busy.Release();
  EXPECT_TRUE(Serve([&] { return tqv::testing::FocusedTopLevel(Display()) == "Station list"; }, 10000));
  EXPECT_FALSE(tqv::testing::AsksForAttention(Display(), ServerId(list)));
}

TEST_P(FrameOwnerDisplayTest, AWindowThatCannotBeSizedKeepsItsSizeAndOffersNoMaximize) {
  HWND main = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  HWND tools = ModelessDialog("Station tools", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  ASSERT_TRUE(Up(main) && Up(tools));
  RECT r;
  GetWindowRect(tools, &r);
  auto fixed = [&](int width, int height) {
    const tqv::testing::SizeLimits l = tqv::testing::NormalSizeLimits(Display(), ServerId(tools));
    return l.minWidth == width && l.maxWidth == width && l.minHeight == height && l.maxHeight == height;
  };
  EXPECT_TRUE(Serve([&] { return fixed(r.right - r.left, r.bottom - r.top); }, 10000));
  // The program sizes it itself: the hints follow.
  SetWindowPos(tools, nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Serve([&] { return fixed(400, 200); }, 10000));
  // A window with a sizing border keeps none.
  const tqv::testing::SizeLimits free = tqv::testing::NormalSizeLimits(Display(), ServerId(main));
  EXPECT_EQ(free.maxWidth, 0);
  if (!UnderWindowManager()) return;
  auto offers = [&](HWND h, const std::string& action) {
    const std::vector<std::string> a = tqv::testing::AllowedActions(Display(), ServerId(h));
    return std::find(a.begin(), a.end(), action) != a.end();
  };
  ASSERT_TRUE(Serve([&] { return offers(tools, "_NET_WM_ACTION_CLOSE"); }, 10000));
  EXPECT_FALSE(offers(tools, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(offers(tools, "_NET_WM_ACTION_MAXIMIZE_VERT"));
  EXPECT_FALSE(offers(tools, "_NET_WM_ACTION_RESIZE"));
  EXPECT_TRUE(offers(main, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_TRUE(offers(main, "_NET_WM_ACTION_RESIZE"));
}

TEST_P(FrameOwnerDisplayTest, ARightClickOnTheCaptionOpensTheSystemMenuWithTheProgramsEntries) {
  HWND main = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  HMENU system = GetSystemMenu(main, FALSE);
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, kAboutCommand, "&About Station list...");
  ASSERT_TRUE(Up(main));
  std::atomic<bool> done{false};
  bool opened = false;
  Person person([&](Person& p) {
    for (int i = 0; i < 3 && !opened; ++i) {
      p.ClickAt(main, POINT{200, GetSystemMetrics(SM_CYCAPTION) / 2 + 3}, 3);
      opened = WaitUntil(
          [] {
            HWND m = FindWindowA("TqvMenuWindow", nullptr);
            return m && Person::Viewable(m);
          },
          5000);
    }
    // The program's own entry is the menu's last: Up from the first goes round to it.
    if (opened) p.Keys(main, {"Up", "Return"});
    WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 10000);
    CloseMenus(p, main);
    done = true;
  });
  Serve([&] { return done.load(); }, 60000);
  Serve([] { return g_frameSeen.commandCount > 0; }, 5000);
  person.Join();
  EXPECT_TRUE(opened) << "no system menu after a right click on the caption";
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{kAboutCommand}));
}

// A program brings a window it has just shown to the front while the
// window manager, held here (stopped), is still to answer the showing of
// the window before it: the keyboard that comes to that one meanwhile (the
// late answer, given here as the window manager gives it) is no person's
// choice, and the window brought to the front stays the program's
// foreground window and in front once the window manager shows it.
TEST_P(FrameOwnerDisplayTest, TheKeyboardGivenOnItsWayLeavesTheWindowBroughtLastInFront) {
  if (!UnderWindowManager()) GTEST_SKIP() << "the window manager's late answer is the point";
  std::optional<ProcessStopped> held;
  HWND list = ListUpThenWindowManagerStopped(held);
  ASSERT_TRUE(list);
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 300, 200, 420, 300);
  SetForegroundWindow(log);
  ASSERT_TRUE(Serve([&] { return Person::Id(log) != "0"; }, 10000));
  tqv::testing::GiveKeyboard(Display(), ServerId(list));
  // Handled by the program once a message posted behind it comes back.
  ASSERT_TRUE(Serve([&] { return tqv::display::KeyboardWindow() == reinterpret_cast<tqv::display::Key>(list); }, 10000));
  ASSERT_TRUE(tqv::display::Sync(5000));
  PostMessageA(list, WM_SYSCOMMAND, kAboutCommand, 0);
  ASSERT_TRUE(Serve([&] { return !Commands().empty(); }, 10000));
  EXPECT_EQ(GetForegroundWindow(), log) << "the keyboard on its way was taken for the person's choice";
  ASSERT_TRUE(tqv::display::Sync(5000));
  held->Release();
  ASSERT_TRUE(Up(log));
  EXPECT_TRUE(Above(log, list));
}

// The same late answer read by the display before it has carried out the
// program's showing and bringing to the front of the later window (held
// here on purpose: the display is busy while the program asks and the
// answer comes): what the program asked before the answer came is done
// first, and the answer is still no person's choice.
TEST_P(FrameOwnerDisplayTest, TheKeyboardReadBeforeTheProgramsAskIsCarriedOutIsNoChoice) {
  if (!UnderWindowManager()) GTEST_SKIP() << "the window manager's late answer is the point";
  std::optional<ProcessStopped> held;
  HWND list = ListUpThenWindowManagerStopped(held);
  ASSERT_TRUE(list);
  ASSERT_TRUE(Serve([] { return tqv::display::KeyboardWindow() == 0; }, 10000));
  // The display busy: what the program asks now waits behind this.
  DisplayThreadHeld busy;
  ASSERT_TRUE(busy.Held());
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 300, 200, 420, 300);
  SetForegroundWindow(log);
  // One round of the program's messages and idle time: it has asked for
  // the showing and the front.
  ASSERT_TRUE(Serve([] { return true; }, 10000));
  tqv::testing::GiveKeyboard(Display(), ServerId(list));
  busy.Release();
  ASSERT_TRUE(Serve([&] { return tqv::display::KeyboardWindow() == reinterpret_cast<tqv::display::Key>(list); }, 10000));
  ASSERT_TRUE(tqv::display::Sync(5000));
  PostMessageA(list, WM_SYSCOMMAND, kAboutCommand, 0);
  ASSERT_TRUE(Serve([&] { return !Commands().empty(); }, 10000));
  EXPECT_EQ(GetForegroundWindow(), log) << "the keyboard read first was taken for the person's choice";
  held->Release();
  ASSERT_TRUE(Up(log));
  EXPECT_TRUE(Above(log, list));
}

// A window the program brings to the front while it is minimised stays
// iconified (the window manager does not show it for that): the keyboard a
// person then gives another window of the program by a click is the
// person's choice, not held back for the minimised one. The window manager
// gave the list the keyboard as the log went, so the click moves no
// keyboard on the server: the click itself is the choice.
TEST_P(FrameOwnerDisplayTest, AMinimisedWindowBroughtToTheFrontHoldsBackNoLaterChoice) {
  if (!UnderWindowManager()) GTEST_SKIP() << "the window manager's iconified window is the point";
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 420, 300);
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 300, 200, 420, 300);
  ASSERT_TRUE(Up(list) && Up(log));
  ShowWindow(log, SW_MINIMIZE);
  ASSERT_TRUE(Serve([&] { return !tqv::testing::ShowsTopLevelNamed(Display(), "Transfer log"); }, 10000));
  ASSERT_TRUE(Serve([&] { return GetForegroundWindow() == list; }, 10000)) << "the keyboard did not pass on";
  ASSERT_TRUE(tqv::display::Sync(5000));
  SetForegroundWindow(log);
  ASSERT_TRUE(Serve([] { return tqv::display::Sync(5000); }, 10000));
  ASSERT_EQ(GetForegroundWindow(), log);
  ASSERT_EQ(tqv::display::KeyboardWindow(), reinterpret_cast<tqv::display::Key>(list));
  std::atomic<bool> done{false};
  Person person([&](Person& p) {
    p.ClickAt(list, POINT{60, 200});
    done = true;
  });
  EXPECT_TRUE(Serve([&] { return done.load() && GetForegroundWindow() == list; }, 10000))
      << "the click on the list was held back for the minimised window";
  person.Join();
  EXPECT_TRUE(IsIconic(log));
}

// Two windows, each with a field: a click on the one behind (its body, then
// the other's caption) makes it the window in front that gets the keys, as
// a person's desktop does with or without a window manager.
TEST_P(FrameOwnerDisplayTest, AClickOnAWindowMakesItTheOneThatGetsTheKeys) {
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 420, 300);
  HWND listField = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 24,
                                   list, nullptr, nullptr, nullptr);
  SetFocus(listField);
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 300, 200, 420, 300);
  HWND logField = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 24,
                                  log, nullptr, nullptr, nullptr);
  SetFocus(logField);
  ASSERT_TRUE(Up(list) && Up(log));
  ASSERT_TRUE(Above(log, list));
  auto text = [](HWND h) {
    char t[64] = "";
    GetWindowTextA(h, t, sizeof t);
    return std::string(t);
  };
  // A key as typed, to whatever window has the keyboard, once the screen
  // shows that window in front with it (a person types when the window
  // clicked has come forward; typed before the click was taken, the key
  // goes where the keyboard was).
  auto typeOnceInFront = [](const std::string& clicked, const char* key) {
    WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == clicked; }, 10000);
    Person::Run({"xdotool", "key", key});
  };
  std::atomic<int> step{0};
  Person person([&](Person& p) {
    // The list's body, away from the log over it.
    p.ClickAt(list, POINT{60, 200});
    typeOnceInFront("Station list", "k");
    WaitUntil([&] { return step.load() >= 1; }, 10000);
    // The log's caption, where the list does not cover it.
    p.ClickAt(log, POINT{300, GetSystemMetrics(SM_CYCAPTION) / 2 + 3});
    typeOnceInFront("Transfer log", "j");
  });
  EXPECT_TRUE(Serve([&] { return !text(listField).empty() || !text(logField).empty(); }, 10000));
  EXPECT_EQ(text(listField), "k") << "the keys stayed with the window in front";
  EXPECT_EQ(text(logField), "");
  EXPECT_TRUE(Above(list, log)) << "the window clicked stays behind";
  EXPECT_EQ(tqv::display::KeyboardWindow(), reinterpret_cast<tqv::display::Key>(list)) << "the active one to draw";
  step = 1;
  EXPECT_TRUE(Serve([&] { return text(logField) == "j" || text(listField).size() > 1; }, 10000));
  EXPECT_EQ(text(logField), "j") << "a click on the caption left the keys where they were";
  EXPECT_EQ(text(listField), "k");
  EXPECT_TRUE(Above(log, list));
  EXPECT_EQ(tqv::display::KeyboardWindow(), reinterpret_cast<tqv::display::Key>(log));
  person.Join();
}

INSTANTIATE_TEST_SUITE_P(Desktop, FrameOwnerDisplayTest, ::testing::Values(false, true), DesktopFixture::Name);

}  // namespace
