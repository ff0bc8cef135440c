#pragma once
// An X display for a whole test program and a person's keys on it: the
// environment starts an Xvfb of the program's own before the first test
// (every process the tests start inherits DISPLAY and TQV_DISPLAY=x11) and
// ends it after the last; without Xvfb or xdotool the tests skip with the
// reason, and with an Xvfb that gets no display the program fails. Register it once per program:
//   ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new tqv::testing::XDisplayEnvironment);
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/command_output.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/x_server.h"

namespace tqv::testing {

class XDisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!HaveProgram("xdotool")) {
      SkipReason() = "xdotool is not installed";
      return;
    }
    if (!StartXvfb(&Server(), &SkipReason())) {
      // Installed but without a display of its own: the tests fail (they
      // are not run), rather than pass having checked nothing.
      if (HaveProgram("Xvfb")) ADD_FAILURE() << SkipReason();
      return;
    }
    setenv("DISPLAY", Server().display.c_str(), 1);
    setenv("TQV_DISPLAY", "x11", 1);
  }
  void TearDown() override { StopXServer(&Server()); }
  // Why the display tests skip ("" when the display is there).
  static std::string& SkipReason() {
    static std::string why;
    return why;
  }
  static XServer& Server() {
    static XServer server;
    return server;
  }
};

// Runs an X tool to its end; one that runs 20 s is killed.
inline int RunXTool(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv);
  if (pid < 0) return -2;
  for (int i = 0; i < 2000; ++i) {
    int code = Reap(pid, false);
    if (code != -1) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  return Reap(pid, true);
}

// The named X property of the top-level window of that exact title as
// xprop prints it ("WM_CLASS(STRING) = \"zentrix\", \"Zentrix\"").
inline std::string TopLevelProperty(const std::string& title, const std::string& property) {
  return CommandOutput("for w in $(xdotool search --name '^" + title + "$'); do xprop -id $w " + property +
                       "; done 2>/dev/null");
}

// The sizes of the pictures of the _NET_WM_ICON of the top-level window of
// that exact title ("32x32 16x16"), "" when it has none.
inline std::string TopLevelIconSizes(const std::string& display, const std::string& title) {
  std::string sizes;
  std::string ids = CommandOutput("xdotool search --name '^" + title + "$' 2>/dev/null");
  for (size_t at = 0; at < ids.size();) {
    size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(at, end - at);
    at = end + 1;
    if (id.empty()) continue;
    const std::vector<std::uint32_t> icon = CardinalProperty(display, std::stoul(id), "_NET_WM_ICON");
    for (size_t i = 0; i + 1 < icon.size(); i += 2 + static_cast<size_t>(icon[i]) * icon[i + 1]) {
      sizes += (sizes.empty() ? "" : " ") + std::to_string(icon[i]) + "x" + std::to_string(icon[i + 1]);
    }
  }
  return sizes;
}

// Waits until a top-level window of that exact title is on the screen, as
// a person waits to see a window before clicking into it: a window the
// program has just shown may not be mapped yet, and a click there goes to
// the window beneath. 0 when it is.
inline int WaitOnScreen(const std::string& title) {
  const char* display = std::getenv("DISPLAY");
  return display && WaitUntil([&] { return ViewableWindowMatching(display, title) != 0; }, 20000) ? 0 : 1;
}

// Waits until the top-level window of that exact title has the keyboard on
// the server, as a person waits to see a window the program brings up come
// to the front before turning to another one: on a loaded machine the
// window is on the screen a while before the program's keyboard reaches
// it, and keys typed meanwhile go where the program has its focus, which
// is that window already. 0 when it has the keyboard.
inline int WaitForKeyboard(const std::string& title) {
  const char* display = std::getenv("DISPLAY");
  return display && WaitUntil([&] { return FocusedTopLevel(display) == title; }, 20000) ? 0 : 1;
}

// The top-level window of that exact title gets the keyboard once it is on
// the screen (the server refuses the keyboard to one that is not mapped:
// BadMatch), and xdotool waits until it has it; then the keys go to the
// server as a person types them (in one chain with the search, xdotool
// leaves a key held down). 0 when both ran.
inline int KeysToWindow(const std::string& title, const std::vector<std::string>& keys) {
  const char* display = std::getenv("DISPLAY");
  unsigned long window = 0;
  if (!display || !WaitUntil([&] { return (window = ViewableWindowMatching(display, title)) != 0; }, 20000)) return 101;
  const int focused = RunXTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  if (focused != 0) return 100 + focused;
  std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return RunXTool(argv);
}

// A person's click at (x, y) of the window whose title matches pattern (as
// for KeysToWindow), once it is on the screen. 0 when the click ran.
inline int ClickInWindow(const std::string& pattern, int x, int y) {
  const char* display = std::getenv("DISPLAY");
  unsigned long window = 0;
  if (!display || !WaitUntil([&] { return (window = ViewableWindowMatching(display, pattern)) != 0; }, 20000)) return 101;
  return RunXTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                   "click", "1"});
}

}  // namespace tqv::testing
