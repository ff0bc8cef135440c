// Where the keys go around the parameter setting window at a person's
// desktop (an Xvfb of the tests' own, with openbox or without a window
// manager): the template dialogs open on their first field and draw Save
// enabled once a name is typed; a second Edit > Hexmire brings the running
// zone plotter to the front with the keys; while Linkpane's Communication
// Setup has the keys the window is drawn inactive; and keys typed ahead of
// the setup go to the setup, never into the window's field.
#include <filesystem>
#include <fstream>
#include <optional>

#include "client_desktop_fixture.h"
#include "platform/session/window.h"
#include "platform/testing/caption_look.h"
#include "platform/testing/child_process.h"
#include "platform/testing/x_server.h"

namespace {

using namespace qmtclient_process;

class ClientKeysDisplayTest : public ClientDesktopTest {
 protected:
  // How the caption of a window of the server looks ("active", "inactive").
  static std::string Looks(unsigned long id) {
    int w = 0, h = 0;
    const std::vector<std::uint32_t> px = tqv::testing::GrabWindow(XDisplay(), id, &w, &h);
    return tqv::testing::CaptionLook(px, w, h);
  }
  std::string TextOf(const WindowRef& dialog, int id) {
    auto t = ui_.Text(dialog, ControlRef::Id(id));
    return t.ok() ? t.value : "<" + t.error + ">";
  }
  // The row's text box that shows the text.
  std::optional<tqv::ui::remote::ControlRow> TextBox(const std::string& shown) {
    for (const auto& c : ui_.Children(Window()).value)
      if (c.className == "Edit" && c.text == shown && c.visible) return c;
    return std::nullopt;
  }
  // Black pixels inside a button (its id) of a dialog on the screen, its frame left
  // out: its letters when it is drawn enabled, none when drawn grey.
  int BlackIn(const std::string& caption, int button) {
    const WindowRef dialog = WindowRef::Caption(caption);
    const auto described = ui_.Describe(dialog);
    const unsigned long id = tqv::testing::ClientWindowNamed(XDisplay(), caption);
    RECT b{};
    for (const auto& c : ui_.Children(dialog).value)
      if (c.id == button) b = c.rect;
    if (!described.ok() || !id || b.right == 0) return -1;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> px = tqv::testing::GrabWindow(XDisplay(), id, &width, &height);
    const RECT& at = described.value.rect;
    int black = 0;
    for (int y = std::max<int>(0, b.top - at.top + 5); y < std::min<int>(height, b.bottom - at.top - 5); ++y)
      for (int x = std::max<int>(0, b.left - at.left + 5); x < std::min<int>(width, b.right - at.left - 5); ++x)
        black += (px[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0 ? 1 : 0;
    return black;
  }
  // Edit > Hexmire from the keyboard (the last item but one).
  void EditHexmire() { ASSERT_EQ(KeysToWindow(kTitle, {"alt+e", "Up", "Up", "Return"}), 0); }
  // Dark pixels inside a field of the window (its rectangle on the screen,
  // its border left out) as the screen shows it: its text, and its caret
  // while it has the keys.
  int InkIn(const RECT& field) {
    const auto described = ui_.Describe(Window());
    const unsigned long id = tqv::testing::ClientWindowNamed(XDisplay(), kTitle);
    if (!described.ok() || !id) return -1;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> px = tqv::testing::GrabWindow(XDisplay(), id, &width, &height);
    const RECT& at = described.value.rect;
    int ink = 0;
    for (int y = std::max<int>(0, field.top - at.top + 2); y < std::min<int>(height, field.bottom - at.top - 2); ++y)
      for (int x = std::max<int>(0, field.left - at.left + 2); x < std::min<int>(width, field.right - at.left - 2); ++x) {
        const std::uint32_t p = px[static_cast<size_t>(y) * width + x];
        ink += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 96 ? 1 : 0;
      }
    return ink;
  }
  // A click at the middle of a rectangle on the screen.
  static void ClickOn(const RECT& r) {
    EXPECT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string((r.left + r.right) / 2),
                        std::to_string((r.top + r.bottom) / 2), "click", "1"}),
              0);
  }
  // Another program of the session with a field (the automation's helper,
  // "Station Setup" with an edit), shown on the server.
  void StartOtherProgram() {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::TestProgramsDir() / "tqv-ui-remote-helper").string();
    info.args = {"--log", (C() / "Temp" / "other.log").string(), "--caption", kOther};
    other_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(other_);
    ASSERT_NE(Shown(kOther), 0u) << Scene();
    // At the screen's lower right, clear of the window's fields (a window
    // manager may place it over them).
    const unsigned long id = tqv::testing::ClientWindowNamed(XDisplay(), kOther);
    ASSERT_EQ(RunXTool({"xdotool", "windowmove", std::to_string(id), "840", "640"}), 0);
    ASSERT_TRUE(WaitUntil([&] {
      auto d = ui_.Describe(WindowRef::Caption(kOther));
      return d.ok() && d.value.rect.left >= 800 && d.value.rect.top >= 600;
    })) << Scene();
  }
  // The other program's field (its edit, 101).
  RECT OtherField() {
    for (const auto& c : ui_.Children(WindowRef::Caption(kOther)).value)
      if (c.id == 101) return c.rect;
    return RECT{};
  }
  std::string OtherFieldText() {
    auto t = ui_.Text(WindowRef::Caption(kOther), ControlRef::Id(101));
    return t.ok() ? t.value : "<" + t.error + ">";
  }
  // The person clicks into the other program's field, which takes the
  // keys, and types "12" there.
  void TypeIntoOtherProgram() {
    ClickOn(OtherField());
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == kOther; })) << Scene();
    ASSERT_NO_FATAL_FAILURE(TypeIntoOtherField("12", "12"));
  }
  // The person types on into the other program's field, which has the
  // keys: it holds `holds` then, and keeps the keys.
  void TypeIntoOtherField(const std::string& keys, const std::string& holds) {
    ASSERT_EQ(RunXTool({"xdotool", "type", "--delay", "60", keys}), 0);
    EXPECT_TRUE(WaitUntil([&] { return OtherFieldText() == holds; }, 10000)) << OtherFieldText() << "\n" << Scene();
    EXPECT_EQ(tqv::testing::FocusedTopLevel(XDisplay()), kOther);
  }
  void EndOtherProgram() {
    ASSERT_TRUE(ui_.Click(WindowRef::Caption(kOther), ControlRef::Text("Cancel")).ok());
    EXPECT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption(kOther), 0).ok(); }, 20000));
  }
  static constexpr const char* kOther = "Station Setup B";
  std::optional<tqv::process::Process> other_;

  // Waits until the window (its handle, its title on the server) is in
  // front: the session's foreground and the server's keyboard both.
  void WaitForTheFront(HWND hwnd, const std::string& title, const char* what) {
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hwnd; }))
        << what << " never became the foreground: it is " << HwndNumber(GetForegroundWindow()) << "\n"
        << Scene();
    EXPECT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == title; }))
        << what << " never got the keys: they are with \"" << tqv::testing::FocusedTopLevel(XDisplay()) << "\"";
  }
  // The zone plotter's window on the server, once it is shown there.
  unsigned long Plotter() {
    if (!WaitUntil([&] { return ui_.Find(kPlotter, 0).ok(); }, 20000)) return 0;
    std::string title;
    WaitUntil([&] { return !(title = ui_.Describe(kPlotter).value.text).empty(); });
    return Shown(title);
  }
};

