// The evaluator at the desktop (an Xvfb of the tests' own, with openbox or
// without a window manager), used by a person with xdotool: of two
// evaluators the one the person turns to shows the active caption and the
// other an inactive one; its dialogs of a fixed layout can neither be sized
// nor maximised nor minimised (not by a double click on the caption, not
// by the system menu, not by the window manager); and in the recording
// window's menus a letter two items share moves between them and Enter
// runs the one chosen; when one of its dialogs closes, by whatever way,
// the window it was shown for takes the keys again; and what is typed as
// a dialog opens replaces the value it offers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/caption_look.h"
#include "platform/testing/command_output.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/desktop_program_test.h"
#include "tests/integration/session/process_helper.h"
#include "tests/integration/zentrix/zentrix_windows.h"

namespace {
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

using zentrix_testing::kMain;
using zentrix_testing::kMainTitle;
using zentrix_testing::kWindow1;
using zentrix_testing::kWindow1Pattern;
using zentrix_testing::kWindow1Title;

class ZentrixDesktopDisplay : public tqv::testing::DesktopProgramTest {
 protected:
  void TearDown() override {
    if (second_) second_->Kill();
    DesktopProgramTest::TearDown();
  }
  // An evaluator started in a start folder of its own, on the sample recording or on none.
  std::unique_ptr<Child> Start(const std::string& folder, bool onSample) {
    auto child = std::make_unique<Child>();
    EXPECT_TRUE(zentrix_testing::StartEvaluator(*child, machine_.root() / folder, onSample));
    return child;
  }
  // The window of that title on the server, once it is shown there; 0 when it never is.
  static unsigned long Shown(const std::string& title) { return tqv::testing::WaitForStackedWindow(Display(), title); }
  // The shown window of that title of one process, once there; 0 when it never is.
  static unsigned long ShownOf(pid_t pid, const std::string& title) {
    unsigned long id = 0;
    WaitUntil([&] {
      const std::string out = tqv::testing::CommandOutput("xdotool search --all --onlyvisible --pid " +
                                                          std::to_string(pid) + " --name '^" + title + "$' 2>/dev/null");
      id = out.empty() ? 0 : std::stoul(out);
      return id != 0;
    });
    return id;
  }
  bool Visible(const std::string& caption) {
    auto d = client_.Describe(WindowRef::Caption(caption));
    return d.ok() && d.value.visible;
  }
  // How a window's caption looks on the screen.
  static std::string Looks(unsigned long id) {
    int w = 0, h = 0;
    const std::vector<std::uint32_t> px = tqv::testing::GrabWindow(Display(), id, &w, &h);
    return tqv::testing::CaptionLook(px, w, h);
  }
  // The person turns to the window: a click on its line where a window
  // manager gives the window clicked the keyboard, else the keyboard put on it.
  static void TurnTo(unsigned long id) {
    if (UnderWindowManager()) {
      RunXTool({"xdotool", "mousemove", "--window", std::to_string(id), "200", "60", "click", "1"});
    } else {
      RunXTool({"xdotool", "windowfocus", "--sync", std::to_string(id)});
    }
  }
  void Exit(Child& child, pid_t pid) {
    for (const WindowRow& row : client_.List(static_cast<DWORD>(pid)).value) {
      if (row.caption == kMainTitle && row.visible) {
        ASSERT_TRUE(client_.Menu(WindowRef::Handle(row.hwnd), "File|Exit").ok());
        break;
      }
    }
    EXPECT_EQ(child.Wait(20000), 0);
  }

  std::unique_ptr<Child> second_;
};

TEST_P(ZentrixDesktopDisplay, OfTwoEvaluatorsTheOneThePersonTurnsToShowsTheActiveCaption) {
  child_ = Start("first", false);
  const unsigned long first = ShownOf(child_->pid(), kMainTitle);
  second_ = Start("second", false);
  const unsigned long second = ShownOf(second_->pid(), kMainTitle);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // The second lies apart from the first, as a person would put it.
  ASSERT_EQ(RunXTool({"xdotool", "windowmove", "--sync", std::to_string(second), "300", "400"}), 0);
  std::vector<std::string> seen;
  for (unsigned long to : {first, second, first}) {
    const unsigned long other = to == first ? second : first;
    TurnTo(to);
    WaitUntil([&] { return Looks(to) == "active" && Looks(other) == "inactive"; }, 10000);
    seen.push_back(Looks(first) + "/" + Looks(second));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"active/inactive", "inactive/active", "active/inactive"}));
  Exit(*second_, second_->pid());
  Exit(*child_, child_->pid());
}

