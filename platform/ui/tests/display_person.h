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
    if (!StartXvfb(&server, &skip)) return;
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("TQV_DISPLAY", "x11", 1);
  }
  void TearDown() override { StopXServer(&server); }
  static inline XServer server;
  static inline std::string skip;
};

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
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
  // A click at a point of a top-level window (its own coordinates).
  void ClickAt(HWND root, POINT p) {
    Run({"xdotool", "mousemove", "--window", Id(root), std::to_string(p.x), std::to_string(p.y), "click", "1"});
  }
  void Click(HWND control) {
    HWND root = GetAncestorRoot(control);
    RECT r, c;
    GetWindowRect(root, &r);
    GetClientRect(control, &c);
    POINT p{c.right / 2, c.bottom / 2};
    ClientToScreen(control, &p);
    ClickAt(root, POINT{p.x - r.left, p.y - r.top});
  }
  // Opens the first menu of the bar with a click and picks its item (the
  // index among the items that are not separators) with the arrow keys.
  void PickFromFirstMenu(HWND frame, int item) {
    ClickAt(frame, POINT{14, 3 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2});
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = FindWindowA("TqvMenuWindow", nullptr)) && Viewable(menu); }, 20000);
    std::vector<std::string> keys(static_cast<size_t>(item) + 1, "Down");
    keys.push_back("Return");
    Keys(frame, keys);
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