// A person saves the values as a template, typing its name the moment the
// dialog shows: the name lands in the name field (in place of the first
// template's name the field shows once there is one), and Save, enabled by
// the name, is drawn enabled at once and saves with Enter. Open Template
// opens on its list: Down chooses the next template.
TEST_P(ClientKeysDisplayTest, TemplateDialogsOpenOnTheirFirstFieldAndSaveIsDrawnEnabledOnceANameIsTyped) {
  ASSERT_NE(OpenAndShow(), 0u);
  const WindowRef save = WindowRef::Caption("Save Template");
  for (const char* name : {"Line1", "Line2"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(KeysToWindow(kTitle, {"alt+f", "t", "s"}), 0);
    ASSERT_NE(Shown("Save Template"), 0u) << Scene();
    // Without templates the field is empty and Save grey; with one, the
    // field shows the first, selected, and what is typed replaces it.
    if (std::string(name) == "Line1") EXPECT_EQ(BlackIn("Save Template", 1), 0) << "Save is drawn grey without a name";
    ASSERT_EQ(RunXTool({"xdotool", "type", "--delay", "60", name}), 0);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(save, 222) == name; }, 10000))
        << "the name field holds \"" << TextOf(save, 222) << "\", the description \"" << TextOf(save, 221) << "\"";
    EXPECT_TRUE(WaitUntil([&] { return BlackIn("Save Template", 1) > 0; }, 10000)) << "Save is still drawn grey";
    ASSERT_EQ(RunXTool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !ui_.Find(save, 0).ok(); }, 20000)) << Boxes();
  }
  const WindowRef open = WindowRef::Caption("Open Template");
  ASSERT_EQ(KeysToWindow(kTitle, {"alt+f", "t", "o"}), 0);
  ASSERT_NE(Shown("Open Template"), 0u) << Scene();
  auto chosen = [&] {
    for (const auto& item : ui_.Items(open, ControlRef::Id(222)).value)
      if (item.selected && !item.columns.empty()) return item.columns[0];
    return std::string("<none>");
  };
  EXPECT_EQ(chosen(), "Line1");
  ASSERT_EQ(RunXTool({"xdotool", "key", "Down"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return chosen() == "Line2"; }, 10000)) << "the list has not the keys: " << chosen();
  ASSERT_EQ(KeysToWindow("Open Template", {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !ui_.Find(open, 0).ok(); }, 20000));
  Exit();
}

