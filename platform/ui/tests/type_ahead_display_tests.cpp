// Type-ahead on a real X11 display (an Xvfb of the test's own): keys and
// clicks a person gives while the program is busy reach, in order, the
// window that has the focus when each is taken, a box an earlier key opened
// included; and a program that throws away what waits in its queue does
// not stop the person's input for good. The modal loops that sleep until
// something comes for the thread wake when their window goes.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/ui/tests/display_person.h"

namespace {

using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

enum : int { kFirst = 101, kSecond = 102, kAsk = 103 };
constexpr UINT kMsgBusy = WM_APP + 1;
constexpr const char* kBoxCaption = "Question";

// What the program saw; the person's side sets `typed`.
struct Program {
  HWND window = nullptr;
  std::atomic<bool> busy{false}, typed{false}, flushed{false};
  std::atomic<int> answer{0};  // the box's answer, 0 while none
};
Program* g = nullptr;

// The program's question box (F2 or the Ask button).
void Ask() { g->answer = MessageBoxA(g->window, "Go on?", kBoxCaption, MB_OKCANCEL); }

LRESULT ProgramProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMsgBusy) {
    // Busy, serving nothing, until the person has typed and the display
    // has handed every key and click of it to the window's thread.
    g->busy = true;
    WaitUntil([] { return g->typed.load(); }, 20000);
    tqv::display::Sync(5000);
    tqv::display::Sync(5000);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == kAsk && HIWORD(wParam) == BN_CLICKED) {
    Ask();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::string Text(HWND h) {
  char t[256] = "";
  GetWindowTextA(h, t, sizeof t);
  return t;
}

class TypeAheadDisplayTest : public tqv::testing::PersonDisplayTest {
 protected:
  void SetUp() override {
    PersonDisplayTest::SetUp();
    if (IsSkipped()) return;
    g = &program_;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProgramProc;
    wc.lpszClassName = "TqvTypeAheadProgram";
    RegisterClassA(&wc);
    program_.window = CreateWindowExA(0, wc.lpszClassName, "Type ahead", WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40,
                                      320, 200, nullptr, nullptr, nullptr, nullptr);
    first_ = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 24,
                             program_.window, reinterpret_cast<HMENU>(kFirst), nullptr, nullptr);
    second_ = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 44, 200, 24,
                              program_.window, reinterpret_cast<HMENU>(kSecond), nullptr, nullptr);
    ask_ = CreateWindowExA(0, "Button", "Ask", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 80, 80, 24,
                           program_.window, reinterpret_cast<HMENU>(kAsk), nullptr, nullptr);
    ShowWindow(program_.window, SW_SHOW);
    SetFocus(first_);
    ASSERT_TRUE(Serve([&] { return Person::Viewable(program_.window); }));
  }
  void TearDown() override {
    if (program_.window && IsWindow(program_.window)) DestroyWindow(program_.window);
    g = nullptr;
    PersonDisplayTest::TearDown();
  }

  // The program's own loop: F2 asks (its accelerator), F3 throws away
  // whatever waits in the thread's queue, as programs do with input that
  // came while they were busy.
  static bool Serve(const std::function<bool()>& done, int ms = 20000) {
    return tqv::testing::ServeUntil(
        done,
        [](MSG* m) {
          if (m->message != WM_KEYDOWN) return false;
          if (m->wParam == VK_F2) {
            Ask();
            return true;
          }
          if (m->wParam == VK_F3) {
            MSG drop;
            while (PeekMessageA(&drop, nullptr, 0, 0, PM_REMOVE)) {
            }
            g->flushed = true;
            return true;
          }
          return false;
        },
        ms);
  }

  // The person's steps while the program is busy; a box left unanswered
  // is cancelled (the test fails on its answer) so the test ends.
  void WhileBusy(const std::function<void(Person&)>& steps) {
    Person person([&](Person& p) {
      if (!WaitUntil([] { return g->busy.load(); }, 20000)) return;
      steps(p);
      g->typed = true;
      if (!WaitUntil([] { return g->answer.load() != 0; }, 15000)) {
        if (HWND box = FindWindowA(nullptr, kBoxCaption)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      }
    });
    PostMessageA(program_.window, kMsgBusy, 0, 0);
    Serve([&] { return g->answer.load() != 0 && g->typed.load() && Done(); });
    person.Join();
    Serve([&] { return Done(); }, 5000);
  }
  std::function<bool()> Done = [] { return true; };

  Program program_;
  HWND first_ = nullptr, second_ = nullptr, ask_ = nullptr;
};

// F2 opens a box; Return, typed before the box was there, answers it, and
// the letters after it go to the field the focus comes back to.
TEST_F(TypeAheadDisplayTest, KeysTypedAheadOfABoxAnswerItAndGoOnToTheField) {
  Done = [&] { return Text(first_) == "ab"; };
  WhileBusy([&](Person& p) { p.Keys(program_.window, {"F2", "Return", "a", "b"}); });
  EXPECT_EQ(g->answer.load(), IDOK) << "the box was not answered by Return";
  EXPECT_EQ(Text(first_), "ab");
  EXPECT_EQ(Text(second_), "");
}

// A click into the second field, then keys: they go where the click put
// the focus. A click on Ask opens the box, which the Return after it
// answers.
TEST_F(TypeAheadDisplayTest, ClicksTypedAheadMoveTheFocusBeforeTheKeysAfterThemAreTaken) {
  Done = [&] { return Text(second_) == "xy"; };
  WhileBusy([&](Person& p) {
    p.Click(second_);
    p.Keys(program_.window, {"x", "y"});
    p.Click(ask_);
    p.Keys(program_.window, {"Return"});
  });
  EXPECT_EQ(g->answer.load(), IDOK) << "the box was not answered by Return";
  EXPECT_EQ(Text(first_), "");
  EXPECT_EQ(Text(second_), "xy");
}

