// The parameter setting window on an X11 display (an Xvfb of the tests'
// own), driven as a person drives it: xdotool moves the pointer, clicks and
// types; message boxes are real windows that wait for the person.
#include <signal.h>

#include "client_window_display_fixture.h"
#include "platform/testing/x_test_display.h"

namespace {

using namespace qmtclient_process;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tqv::testing::XDisplayEnvironment);
const std::string& Display() { return tqv::testing::XDisplayEnvironment::Server().display; }
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;

constexpr int kReadBackBox = 216;  // Customize: "Read back after writing to the terminal"

class ClientDisplayTest : public ClientWindowDisplayTest {
 protected:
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
  // The person clicks the OK button of the "Illegal value" box up now.
  void ClickIllegalValueOk() {
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), "Illegal value"); }));
    std::optional<tqv::ui::remote::ControlRow> ok;
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& c : ui_.Children(WindowRef::Caption("Illegal value")).value)
        if (c.text == "OK") ok = c;
      return ok.has_value();
    })) << Scene();
    const RECT box = ui_.Describe(WindowRef::Caption("Illegal value")).value.rect;
    ASSERT_EQ(tqv::testing::ClickInWindow("Illegal value", (ok->rect.left + ok->rect.right) / 2 - box.left,
                                          (ok->rect.top + ok->rect.bottom) / 2 - box.top),
              0);
    ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() == 0; })) << Scene();
  }
  // A person's click at a point of the screen.
  static void ClickAt(int x, int y) {
    ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  }
  // The tree's selected element (its path).
  std::string SelectedElement() {
    for (const auto& item : ui_.Items(Window(), ControlRef::Id(kTree)).value)
      if (item.selected && !item.columns.empty()) return item.columns[0];
    return "<none>";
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

  // One box, and it stays one while it waits for the person: once it has
  // the keyboard and the client has served an action given to it, a second
  // box that its taking the focus brought about would be up as well.
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() > 0 || ClientProcesses().empty(); }));
  ASSERT_FALSE(ClientProcesses().empty()) << "the client died";
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == "Illegal value"; })) << Scene();
  ASSERT_TRUE(ui_.Keys(WindowRef::Caption("Illegal value"), "Right").ok());  // its one button keeps the focus
  ASSERT_EQ(IllegalValueBoxes(), 1);

  // The person clicks its OK (a box is kept in the transcript once answered).
  ClickIllegalValueOk();
  ASSERT_FALSE(ClientProcesses().empty()) << "the client died";
  EXPECT_EQ(TextOf(field->hwnd), "5000") << "the field keeps what was typed";

  // The focus is back in the field with its text selected: what the person
  // types now replaces it, and leaving with a good value is quiet.
  ASSERT_EQ((KeysToWindow(kTitle, {"7", "Tab"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "7.0"; })) << TextOf(field->hwnd);

  // Nothing was lost: both edits are saved. The save is served after the
  // person's keys: a box that answering OK or leaving the field brought
  // about is in the transcript by then.
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(IllegalValueBoxesShown(pid), 1);
  EXPECT_EQ(ValueLine("2103"), "2103\t75\t80\t80\t80");
  EXPECT_EQ(ValueLine("2102"), "2102\t7.0\t50.0\t50.0\t50.0");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A value the field's check refuses passes no way out of the field: a click
// on another element in the tree and a menu command each show one box and
// leave the field with the typed value and the focus; corrected, Tab moves
// on to the next field and both values are saved.
TEST_F(ClientDisplayTest, ARefusedValuePassesNoWayOutOfItsField) {
  OpenWindow();
  const DWORD pid = Pid();
  const std::string general = "Terminal 7\\Distance protection\\General";
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), general).ok());
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), kTitle); }));
  auto field = TextBox("50.0");  // Line length, 0.1 to 1000
  ASSERT_TRUE(field) << Scene();
  ClickAt((field->rect.left + field->rect.right) / 2, (field->rect.top + field->rect.bottom) / 2);
  ASSERT_EQ((KeysToWindow(kTitle, {"5", "0", "0", "0"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "5000"; })) << TextOf(field->hwnd);

  // A click on another element (the terminal, the tree's first row).
  const auto tree = Child(kTree);
  ASSERT_TRUE(tree);
  ClickAt(tree->rect.left + 40, tree->rect.top + 9);
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() > 0; })) << "no box after a click in the tree";
  ClickIllegalValueOk();
  EXPECT_EQ(SelectedElement(), general);
  EXPECT_EQ(TextOf(field->hwnd), "5000") << "the refused value is shown as typed, never as accepted";
  EXPECT_EQ(IllegalValueBoxesShown(pid), 1);

  // A menu command: View > Refresh.
  ASSERT_EQ((KeysToWindow(kTitle, {"alt+v", "r"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() > 0; })) << "no box before View > Refresh";
  ClickIllegalValueOk();
  EXPECT_EQ(TextOf(field->hwnd), "5000");
  EXPECT_EQ(IllegalValueBoxesShown(pid), 2);

  // Corrected, Tab goes to the next field (Line angle), whose text a
  // person's typing replaces.
  ASSERT_EQ((KeysToWindow(kTitle, {"7", "Tab", "7", "5"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "7.0"; })) << TextOf(field->hwnd);
  ASSERT_TRUE(WaitUntil([&] { return TextBox("75").has_value(); })) << "Tab reached no field\n" << Scene();
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(ValueLine("2102"), "2102\t7.0\t50.0\t50.0\t50.0");
  EXPECT_EQ(ValueLine("2103"), "2103\t75\t80\t80\t80");
  EXPECT_EQ(IllegalValueBoxesShown(pid), 2);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A value pasted from a table holds a tab; the value file keeps the setting
// groups of a parameter on one line separated by tabs. Saved, the paste
// would have emptied group 1 and moved every other group's value one on:
// the save is refused with the reason, and the file keeps its line until
// the person has put a value without one.
TEST_F(ClientDisplayTest, AValuePastedWithATabIsRefusedAndTheFileKeepsItsGroups) {
  OpenWindow();
  const DWORD pid = Pid();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), kTitle); }));
  const std::string before = ValueLine("2102");
  ASSERT_EQ(before, "2102\t50.0\t50.0\t50.0\t50.0");
  auto field = TextBox("50.0");  // Line length, 0.1 to 1000, step 0.1
  ASSERT_TRUE(field) << Scene();

  tqv::testing::ClipboardOwner table;  // another program that copied a row of cells
  ASSERT_TRUE(table.Start(Display(), "\t7"));
  ClickAt((field->rect.left + field->rect.right) / 2, (field->rect.top + field->rect.bottom) / 2);
  ASSERT_EQ((KeysToWindow(kTitle, {"ctrl+v"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "\t7"; })) << TextOf(field->hwnd);
  table.Stop();

  ASSERT_EQ((KeysToWindow(kTitle, {"ctrl+s"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return IllegalValueBoxes() > 0 || ValueLine("2102") != before; })) << Scene();
  EXPECT_EQ(ValueLine("2102"), before) << "a value with a tab was saved";
  ASSERT_EQ(IllegalValueBoxes(), 1);
  std::string reason;  // what the box says
  for (const auto& c : ui_.Children(WindowRef::Caption("Illegal value")).value)
    if (c.text != "OK" && !c.text.empty()) reason = c.text;
  EXPECT_EQ(reason, "Value can not hold a tab or line break");
  ClickIllegalValueOk();
  EXPECT_EQ(TextOf(field->hwnd), "\t7") << "the pasted text stays for the person to mend";

  // The text is selected again: the person types the value over it.
  ASSERT_EQ((KeysToWindow(kTitle, {"7", "Tab"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field->hwnd) == "7.0"; })) << TextOf(field->hwnd);
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(ValueLine("2102"), "2102\t7.0\t50.0\t50.0\t50.0");
  EXPECT_EQ(IllegalValueBoxesShown(pid), 1);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// Down and Up in the tree change the element the pane shows, as a click
// does.
TEST_F(ClientDisplayTest, TheTreesKeysChangeThePanesElement) {
  OpenWindow();
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), kTitle); }));
  // The pane shows the selected element: its children, or its rows.
  auto paneShowsSelected = [&] {
    const std::string selected = SelectedElement();
    std::vector<std::string> children;
    for (const auto& item : ui_.Items(Window(), ControlRef::Id(kTree)).value) {
      const std::string& path = item.columns.empty() ? selected : item.columns[0];
      if (path.size() > selected.size() + 1 && path.compare(0, selected.size() + 1, selected + "\\") == 0 &&
          path.find('\\', selected.size() + 1) == std::string::npos)
        children.push_back(path.substr(selected.size() + 1));
    }
    if (children.empty()) return VisibleRows() > 0;
    return Child(kChildList)->visible && Column(kChildList) == children;
  };
  // The person clicks the tree's first row, the terminal.
  const auto tree = Child(kTree);
  ASSERT_TRUE(tree);
  ClickAt(tree->rect.left + 40, tree->rect.top + 9);
  ASSERT_TRUE(WaitUntil([&] { return SelectedElement() == "Terminal 7" && paneShowsSelected(); })) << Scene();
  std::string before = SelectedElement();
  for (const char* key : {"Down", "Down", "Up"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ((KeysToWindow(kTitle, {key})), 0);
    ASSERT_TRUE(WaitUntil([&] { return SelectedElement() != before; }));
    EXPECT_TRUE(WaitUntil(paneShowsSelected)) << SelectedElement() << ": the pane kept its element";
    before = SelectedElement();
  }
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A person's sequence that once left the client hanging: Edit >
// Customize..., a click on the main window behind it, Edit > Customize...
// again, Enter, File > Exit. The main window cannot be used while Customize is up (so there is
// never a second one), Customize stays in front and answers Enter, and
// Exit ends the client and returns the starter's Open.
TEST_F(ClientDisplayTest, CustomizeKeepsTheMainWindowOffAndExitEndsTheClient) {
  OpenWindow();
  const std::vector<DWORD> clients = ClientProcesses();
  ASSERT_EQ(clients.size(), 1u);
  // Whatever goes wrong, the client is not left hanging after the test.
  struct EndClient {
    std::vector<DWORD> pids;
    ~EndClient() {
      for (DWORD pid : pids) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  } endClient{clients};
  ReleaseObject();  // the starter alone holds the object, as on a desktop
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), kTitle); }));
  auto customizeWindows = [&] {
    int n = 0;
    for (const auto& row : ui_.List().value) n += row.caption == "Customize" ? 1 : 0;
    return n;
  };

  ASSERT_EQ((KeysToWindow(kTitle, {"alt+e", "u"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(Display(), "Customize"); })) << Scene();
  // A click on the main window (where Customize does not cover it).
  const RECT main = ui_.Describe(Window()).value.rect;
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string(main.right - 60),
                      std::to_string(main.bottom - 60), "click", "1"}),
            0);
  // Customize stays in front of the main window.
  ASSERT_TRUE(WaitUntil([&] {
    const auto stack = tqv::testing::ShownTopLevelsBottomToTop(Display());
    return !stack.empty() && stack.back() == "Customize";
  })) << Scene();
  // Edit > Customize... again (the keys go to the main window). Once
  // Customize has served an action given after those keys (its check box
  // set as it is), a second Customize they opened would be up.
  ASSERT_EQ((KeysToWindow(kTitle, {"alt+e", "u"})), 0);
  const auto readBack = ui_.Describe(WindowRef::Caption("Customize"), ControlRef::Id(kReadBackBox));
  ASSERT_TRUE(readBack.ok()) << readBack.error;
  ASSERT_TRUE(
      ui_.Check(WindowRef::Caption("Customize"), ControlRef::Id(kReadBackBox), readBack.value.checked == 1)
          .ok());
  ASSERT_EQ(customizeWindows(), 1) << "a second Customize was opened over the first\n" << Scene();
  ASSERT_TRUE(WaitUntil([&] {
    const auto stack = tqv::testing::ShownTopLevelsBottomToTop(Display());
    return !stack.empty() && stack.back() == "Customize";
  })) << "Customize fell behind the main window";

  // Enter answers Customize (OK).
  ASSERT_EQ((KeysToWindow("Customize", {"Return"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return customizeWindows() == 0; })) << Scene();

  // File > Exit ends the window, the starter's Open returns and the client ends.
  ASSERT_EQ((KeysToWindow(kTitle, {"alt+f", "x"})), 0);
  ASSERT_TRUE(WaitUntil([&] { return opened_.load() != E_PENDING; }, 30000)) << "Open never returned\n" << Scene();
  EXPECT_EQ(OpenResult(), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return ClientProcesses().empty(); }, 30000)) << "the client never ended";
}

}  // namespace
