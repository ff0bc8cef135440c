// The evaluator on an X11 display (an Xvfb of the test's own) as a person
// meets it: the program started with a recording, its windows found and
// resized with xdotool, the screen's pixels read back from the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/x_server.h"
#include "zentrix/app/tests/zx_window_fixture.h"

namespace zxtest {
namespace {

tqv::testing::XServer g_server;
std::string g_skip;

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!tqv::testing::HaveProgram("xdotool")) {
      g_skip = "xdotool is not installed";
      return;
    }
    tqv::testing::StartXvfb(&g_server, &g_skip);
  }
  void TearDown() override { tqv::testing::StopXServer(&g_server); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

struct Geometry {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

std::string Xdotool(std::vector<std::string> args) {
  std::vector<std::string> argv = {"env", "DISPLAY=" + g_server.display, "timeout", "20", "xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// The top-level window whose title matches, with its place and size.
Geometry Find(const std::string& titlePattern) {
  Geometry g;
  const std::string ids = Xdotool({"search", "--sync", "--onlyvisible", "--name", titlePattern});
  if (ids.empty()) return g;
  g.id = std::stoul(ids);
  const std::string text = Xdotool({"getwindowgeometry", std::to_string(g.id)});
  std::smatch m;
  if (std::regex_search(text, m, std::regex("Position: (-?\\d+),(-?\\d+)"))) {
    g.x = std::stoi(m[1]);
    g.y = std::stoi(m[2]);
  }
  if (std::regex_search(text, m, std::regex("Geometry: (\\d+)x(\\d+)"))) {
    g.width = std::stoi(m[1]);
    g.height = std::stoi(m[2]);
  }
  return g;
}

bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class EvaluatorOnDisplay : public WindowTest {
 protected:
  void SetUp() override {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    WindowTest::SetUp();
  }
  void TearDown() override {
    if (pid_ > 0) {
      tqv::testing::Spawn({"kill", std::to_string(pid_)});
      tqv::testing::Reap(pid_, true);
    }
    if (g_skip.empty()) WindowTest::TearDown();
  }
  pid_t pid_ = -1;
};

TEST_F(EvaluatorOnDisplay, TheRecordingsWindowOpensBelowTheMainWindowAndItsCurvesFollowItsSize) {
  TestRecording rec = SineRecording(200);
  rec.digital.push_back({"START", [](int s) { return s >= 5 ? 1 : 0; }});
  WriteComtrade(start_, "FAULT", rec);
  pid_ = tqv::testing::Spawn({"env", "DISPLAY=" + g_server.display, "TQV_DISPLAY=x11",
                              (tqv::testing::BuildBin() / "Zentrix").string(), (start_ / "FAULT.CFG").string()});
  ASSERT_GT(pid_, 0);

  const Geometry main = Find("^Zentrix - Disturbance Evaluator$");
  const Geometry dist = Find("^\\[1\\] ");
  ASSERT_NE(main.id, 0u);
  ASSERT_NE(dist.id, 0u);
  EXPECT_GE(dist.y, main.y + main.height) << "the recording's window lies over the main window's menu bar";

  // A person makes the window wider and then narrower: the time scale's
  // canvas (white, below its axis line) reaches near the new right edge.
  // Caption and menu bar take 43 pixels; the time scale's plain strip lies
  // 19 to 23 pixels into the client area; frame and right margin 19 pixels.
  const int y = 43 + 21;
  const unsigned long id = dist.id;
  for (const int width : {dist.width + 240, dist.width - 200}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(Xdotool({"windowsize", std::to_string(id), std::to_string(width), std::to_string(dist.height)}), "");
    const int x = width - 3 - 16 - 6;
    std::uint32_t seen = 0;
    EXPECT_TRUE(Eventually([&] {
      int w = 0, h = 0;
      const std::vector<std::uint32_t> pixels = tqv::testing::GrabWindow(g_server.display, id, &w, &h);
      if (w != width || pixels.empty() || y >= h) return false;
      seen = pixels[static_cast<size_t>(y) * w + x];
      return seen == 0xFFFFFF;
    })) << "pixel " << x << "," << y << " is " << std::hex << seen << ", not the time scale's white";
  }
}

// DISPLAY names a server that is not there. The evaluator started by a
// person says so and ends with 1; started hidden, as the suite starts its
// programs, or as a COM server, it says that its windows stay off screen
// and goes on (until the test ends it).
TEST_F(WindowTest, ADisplayThatCannotBeOpenedEndsAPersonsProgramOnly) {
  struct Case {
    const char* how;
    std::string environment;
    std::string arguments;
    const char* said;
    int code;
  };
  const std::string program = (tqv::testing::BuildBin() / "Zentrix").string();
  // The program's messages go to a file; once it said something about the
  // display (or ended), the script gives it two seconds to end (a program
  // that says it ends is still running for a moment after it said so),
  // then tells whether it still runs, ends it and gives its exit code.
  const std::string watch =
      " 2>display.err & pid=$!; n=0;"
      " while ! grep -q display: display.err && kill -0 $pid 2>/dev/null && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done;"
      " n=0; while kill -0 $pid 2>/dev/null && [ $n -lt 20 ]; do sleep 0.1; n=$((n+1)); done;"
      " if kill -0 $pid 2>/dev/null; then echo running; kill $pid; fi; wait $pid; echo rc=$?; cat display.err";
  for (const Case& c : {Case{"by a person", "", "", "cannot open display :987; the program ends", 1},
                        Case{"hidden", "TQV_SHOW_STATE=0", "", "windows stay off screen", -1},
                        Case{"as a server", "", "-Embedding", "windows stay off screen", -1}}) {
    SCOPED_TRACE(c.how);
    // The file goes first: the watch must never read what the case before
    // left in it while this case's program is still being started.
    const std::string out = RunProgram({"env", "DISPLAY=:987", "TQV_DISPLAY=x11", "sh", "-c",
                                        "rm -f display.err; " + c.environment + " '" + program + "' " +
                                            c.arguments + watch});
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (c.code >= 0) {
      EXPECT_EQ(out.find("running"), std::string::npos) << out;
      EXPECT_NE(out.find("rc=" + std::to_string(c.code) + "\n"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find("running"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace zxtest