// The zone plotter runs once: a second Edit > Hexmire, after the person
// turned back to the window, brings the running plotter to the front with
// the keys, and its caption is the one drawn active.
TEST_P(ClientKeysDisplayTest, ASecondEditHexmireBringsTheRunningPlotterToTheFrontWithTheKeys) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  EditHexmire();
  const unsigned long plotter = Plotter();
  ASSERT_NE(plotter, 0u) << Scene() << Boxes();
  const std::string title = ui_.Describe(kPlotter).value.text;
  // The plotter is shown before its start takes the front: the person
  // waits to see it in front with the keys before turning back to the
  // window (a click before that is overtaken by the start).
  ASSERT_NO_FATAL_FAILURE(WaitForTheFront(ui_.Find(kPlotter, 0).value, title, "the started plotter"));
  // Back to the window (a click on it), which comes to the front with the keys.
  ClickTheWindow();
  ASSERT_NO_FATAL_FAILURE(WaitForTheFront(window_, kTitle, "the window clicked"));
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::StackedAbove(XDisplay(), window, plotter); }))
      << "the window clicked stayed behind the plotter";
  EditHexmire();
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::StackedAbove(XDisplay(), plotter, window); }, 20000))
      << "the plotter stayed behind the window";
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == title; }, 10000))
      << "the keys are with " << tqv::testing::FocusedTopLevel(XDisplay());
  EXPECT_TRUE(WaitUntil([&] { return Looks(plotter) == "active" && Looks(window) == "inactive"; }, 10000))
      << "plotter " << Looks(plotter) << ", window " << Looks(window);
  // One plotter: the second start ended.
  int plotters = 0;
  for (const auto& row : ui_.List().value) plotters += row.className == "Afx:400000:0" ? 1 : 0;
  EXPECT_EQ(plotters, 1);
  PostMessageA(ui_.Find(kPlotter, 0).value, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !ui_.Find(kPlotter, 0).ok(); })) << "the plotter did not close";
  Exit();
}