TEST_P(ZentrixDesktopDisplay, ItsDialogsCanNeitherBeSizedNorMaximisedNorMinimised) {
  child_ = Start("evaluator", true);
  ASSERT_NE(Shown(kWindow1Title), 0u);
  struct Dialog {
    WindowRef from;
    std::string menu;
    std::string title;
  };
  const std::vector<Dialog> dialogs = {{kMain, "File|Open...", "Open Recording"},
                                       {kWindow1, "View|Go to time...", "Go to Time"},
                                       {kWindow1, "File|Comment...", "Comment"},
                                       {kWindow1, "File|Print...", "Print"},
                                       {kWindow1, "File|Export values...", "Export Values"}};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(client_.Menu(d.from, d.menu).ok());
    const unsigned long id = Shown(d.title);
    ASSERT_NE(id, 0u);
    const ControlRow row = client_.Describe(WindowRef::Caption(d.title)).value;
    EXPECT_EQ(row.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0u) << "no sizing border, no boxes";
    tqv::testing::Geometry before;
    ASSERT_TRUE(tqv::testing::WindowGeometry(Display(), id, &before));
    // The window manager is told it keeps its size and offers no Maximize.
    tqv::testing::SizeLimits limits;
    WaitUntil([&] {
      limits = tqv::testing::NormalSizeLimits(Display(), id);
      return limits.maxWidth != 0;
    });
    EXPECT_EQ(limits.minWidth, before.width);
    EXPECT_EQ(limits.maxWidth, before.width);
    EXPECT_EQ(limits.minHeight, before.height);
    EXPECT_EQ(limits.maxHeight, before.height);
    if (UnderWindowManager()) {
      const std::vector<std::string> actions = tqv::testing::AllowedActions(Display(), id);
      for (const char* a : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_EQ(std::count(actions.begin(), actions.end(), a), 0) << a;
    }
    // The person double-clicks its caption, then picks Maximize from its
    // system menu by its letter; the menu still open then is closed.
    ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--window", std::to_string(id), "120", "10", "click", "--repeat", "2",
                        "--delay", "120", "1"}),
              0);
    ASSERT_EQ(KeysToWindow(d.title, {"alt+space"}), 0);
    const bool menu = WaitUntil([] { return FindWindowA("TqvMenuWindow", nullptr) != nullptr; }, 10000);
    EXPECT_TRUE(menu) << "the system menu";
    RunXTool({"xdotool", "key", "x"});
    if (FindWindowA("TqvMenuWindow", nullptr)) RunXTool({"xdotool", "key", "Escape"});
    WaitUntil([] { return FindWindowA("TqvMenuWindow", nullptr) == nullptr; }, 10000);
    tqv::testing::Geometry after;
    ASSERT_TRUE(tqv::testing::WindowGeometry(Display(), id, &after));
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(client_.Describe(WindowRef::Caption(d.title)).value.style & WS_MAXIMIZE, 0u);
    ASSERT_EQ(KeysToWindow(d.title, {"alt+F4"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Visible(d.title); })) << "closed";
  }
  Exit(*child_, child_->pid());
}