// The program throws away what waits in its queue (the notice that its
// last key was served among it): the person's next keys still arrive.
TEST_F(TypeAheadDisplayTest, InputGoesOnAfterTheProgramThrowsAwayItsQueue) {
  Person person([&](Person& p) {
    p.Keys(program_.window, {"F3"});
    if (!WaitUntil([] { return g->flushed.load(); }, 20000)) return;
    p.Keys(program_.window, {"c", "d"});
  });
  EXPECT_TRUE(Serve([&] { return Text(first_) == "cd"; }, 15000)) << "the field holds \"" << Text(first_) << "\"";
  person.Join();
}

// What a window the program opens while the person types ahead saw of its
// menu: the Zoom in commands.
std::atomic<int> g_zoomIns{0};
constexpr UINT kZoomIn = 401, kZoomOut = 402;
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kZoomIn && lParam == 0) ++g_zoomIns;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The program opens a window of its own with a menu while the person types
// its menu's keys twice (as a large recording opens and a person zooms in
// twice at once): both reach that window, each as its own command.
TEST_F(TypeAheadDisplayTest, AcceleratorsTypedAheadOfTheWindowTheyAreForAreEachApplied) {
  g_zoomIns = 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "TqvTypeAheadRecording";
  RegisterClassA(&wc);
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, kZoomIn, "Zoom &in");
  AppendMenuA(view, MF_STRING, kZoomOut, "Zoom &out");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  HWND recording = CreateWindowExA(0, wc.lpszClassName, "Recording", WS_OVERLAPPEDWINDOW, 200, 120, 400, 300, nullptr,
                                   bar, nullptr, nullptr);
  // The program's window has the keys (the person's focus on it served).
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(program_.window)}), 0);
  Serve([] { return false; }, 300);
  Person person([&](Person& p) {
    if (!WaitUntil([] { return g->busy.load(); }, 20000)) return;
    Person::Run({"xdotool", "key", "--delay", "30", "alt+v", "i", "alt+v", "i"});
    g->typed = true;
  });
  // Busy until the keys are typed; the window opens at the end of it and is
  // brought to the front, as a program shows what it opened.
  g->busy = true;
  WaitUntil([] { return g->typed.load(); }, 20000);
  tqv::display::Sync(5000);
  ShowWindow(recording, SW_SHOW);
  SetForegroundWindow(recording);
  EXPECT_TRUE(Serve([] { return g_zoomIns.load() >= 2; }, 15000)) << "Zoom in was applied " << g_zoomIns.load()
                                                                     << " times of 2";
  person.Join();
  Serve([] { return false; }, 300);
  EXPECT_EQ(g_zoomIns.load(), 2);
  DestroyWindow(recording);
}

// A dialog of the window the program shows and hides again at once (a
// progress window, a dialog a key typed ahead closes), ten times: a key
// typed then reaches the window's field, also when the keyboard's coming to
// the dialog on the server is handed to the thread only after the dialog
// went.
TEST_F(TypeAheadDisplayTest, ADialogShownAndHiddenAtOnceLeavesTheKeysWithItsWindow) {
  DialogTemplate t;
  t.caption = "Progress";
  t.style |= WS_VISIBLE;
  t.items = {MakeDialogItem("Edit", "", 10, WS_BORDER | WS_TABSTOP, 7, 7, 100, 12)};
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(program_.window)}), 0);
  ASSERT_TRUE(Serve([&] { return GetFocus() == first_; }));
  std::string typed;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, program_.window, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    SetForegroundWindow(dialog);
    ASSERT_TRUE(Serve([&] { return Person::Viewable(dialog); }));
    ShowWindow(dialog, SW_HIDE);
    typed += "x";
    Person person([](Person&) { Person::Run({"xdotool", "key", "x"}); });
    EXPECT_TRUE(Serve([&] { return Text(first_) == typed; }, 10000))
        << "the field holds \"" << Text(first_) << "\", the hidden dialog's \"" << Text(GetDlgItem(dialog, 10)) << "\"";
    person.Join();
    DestroyWindow(dialog);
    if (Text(first_) != typed) break;
  }
}

// A menu open on the display while another thread closes its owner: the
// menu goes with the owner and its loop, asleep, ends at once.
TEST_F(TypeAheadDisplayTest, AMenuWhoseOwnerAnotherThreadClosesEndsItsLoop) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "First");
  std::atomic<bool> returned{false}, rescued{false};
  const DWORD self = GetCurrentThreadId();
  std::thread other([&] {
    if (!WaitUntil([] { HWND m = FindWindowA("TqvMenuWindow", nullptr); return m && Person::Viewable(m); }, 20000))
      return;
    SendMessageA(program_.window, WM_CLOSE, 0, 0);
    if (!WaitUntil([&] { return returned.load(); }, 10000)) {
      rescued = true;
      PostThreadMessageA(self, WM_NULL, 0, 0);
    }
  });
  TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, program_.window, nullptr);
  returned = true;
  other.join();
  DestroyMenu(menu);
  EXPECT_FALSE(IsWindow(program_.window));
  EXPECT_FALSE(rescued.load()) << "the menu's loop slept on after its owner went";
}

}  // namespace