// While Linkpane's setup (another process's dialog, shown for the window
// whose thread waits for it) has the keys, the window's caption is drawn
// inactive: one active caption on the screen.
TEST_P(ClientKeysDisplayTest, TheWindowIsDrawnInactiveWhileLinkpanesSetupHasTheKeys) {
  unsigned long window = 0, setup = 0;
  ASSERT_NO_FATAL_FAILURE(OpenWindowAndSetup(&window, &setup));
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == "Communication Setup"; }));
  EXPECT_TRUE(WaitUntil([&] { return Looks(setup) == "active" && Looks(window) == "inactive"; }, 10000))
      << "setup " << Looks(setup) << ", window " << Looks(window);
  CancelCommunicationSetup();
  EXPECT_TRUE(WaitUntil([&] { return Looks(window) == "active"; }, 10000)) << Looks(window);
  Exit();
}

// Keys typed quickly after the keys that open Linkpane's setup (which the
// window's thread waits for) go to the setup once it shows: a digit typed
// ahead never reaches the field the window had focused, and an Esc typed
// ahead closes the setup.
TEST_P(ClientKeysDisplayTest, KeysTypedAheadOfLinkpanesSetupGoToTheSetupNeverIntoTheWindowsField) {
  ASSERT_NE(OpenAndShow(), 0u);
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  auto field = TextBox("50.0");  // Line length
  ASSERT_TRUE(field) << Scene();
  const RECT r = field->rect;
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string((r.left + r.right) / 2),
                      std::to_string((r.top + r.bottom) / 2), "click", "1"}),
            0);
  ASSERT_EQ(KeysToWindow(kTitle, {"4", "2", "period", "5"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ui_.Text(WindowRef::Handle(field->hwnd)).value == "42.5"; }));
  // On-line > Setup... (the menu's last item), a digit and Esc, 12 ms apart.
  const std::filesystem::path setupLog = C() / "1QMTLinkpnLogg.log";
  std::filesystem::remove(setupLog);
  ASSERT_EQ(RunXTool({"xdotool", "key", "--delay", "12", "alt+o", "Up", "Return", "7", "Escape"}), 0);
  // The setup was made (it opens its log) and ended (it closes it).
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::ReadFile(setupLog).find("Log file closes") != std::string::npos; },
                        20000))
      << "the Esc typed ahead did not reach the setup\n" << tqv::testing::ReadFile(setupLog) << Scene();
  if (SetupUp()) CancelCommunicationSetup();
  // The window answers again, and its field holds what the person typed into it.
  EXPECT_TRUE(WaitUntil([&] { return ui_.Describe(Window()).ok(); }));
  EXPECT_EQ(ui_.Text(WindowRef::Handle(field->hwnd)).value, "42.5");
  // Closed without saving the value typed.
  ASSERT_TRUE(ui_.AnswerButton(Pid(), "QMT", tqv::ui::remote::ButtonId("No")).ok());
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// One caret on the screen: the person clicks into the window's field (its
// caret shows), then into another program's field: the window's field is
// told it lost the keys and draws no caret (nothing but its text); a click
// into it again gives the keys and a caret back.
TEST_P(ClientKeysDisplayTest, TheWindowsFieldDrawsNoCaretWhileAnotherProgramsFieldHasTheKeys) {
  ASSERT_NE(OpenAndShow(), 0u);
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  auto field = TextBox("50.0");  // Line length
  ASSERT_TRUE(field) << Scene();
  int without = -1;
  ASSERT_TRUE(WaitUntil([&] { return (without = InkIn(field->rect)) > 0; })) << "the field's text on the screen";
  ClickOn(field->rect);
  int with = -1;
  ASSERT_TRUE(WaitUntil([&] { return (with = InkIn(field->rect)) > without; }, 10000)) << "no caret after the click";
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());
  const RECT other = OtherField();
  ASSERT_NE(other.right, 0) << Scene();
  ClickOn(other);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == kOther; })) << Scene();
  EXPECT_TRUE(WaitUntil([&] { return InkIn(field->rect) == without; }, 10000))
      << "the window's field still draws its caret: " << InkIn(field->rect) << " dark pixels, " << without
      << " without a caret, " << with << " with one";
  ClickOn(field->rect);
  EXPECT_TRUE(WaitUntil([&] { return InkIn(field->rect) > without; }, 10000))
      << "the caret did not come back: " << InkIn(field->rect) << " dark pixels, " << without << " without a caret";
  ASSERT_NO_FATAL_FAILURE(EndOtherProgram());
  Exit();
}