TEST_P(ZentrixDesktopDisplay, ALetterTwoItemsOfTheRecordingWindowShareMovesBetweenThemAndEnterRunsIt) {
  child_ = Start("evaluator", true);
  ASSERT_NE(Shown(kWindow1Title), 0u);
  auto groups = [&] {
    std::vector<RECT> out;
    for (const ControlRow& c : client_.Children(kWindow1).value)
      if (c.className == "DmGroup") out.push_back(c.rect);
    return out;
  };
  auto measuring = [&] {
    for (const ControlRow& c : client_.Children(kWindow1).value)
      if (c.className == "Static" && c.text.size() > 3 && c.text.substr(c.text.size() - 3) == " ms") return true;
    return false;
  };
  // View: "M" is Go to time's and Measure's: the second press reaches Measure.
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"alt+v", "m", "m", "Return"}), 0);
  EXPECT_TRUE(WaitUntil(measuring, 10000)) << "Measure is on";
  EXPECT_FALSE(Visible("Go to Time"));
  // View: "S" is Start's and Smaller curve area's.
  const std::vector<RECT> before = groups();
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"alt+v", "s", "s", "Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<RECT> now = groups();
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
      if (now[i].bottom - now[i].top < before[i].bottom - before[i].top) return true;
    return false;
  }, 10000)) << "the curve area is smaller";
  // File: "C" is Comment's and Close's.
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"alt+f", "c", "c", "Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(kWindow1Title); }, 10000)) << "the window is closed";
  EXPECT_FALSE(Visible("Comment"));
  Exit(*child_, child_->pid());
}

// A person closes each of the evaluator's dialogs (Esc, Return, its Close
// button, the close box) and presses Alt+F at once, without turning to the
// window again: the File menu of the window the dialog was shown for opens.
// The first row opens no dialog, the same keys on a window that never lost
// the keys.
TEST_P(ZentrixDesktopDisplay, WhenADialogClosesTheWindowItWasShownForTakesTheKeysAgain) {
  // The automatic printers are chosen among the machine's printers.
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  child_ = Start("evaluator", true);
  ASSERT_NE(Shown(kWindow1Title), 0u);
  ASSERT_NE(Shown(kMainTitle), 0u);
  enum class Closing { kNone, kEscape, kReturn, kCloseButton, kCloseBox };
  struct Row {
    std::string ownerPattern;  // the window the dialog is shown for, as xdotool's pattern
    WindowRef owner;
    std::vector<std::string> opening;
    std::string dialog;
    Closing closing;
  };
  const std::vector<Row> rows = {
      {kMainTitle, kMain, {}, "", Closing::kNone},
      {kWindow1Pattern, kWindow1, {}, "", Closing::kNone},
      {kMainTitle, kMain, {"alt+f", "o"}, "Open Recording", Closing::kEscape},
      {kMainTitle, kMain, {"alt+f", "a"}, "Automatic Printers", Closing::kReturn},
      {kWindow1Pattern, kWindow1, {"alt+f", "p"}, "Print", Closing::kCloseBox},
      {kWindow1Pattern, kWindow1, {"alt+f", "c", "Return"}, "Comment", Closing::kCloseButton},
      {kWindow1Pattern, kWindow1, {"alt+v", "m", "Return"}, "Go to Time", Closing::kReturn},
      {kWindow1Pattern, kWindow1, {"alt+v", "z"}, "Zoom", Closing::kEscape},
      {kWindow1Pattern, kWindow1, {"alt+f", "h"}, "Header", Closing::kCloseBox},
  };
  // The open menu of the evaluator (a window of its own), when there is one.
  auto openMenu = [&]() -> std::optional<WindowRow> {
    for (const WindowRow& row : client_.List(static_cast<DWORD>(child_->pid())).value)
      if (row.className == "TqvMenuWindow" && row.visible) return row;
    return std::nullopt;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dialog.empty() ? "no dialog on " + r.ownerPattern : r.dialog);
    if (r.dialog.empty()) {
      ASSERT_EQ(KeysToWindow(r.ownerPattern, {"alt+f"}), 0);
    } else {
      ASSERT_EQ(KeysToWindow(r.ownerPattern, r.opening), 0);
      const unsigned long dialog = Shown(r.dialog);
      ASSERT_NE(dialog, 0u);
      switch (r.closing) {
        case Closing::kEscape: ASSERT_EQ(KeysToWindow(r.dialog, {"Escape"}), 0); break;
        case Closing::kReturn: ASSERT_EQ(KeysToWindow(r.dialog, {"Return"}), 0); break;
        case Closing::kCloseButton: {
          RECT button{};
          for (const ControlRow& c : client_.Children(WindowRef::Caption(r.dialog)).value)
            if (c.className == "Button" && c.text == "Cl&ose") button = c.rect;
          ASSERT_NE(button.right, 0) << "its Close button";
          ASSERT_EQ(RunXTool({"xdotool", "mousemove", std::to_string((button.left + button.right) / 2),
                              std::to_string((button.top + button.bottom) / 2), "click", "1"}),
                    0);
          break;
        }
        case Closing::kCloseBox: {
          tqv::testing::Geometry at;
          ASSERT_TRUE(tqv::testing::WindowGeometry(Display(), dialog, &at));
          ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--window", std::to_string(dialog),
                              std::to_string(at.width - 13), "13", "click", "1"}),
                    0);
          break;
        }
        case Closing::kNone: break;
      }
      ASSERT_TRUE(WaitUntil([&] { return !Visible(r.dialog); }, 10000)) << "closed";
      // Alt+F at once, to whatever has the keyboard now.
      ASSERT_EQ(RunXTool({"xdotool", "key", "alt+f"}), 0);
    }
    std::optional<WindowRow> menu;
    EXPECT_TRUE(WaitUntil([&] { return (menu = openMenu()).has_value(); }, 10000)) << "no menu opened";
    if (menu) {
      // The menu hangs from the window's menu bar.
      const RECT owner = client_.Describe(r.owner).value.rect;
      EXPECT_GE(menu->rect.left, owner.left);
      EXPECT_LT(menu->rect.left, owner.left + 60);
      EXPECT_GT(menu->rect.top, owner.top);
      EXPECT_LT(menu->rect.top, owner.top + 80);
      RunXTool({"xdotool", "key", "Escape"});
      ASSERT_TRUE(WaitUntil([&] { return !openMenu(); }, 10000));
    }
  }
  Exit(*child_, child_->pid());
}

