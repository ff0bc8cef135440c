// The captions on the display, without a window manager and under openbox
// (those cases skip without it): the window the person works in shows an
// active caption and every other window an inactive one, as the person
// goes from window to window, and a dialog's caption is the active one while
// it is up, its owner's again once it ends. Skipped without Xvfb or
// xdotool.
#include <gtest/gtest.h>

#include "platform/testing/caption_look.h"
#include "platform/ui/tests/window_state_fixture.h"

namespace {

using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
using namespace tqv::ui::tests;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class CaptionDisplayTest : public DesktopFixture {
 protected:
  // How the window's caption looks on the screen.
  static std::string Looks(HWND h) {
    int w = 0, hgt = 0;
    const std::string id = Person::Id(h);
    if (id == "0") return "not shown";
    const std::vector<std::uint32_t> px = tqv::testing::GrabWindow(Display(), std::stoul(id), &w, &hgt);
    return tqv::testing::CaptionLook(px, w, hgt);
  }
  // The person turns to the window: a click on it where a window manager
  // gives the window clicked the keyboard, else the keyboard put on it.
  static void TurnTo(Person& p, HWND w) {
    if (UnderWindowManager()) {
      p.ClickAt(w, POINT{60, 200});
    } else {
      Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(w)});
    }
  }
};

TEST_P(CaptionDisplayTest, TheWindowThePersonTurnsToShowsTheActiveCaptionAndTheOtherAnInactiveOne) {
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  HWND log = Frame("Transfer log", WS_OVERLAPPEDWINDOW, 640, 60, 500, 400);
  ASSERT_TRUE(Up(list) && Up(log));
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  Person person([&](Person& p) {
    auto look = [&](HWND active, HWND inactive) {
      WaitUntil([&] { return Looks(active) == "active" && Looks(inactive) == "inactive"; }, 10000);
      seen.push_back(Looks(list) + "/" + Looks(log));
    };
    TurnTo(p, list);
    look(list, log);
    TurnTo(p, log);
    look(log, list);
    TurnTo(p, list);
    look(list, log);
    done = true;
  });
  Serve([&] { return done.load(); }, 90000);
  person.Join();
  EXPECT_EQ(seen, (std::vector<std::string>{"active/inactive", "inactive/active", "active/inactive"}));
}

TEST_P(CaptionDisplayTest, ADialogShowsTheActiveCaptionWhileItIsUpAndItsOwnerAgainAfterwards) {
  HWND list = Frame("Station list", WS_OVERLAPPEDWINDOW, 40, 60, 500, 400);
  AddBarsAndList(list);
  ASSERT_TRUE(Up(list));
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  Person person([&](Person& p) {
    TurnTo(p, list);
    WaitUntil([&] { return Looks(list) == "active"; }, 10000);
    seen.push_back("list " + Looks(list));
    // File > Save opens the program's "Station tools" dialog.
    p.Keys(list, {"alt+f", "s"});
    HWND tools = p.WaitForWindow("Station tools");
    WaitUntil([&] { return tools && Looks(tools) == "active" && Looks(list) == "inactive"; }, 10000);
    seen.push_back("tools " + (tools ? Looks(tools) : "missing") + ", list " + Looks(list));
    if (tools) p.Keys(tools, {"Escape"});
    WaitUntil([&] { return !FindWindowA(nullptr, "Station tools") && Looks(list) == "active"; }, 10000);
    seen.push_back("list " + Looks(list));
    done = true;
  });
  Serve([&] { return done.load(); }, 90000);
  person.Join();
  EXPECT_EQ(seen, (std::vector<std::string>{"list active", "tools active, list inactive", "list active"}));
}

INSTANTIATE_TEST_SUITE_P(Desktop, CaptionDisplayTest, ::testing::Values(false, true), DesktopFixture::Name);

}  // namespace
