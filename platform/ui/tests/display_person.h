#pragma once
// A person at an X11 display of the test's own (Xvfb), for tests of windows
// that wait for a person: the steps run on a thread of their own while the
// window's thread waits in a modal loop (or serves the program's loop), and
// act only through xdotool's keys and clicks. A dialog the steps waited for
// and left open is cancelled at the end, so a test that went wrong fails
// instead of waiting for ever.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace tqv::testing {

// Xvfb for the whole test program; the toolkit is asked for the display.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!HaveProgram("xdotool")) {
      skip = "xdotool is not installed";
      return;
    }
    if (!StartXvfb(&server, &skip)) {
      // Installed but without a display of its own: the tests fail (they
      // are not run), rather than pass having checked nothing.
      if (HaveProgram("Xvfb")) ADD_FAILURE() << skip;
      return;
    }
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("TQV_DISPLAY", "x11", 1);
  }
  void TearDown() override { StopXServer(&server); }
  static inline XServer server;
  static inline std::string skip;
};

// A test of windows the person answers: skipped without the display; the
// session's broker in the process and a fresh machine; the unattended
// policy would have answered long ago. A fixture that adds to SetUp calls
// this one first and returns when it skipped.
class PersonDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    setenv("TQV_DIALOG_IDLE_MS", "50", 1);
  }
  void TearDown() override { unsetenv("TQV_DIALOG_IDLE_MS"); }
  FreshMachine machine_;
};

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The thread's messages served as the program's own loop serves them
// (preTranslate: its accelerators or dialog keys, true when it took the
// message) until done; false after ms.
inline bool ServeUntil(const std::function<bool()>& done, const std::function<bool(MSG*)>& preTranslate,
                       int ms = 60000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!preTranslate(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class Person {
 public:
  explicit Person(std::function<void(Person&)> steps)
      : thread_([this, steps] {
          steps(*this);
          std::lock_guard<std::mutex> lock(mu_);
          for (HWND d : seen_) {
            if (!WaitUntil([&] { return !IsWindow(d) || !IsWindowVisible(d); }, 20000))
              PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
          }
        }) {}
  ~Person() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  static std::string Id(HWND h) {
    return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h)));
  }
  // Its pixels can be read from the server: it is mapped and shown.
  static bool Viewable(HWND h) {
    std::string id = Id(h);
    if (id == "0") return false;
    int w = 0, hgt = 0;
    return !GrabWindow(XvfbEnvironment::server.display, std::stoul(id), &w, &hgt).empty();
  }
  // A top-level window with the caption (class: any when null), shown on
  // the screen, other than besides; null after 20 s.
  HWND WaitForWindow(const char* className, const char* caption, HWND besides = nullptr) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
          HWND h = FindWindowA(className, caption);
          if (h && h != besides && IsWindowVisible(h) && Viewable(h)) found = h;
          return found != nullptr;
        },
        20000);
    if (found) {
      std::lock_guard<std::mutex> lock(mu_);
      seen_.push_back(found);
    }
    return found;
  }
  HWND WaitForWindow(const std::string& caption, HWND besides = nullptr) {
    return WaitForWindow(nullptr, caption.c_str(), besides);
  }
  // Text typed into the window's focus control; a line feed at its end is Enter.
  void Type(HWND window, std::string text) {
    const bool enter = !text.empty() && text.back() == '\n';
    if (enter) text.pop_back();
    if (!text.empty()) Run({"xdotool", "windowfocus", "--sync", Id(window), "type", "--delay", "15", text});
    if (enter) Keys(window, {"Return"});
  }
  // Keys by name ("Return", "Tab", "End", "ctrl+p", ...).
  void Keys(HWND window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", Id(window), "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
  }
  // A click at a point of a top-level window (its own coordinates);
  // button 3 is the right one.
  void ClickAt(HWND root, POINT p, int button = 1) {
    Run({"xdotool", "mousemove", "--window", Id(root), std::to_string(p.x), std::to_string(p.y), "click",
         std::to_string(button)});
  }
  // A point of a window's client area in its top-level window's coordinates.
  static POINT InRoot(HWND hwnd, POINT client) {
    HWND root = GetAncestorRoot(hwnd);
    RECT r;
    GetWindowRect(root, &r);
    ClientToScreen(hwnd, &client);
    return POINT{client.x - r.left, client.y - r.top};
  }
  void Click(HWND control) {
    RECT c;
    GetClientRect(control, &c);
    ClickAt(GetAncestorRoot(control), InRoot(control, POINT{c.right / 2, c.bottom / 2}));
  }
  // Opens the first menu of the bar with a click and picks its item (the
  // index among the items that are not separators) with the arrow keys. On
  // a loaded machine a click can come before the window is ready for it:
  // the person clicks again while no menu shows.
  bool PickFromFirstMenu(HWND frame, int item) {
    HWND menu = nullptr;
    for (int i = 0; i < 5 && !menu; ++i) {
      Run({"xdotool", "windowraise", Id(frame)});
      ClickAt(frame, POINT{14, 3 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2});
      WaitUntil([&] { return (menu = FindWindowA("TqvMenuWindow", nullptr)) && Viewable(menu); }, 4000);
    }
    if (!menu) return false;
    std::vector<std::string> keys(static_cast<size_t>(item) + 1, "Down");
    keys.push_back("Return");
    Keys(frame, keys);
    return true;
  }

  static int Run(const std::vector<std::string>& argv) {
    pid_t pid = Spawn(argv);
    return pid < 0 ? -2 : Reap(pid, true);
  }

 private:
  std::mutex mu_;
  std::vector<HWND> seen_;
  std::thread thread_;
};

}  // namespace tqv::testing