// A person opens a dialog that offers a value and types at once: what is
// typed replaces the value (the field's text selected as it opens), also
// when the dialog opens a second time on the value typed before.
TEST_P(ZentrixDesktopDisplay, WhatIsTypedAsADialogOpensReplacesTheValueItOffers) {
  child_ = Start("evaluator", true);
  ASSERT_NE(Shown(kWindow1Title), 0u);
  struct Row {
    std::vector<std::string> opening;  // keys to the recording window
    std::string dialog;
    std::string typed;
    std::string want;
  };
  const std::vector<Row> rows = {
      {{"alt+v", "m", "Return"}, "Go to Time", "5", "5"},  // offers "0"
      {{"alt+v", "z"}, "Zoom", "2", "2"},                  // offers "100"
      {{"alt+t", "s"}, "Save Template", "MYTPL", "MYTPL"}, // offers "NORMAL.TPL"
      {{"alt+v", "m", "Return"}, "Go to Time", "7", "7"},  // offers the "5" typed before
  };
  auto field = [&](const std::string& dialog) {
    for (const ControlRow& c : client_.Children(WindowRef::Caption(dialog)).value)
      if (c.className == "Edit") return c.text;
    return std::string("<no field>");
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dialog);
    ASSERT_EQ(KeysToWindow(kWindow1Pattern, r.opening), 0);
    ASSERT_NE(Shown(r.dialog), 0u);
    std::vector<std::string> keys;
    for (char c : r.typed) keys.emplace_back(1, c);
    ASSERT_EQ(KeysToWindow(r.dialog, keys), 0);
    EXPECT_TRUE(WaitUntil([&] { return field(r.dialog) == r.want; }, 10000)) << "the field holds " << field(r.dialog);
    ASSERT_EQ(KeysToWindow(r.dialog, {"Escape"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Visible(r.dialog); }, 10000)) << "closed";
  }
  Exit(*child_, child_->pid());
}

INSTANTIATE_TEST_SUITE_P(Desktop, ZentrixDesktopDisplay, ::testing::Values(false, true), tqv::testing::DesktopName);

}  // namespace
