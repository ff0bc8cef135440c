// Two of the suite's programs (two evaluators, each in a process of its
// own) on an X11 display of the tests' own, used by a person with xdotool:
// a comment copied with Ctrl+C in one is pasted with Ctrl+V in the other,
// and the words selected there are pasted with the middle button; another
// X11 program (xclip) reads both selections on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/testing/command_output.h"
#include "platform/testing/x_test_display.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

// A selection's text as another X11 program reads it.
std::string Selection(const char* which) {
  return tqv::testing::CommandOutput(std::string("timeout 10 xclip -o -selection ") + which + " 2>/dev/null");
}

class ClipboardBetweenPrograms : public tqv::testing::DisplayProgramTest {
 protected:
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!tqv::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip is not installed";
    client_.SetTimeout(20000);
  }
  void TearDown() override {
    if (second_) second_->Kill();
    second_.reset();
    DisplayProgramTest::TearDown();
  }
  // The evaluator started on the sample recording (a copy in a folder of
  // its own), its comment window open; that window's text field.
  HWND StartWithComment(std::unique_ptr<Child>* child, const std::string& folder) {
    const fs::path start = machine_.root() / folder;
    fs::create_directories(start);
    for (const char* ext : {".CFG", ".DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / (std::string("FAULT") + ext),
                    start / (std::string("FAULT") + ext));
    *child = std::make_unique<Child>();
    const fs::path previous = fs::current_path();
    fs::current_path(start);
    const bool started =
        (*child)->Start({(tqv::testing::BuildBin() / "Zentrix").string(), (start / "FAULT.CFG").string()});
    fs::current_path(previous);
    EXPECT_TRUE(started);
    if (!started) return nullptr;
    const DWORD pid = static_cast<DWORD>((*child)->pid());
    HWND recording = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (recording = Window(pid, "[1]")) != nullptr; }, 20000));
    if (!recording) return nullptr;
    EXPECT_TRUE(WaitUntil([&] { return client_.Menu(WindowRef::Handle(recording), "File|Comment...").ok(); }, 20000));
    HWND comment = nullptr, field = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (comment = Window(pid, "Comment")) != nullptr; }, 20000));
    if (!comment) return nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      auto children = client_.Children(WindowRef::Handle(comment));
      if (!children.ok()) return false;
      for (const auto& c : children.value)
        if (c.className == "Edit" && c.visible) field = c.hwnd;
      return field != nullptr;
    }));
    return field;
  }
  // The visible top-level window of the process whose caption begins so.
  HWND Window(DWORD pid, const std::string& captionStart) {
    auto rows = client_.List(pid);
    if (!rows.ok()) return nullptr;
    for (const auto& r : rows.value)
      if (r.visible && r.caption.rfind(captionStart, 0) == 0) return r.hwnd;
    return nullptr;
  }
  std::string TextOf(HWND h) {
    auto t = client_.Text(WindowRef::Handle(h));
    return t.ok() ? t.value : "<no answer: " + t.error + ">";
  }
  // A person's click with the button in the middle of the control.
  int ClickOn(HWND h, const char* button) {
    auto d = client_.Describe(WindowRef::Handle(h));
    if (!d.ok()) return -3;
    const RECT& r = d.value.rect;
    return RunXTool({"xdotool", "mousemove", std::to_string((r.left + r.right) / 2),
                     std::to_string((r.top + r.bottom) / 2), "click", button});
  }
  static int Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "60"});
    return RunXTool(keys);
  }

  std::unique_ptr<Child> second_;
};

TEST_F(ClipboardBetweenPrograms, CopiedAndSelectedTextMovesFromOneProgramToAnother) {
  // The first: a comment typed, copied whole, its last word selected.
  HWND first = StartWithComment(&child_, "first");
  ASSERT_TRUE(first);
  ASSERT_EQ(KeysToWindow("Comment", {"r", "e", "l", "a", "y", "space", "o", "p", "e", "n", "ctrl+a", "ctrl+c", "End",
                                     "ctrl+shift+Left"}),
            0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(first) == "relay open"; })) << TextOf(first);
  EXPECT_TRUE(WaitUntil([] { return Selection("clipboard") == "relay open"; })) << Selection("clipboard");
  EXPECT_TRUE(WaitUntil([] { return Selection("primary") == "open"; })) << Selection("primary");

  // The second: Ctrl+V pastes the comment, the middle button the word.
  HWND second = StartWithComment(&second_, "second");
  ASSERT_TRUE(second);
  ASSERT_EQ(ClickOn(second, "1"), 0);
  ASSERT_EQ(Keys({"ctrl+v"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(second) == "relay open"; })) << TextOf(second);
  ASSERT_EQ(ClickOn(second, "2"), 0);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(second) == "relay openopen"; })) << TextOf(second);
  // The first program's text is as it was.
  EXPECT_EQ(TextOf(first), "relay open");
}

}  // namespace