// The person types into another program's field; a program with no window
// and no input asks for the window to come to the foreground: it only asks
// for attention, and what the person types next goes on into the field
// they were typing in.
TEST_P(ClientKeysDisplayTest, AProgramWithoutWindowOrInputCannotTakeThePersonsKeysForTheWindow) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());
  const std::filesystem::path said = C() / "Temp" / "asker.txt", go = C() / "Temp" / "asker.go";
  tqv::testing::ChildOptions asker;
  asker.argv = {(tqv::testing::TestProgramsDir() / "tqv-session-peer").string(), "foreground", kTitle, go.string()};
  asker.output = said.string();
  auto running = tqv::testing::ChildProcess::Start(asker);
  ASSERT_TRUE(running);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ReadFile(said).find("ready") != std::string::npos; }, 20000));
  ASSERT_NO_FATAL_FAILURE(TypeIntoOtherProgram());
  std::ofstream(go).put('\n');
  ASSERT_TRUE(running->Wait(20000));
  EXPECT_NE(tqv::testing::ReadFile(said).find("asked 0"), std::string::npos) << tqv::testing::ReadFile(said);
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::AsksForAttention(XDisplay(), tqv::testing::ClientWindowNamed(XDisplay(), kTitle)); }, 10000))
      << "the window was not marked";
  ASSERT_NO_FATAL_FAILURE(TypeIntoOtherField("34", "1234"));
  ASSERT_NO_FATAL_FAILURE(EndOtherProgram());
  Exit();
}

// The person types into another program's field; the window, not in front
// and given no input since, opens a dialog of its own (as a program does
// when its work asks for it): the dialog shows and asks for attention, and
// what the person types next goes on into the field they were typing in.
TEST_P(ClientKeysDisplayTest, AProgramNotInFrontShowsItsDialogWithoutTakingThePersonsKeys) {
  ASSERT_NE(OpenAndShow(), 0u);
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());
  ASSERT_NO_FATAL_FAILURE(TypeIntoOtherProgram());
  ASSERT_TRUE(ui_.Menu(Window(), "Edit|Terminal Options...").ok());
  const unsigned long dialog = Shown("Terminal Options");
  ASSERT_NE(dialog, 0u) << Scene();
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::AsksForAttention(XDisplay(), dialog); }, 10000))
      << "the dialog was not marked\n" << Scene();
  ASSERT_NO_FATAL_FAILURE(TypeIntoOtherField("34", "1234"));
  // The person turns to the dialog: it has the keys then.
  ASSERT_EQ(KeysToWindow("Terminal Options", {"Escape"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption("Terminal Options"), 0).ok(); }, 20000)) << Scene();
  ASSERT_NO_FATAL_FAILURE(EndOtherProgram());
  Exit();
}

// Another program started since the person's last press; the person turns
// to the window by the keyboard alone (a window list or a key of the window
// manager's, no press): the other program has no right to the keys any
// more, and the box it then asks its question in shows and asks for
// attention while the window keeps the keys.
TEST_P(ClientKeysDisplayTest, AProgramStartedEarlierTakesNoKeysOnceThePersonTurnedToTheWindow) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == kOther; })) << Scene();
  ASSERT_EQ(RunXTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == kTitle; })) << Scene();
  ASSERT_TRUE(ui_.Menu(WindowRef::Caption(kOther), "File|Ask...").ok());
  const unsigned long box = Shown("Station Setup");
  ASSERT_NE(box, 0u) << Scene();
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::AsksForAttention(XDisplay(), box); }, 10000))
      << "the box was not marked\n" << Scene();
  EXPECT_EQ(tqv::testing::FocusedTopLevel(XDisplay()), kTitle);
  ASSERT_EQ(KeysToWindow("Station Setup", {"Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption("Station Setup"), 0).ok(); }, 20000)) << Scene();
  ASSERT_NO_FATAL_FAILURE(EndOtherProgram());
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ClientKeysDisplayTest, ::testing::Values(false, true), DesktopName);

}  // namespace
