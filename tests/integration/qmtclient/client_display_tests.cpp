// The parameter setting window on an X11 display (an Xvfb of the tests'
// own), driven as a person drives it: xdotool moves the pointer, clicks and
// types; message boxes are real windows that wait for the person.
#include "client_window_fixture.h"
#include "platform/testing/x_test_display.h"

namespace {

using namespace qmtclient_process;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tqv::testing::XDisplayEnvironment);
const std::string& Display() { return tqv::testing::XDisplayEnvironment::Server().display; }
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;

class ClientDisplayTest : public ClientWindowTest {
 protected:
  void SetUp() override {
    if (!tqv::testing::XDisplayEnvironment::SkipReason().empty())
      GTEST_SKIP() << tqv::testing::XDisplayEnvironment::SkipReason();
    ClientWindowTest::SetUp();
  }
  void TearDown() override {
    // A box left up (a failure) is answered, so the window can close.
    for (int i = 0; i < 20 && IllegalValueBoxes() > 0; ++i)
      ui_.Click(WindowRef::Caption("Illegal value"), ControlRef::Text("OK"));
    ClientWindowTest::TearDown();
  }
  // The row's text box that shows the text.
  std::optional<tqv::ui::remote::ControlRow> TextBox(const std::string& shown) {
    for (const auto& c : ui_.Children(Window()).value)
      if (c.className == "Edit" && c.text == shown && c.visible) return c;
    return std::nullopt;
  }
  std::string TextOf(HWND h) {
    auto t = ui_.Text(WindowRef::Handle(h));
    return t.ok() ? t.value : "<gone>";
  }
  // The "Illegal value" boxes up now.
  int IllegalValueBoxes() {
    int n = 0;
    for (const auto& row : ui_.List().value) n += row.caption == "Illegal value" ? 1 : 0;
    return n;
  }
  int IllegalValueBoxesShown(DWORD pid) {
    int n = 0;
    for (const auto& shown : ui_.Transcript(pid).value)
      n += shown.kind == "MessageBox" && shown.caption == "Illegal value" ? 1 : 0;
    return n;
  }
};

TEST_F(ClientDisplayTest, AValueOutOfRangeShowsOneBoxAndTheFocusComesBackToTheField) {
  OpenWindow();
  const DWORD pid = Pid();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EnterValue("80", "75");  // Line angle: an edit the person made before
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::HasTopLevelNamed(Display(), kTitle); }));
  // The client's icon 225 is its window's X11 icon.
  EXPECT_EQ(tqv::testing::TopLevelIconSizes(Display(), kTitle), "32x32 16x16");
  auto field = TextBox("50.0");  // Line length, 0.1 to 1000
  ASSERT_TRUE(field) << Scene();
  const RECT r = field->rect;
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string((r.left + r.right) / 2),
                  std::to_string((r.top + r.bottom) / 2), "click", "1"}),
            0);
  // The field selects its text when it takes the focus: typing replaces it.
  ASSERT_EQ((KeysToWindow(kTitle, {"5", "0", "0", "0"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "5000"; })) << TextOf(field->hwnd);
  ASSERT_EQ(KeysToWindow(kTitle, {"Tab"}), 0);

  // One box, and it stays one while it waits for the person.
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() > 0 || ClientProcesses().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(ClientProcesses().empty()) << "the client died";
  ASSERT_EQ(IllegalValueBoxes(), 1);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::HasTopLevelNamed(Display(), "Illegal value"); }));

  // The person clicks its OK (a box is kept in the transcript once answered).
  std::optional<tqv::ui::remote::ControlRow> ok;
  for (const auto& c : ui_.Children(WindowRef::Caption("Illegal value")).value)
    if (c.text == "OK") ok = c;
  ASSERT_TRUE(ok) << Scene();
  const RECT box = ui_.Describe(WindowRef::Caption("Illegal value")).value.rect;
  ASSERT_EQ(RunXTool({"xdotool", "search", "--sync", "--name", "^Illegal value$", "mousemove", "--window", "%1",
                  std::to_string((ok->rect.left + ok->rect.right) / 2 - box.left),
                  std::to_string((ok->rect.top + ok->rect.bottom) / 2 - box.top), "click", "1"}),
            0);
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() == 0; })) << Scene();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(IllegalValueBoxesShown(pid), 1);
  EXPECT_EQ(IllegalValueBoxes(), 0);
  ASSERT_FALSE(ClientProcesses().empty()) << "the client died";
  EXPECT_EQ(TextOf(field->hwnd), "5000") << "the field keeps what was typed";

  // The focus is back in the field with its text selected: what the person
  // types now replaces it, and leaving with a good value is quiet.
  ASSERT_EQ((KeysToWindow(kTitle, {"7", "Tab"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "7.0"; })) << TextOf(field->hwnd);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(IllegalValueBoxesShown(pid), 1);

  // Nothing was lost: both edits are saved.
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(ValueLine("2103"), "2103\t75\t80\t80\t80");
  EXPECT_EQ(ValueLine("2102"), "2102\t7.0\t50.0\t50.0\t50.0");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
