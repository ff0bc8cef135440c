// Loading dialog files, binding callbacks by name, start rules, errors and
// the kit's start through AppMain.
#include <gtest/gtest.h>

#include <algorithm>

#include "outside/dialogkit/tests/kit_fixture.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/test_files.h"

namespace {

using dmtest::KitTest;
using dmtest::Log;

// True when any message the kit has collected contains part as a substring, so a test can check a
// key phrase without knowing the whole message.
bool HasMessage(const std::string& part) {
  const auto& m = DM_Messages();
  return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// Reads at most 32 queued error codes; the count DM_QueryError returns sizes the vector, so an
// empty result means no error was reported.
std::vector<int> Errors() {
  int codes[32];
  int n = DM_QueryError(codes, 32);
  return std::vector<int>(codes, codes + n);
}

}  // namespace

// The toy program: its dialog file is the first argument.
int AppMain(int argc, char** argv) {
  DM_ID dialog = 0;
  // Short-circuit order: DM_LoadDialog runs only after a successful DM_Initialize and only when a
  // file argument exists, otherwise dialog stays 0 and the error path below runs.
  if (DM_Initialize(argc, argv) && argc > 1) dialog = DM_LoadDialog(argv[1]);
  if (dialog != 0) {
    DM_BindCallBacks(dmtest::ToyTable().data(), static_cast<int>(dmtest::ToyTable().size()), dialog);
    DM_StartDialog(dialog);
    DM_EventLoop();
    return 0;
  }
  // Failure path: every queued error code is turned into its message text and traced, and the
  // return of 1 is what DM_Main hands back to the load-failure tests.
  int codes[32];
  int n = DM_QueryError(codes, 32);
  for (int i = 0; i < n; ++i) DM_TraceMessage(DM_ErrMsgText_1(codes[i]));
  return 1;
}

TEST_F(KitTest, BindingByNameReportsTheMissingNames) {
  DM_ID dialog = Load(dmtest::ToyFile());
  ASSERT_NE(dialog, 0u);
  // Every name but "Missing" (given without a function) binds.
  EXPECT_EQ(DM_BindCallBacks(dmtest::ToyTable().data(), static_cast<int>(dmtest::ToyTable().size()), dialog), 0);
  EXPECT_TRUE(HasMessage("function Missing has no callback"));
  EXPECT_FALSE(HasMessage("function Record"));
  // Exactly one error code is queued for the whole bind, however the message for the missing name
  // is worded.
  EXPECT_EQ(Errors(), std::vector<int>{DM_ERR_UNBOUND});
  // The dialog runs with the rest; a rule calling the missing one gets 0.
  ASSERT_TRUE(DM_StartDialog(dialog));
  // Pumping runs the start rule that DM_StartDialog only queued, so "start" is logged before
  // either click.
  tqv::ui::automation::Pump();
  tqv::ui::automation::Click(Hwnd("PbMissing"));
  tqv::ui::automation::Click(Hwnd("PbGo"));
  // The log follows the order of events: the start rule, then PbMissing's rule getting 0 from the
  // unbound function, then PbGo's.
  EXPECT_EQ(Log(), (std::vector<std::string>{"start", "missing gave 0", "answer 3"}));
}

TEST_F(KitTest, ACompleteTableBindsAndNamesTheDialogDoesNotDeclareAreIgnored) {
  DM_ID dialog = Load(dmtest::ToyFile());
  std::vector<DM_FuncMap> table = dmtest::ToyTable();
  // Giving the last table entry a function makes every declared name bound, so the bind returns 1;
  // the extra name the dialog does not declare raises no error either.
  table.back().function = [](const DM_Args&) -> long { return 5; };
  table.push_back({"NotInTheDialog", [](const DM_Args&) -> long { return 0; }});
  EXPECT_EQ(DM_BindCallBacks(table.data(), static_cast<int>(table.size()), dialog), 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(KitTest, StartRulesRunOnceTheEventLoopRuns) {
  DM_ID dialog = Load(dmtest::ToyFile());
  DM_BindCallBacks(dmtest::ToyTable().data(), static_cast<int>(dmtest::ToyTable().size()), dialog);
  ASSERT_TRUE(DM_StartDialog(dialog));
  EXPECT_TRUE(Log().empty());  // queued, not run inside DM_StartDialog
  // The text is still the file's value because the start rule has not run yet.
  EXPECT_EQ(Text("StStatus", DM_Attr::text), "ready");
  tqv::ui::automation::Pump();
  EXPECT_EQ(Log(), std::vector<std::string>{"start"});
  EXPECT_EQ(Text("StStatus", DM_Attr::text), "started");
  char buffer[32] = "";
  // Reads the native control's text as well, to show the attribute change reached the window and
  // not only the kit's own value.
  GetWindowTextA(Hwnd("StStatus"), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "started");
}

TEST_F(KitTest, AnExitRuleEndsTheEventLoop) {
  StartToy();
  DM_ToolkitData item;
  // Fetches the menu command number of MiExit so a WM_COMMAND can be posted as if a person had
  // picked the item.
  ASSERT_TRUE(DM_GetToolkitData(Id("MiExit"), DM_ToolkitItem::MenuCommand, &item));
  PostMessageA(Hwnd("WiToy"), WM_COMMAND, item.command, 0);
  // The posted command is handled inside the event loop; the exit rule ends the loop, which then
  // returns 0.
  EXPECT_EQ(DM_EventLoop(), 0);
}

TEST_F(KitTest, TheLanguageSwitchChoosesTheTexts) {
  StartToy({"-IDMlanguage", "2"});
  EXPECT_EQ(Text("StHello", DM_Attr::text), "Hallo");
  EXPECT_EQ(Text("StGreeting", DM_Attr::text), "Hallo");
}

TEST_F(KitTest, ADialogThatDoesNotLoadEndsAppMainWithTheKitsErrorsAndNoWindow) {
  std::filesystem::path broken = WriteDialog("broken.dlg", "dialog Broken\nwindow WiA {\n  colour 3\n}\n");
  std::string file = broken.string();
  char name[] = "toy";
  // Built like a real main's argv, ending in nullptr; file.data() gives the writable char* that
  // argv needs.
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(DM_Main(2, argv), 1);
  EXPECT_TRUE(HasMessage("syntax error in the dialog file: " + file + " line 3: unknown attribute \"colour\""));
  // No window of the kit's class was created when loading failed.
  EXPECT_EQ(FindWindowA("DmWindow", nullptr), nullptr);
  std::string log = tqv::testing::ReadFile(work_ / "idmtrace.log");
  EXPECT_NE(log.find("line 3: unknown attribute"), std::string::npos) << log;
}

// The trace log has a fixed name in the start folder: a link or a pipe
// somebody put under that name is neither written through nor waited on;
// the line then goes only to standard error and the kit's messages.
TEST_F(KitTest, TheTraceLogIsNeverWrittenThroughALinkOrIntoAPipe) {
  std::filesystem::path broken = WriteDialog("broken.dlg", "dialog Broken\nwindow WiA {\n  colour 3\n}\n");
  const std::filesystem::path log = work_ / "idmtrace.log";
  const std::filesystem::path other = work_ / "other.txt";
  // Each planted kind is tried in turn; the target is rewritten and the log name removed so every
  // round starts from the same state.
  for (const auto& planted : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(planted.name);
    tqv::testing::WriteFile(other, "kept");
    std::filesystem::remove(log);
    ASSERT_TRUE(planted.plant(log, other));
    std::string file = broken.string();
    char name[] = "toy";
    char* argv[] = {name, file.data(), nullptr};
    int code = 0;
    // The run must finish on its own; a log opened on a pipe with no reader would block it.
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(log, [&] { code = DM_Main(2, argv); })) << "the log waits on the pipe";
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(HasMessage("syntax error in the dialog file: " + file + " line 3: unknown attribute \"colour\""));
    EXPECT_EQ(tqv::testing::ReadFile(other), "kept");
    // The planted entry is left as planted.stays says.
    EXPECT_EQ(std::filesystem::symlink_status(log).type(), planted.stays);
  }
}

// One refused dialog text, the error code expected first, and a phrase that code's message must
// contain.
struct BadFile {
  const char* text;
  int code;
  const char* detail;
};

class KitBadFiles : public KitTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(KitBadFiles, AreRefusedWithTheLineAndTheReason) {
  const BadFile& c = GetParam();
  std::filesystem::path p = WriteDialog("bad.dlg", c.text);
  EXPECT_EQ(Load(p), 0u);
  std::vector<int> errors = Errors();
  ASSERT_FALSE(errors.empty());
  // Only the first queued code is checked; later errors a file causes are not part of the case.
  EXPECT_EQ(errors.front(), c.code);
  EXPECT_NE(DM_ErrMsgText_1(c.code).find(c.detail), std::string::npos) << DM_ErrMsgText_1(c.code);
  // Nothing of the file stays behind.
  EXPECT_EQ(DM_PathToID(0, "WiA"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KitBadFiles,
    ::testing::Values(
        BadFile{"dialog T\nwindow WiA { colour 3 }\n", DM_ERR_SYNTAX, "line 2: unknown attribute \"colour\""},
        BadFile{"dialog T\nwindow WiA { }\nrule R {\n set WiNone.visible = true }\n", DM_ERR_UNKNOWN_NAME,
                "line 4: no object \"WiNone\""},
        BadFile{"dialog T\nfunction F(integer)\nwindow WiA { }\nrule R { call F(1, 2) }\n", DM_ERR_ARGUMENTS,
                "line 4: F takes 1 arguments, not 2"},
        BadFile{"dialog T\nfunction F(integer)\nwindow WiA { canvas C { func F } }\n", DM_ERR_UNKNOWN_NAME,
                "line 3: no function \"F\" taking one event"},
        BadFile{"dialog T\nwindow WiA \"open\n", DM_ERR_SYNTAX, "line 2: a text may not run over the line end"},
        BadFile{"dialog T\nwindow WiA { }\nwindow WiA { }\n", DM_ERR_SYNTAX, "line 3: \"WiA\" is declared twice"},
        BadFile{"dialog T\nwindow WiA { window WiB { } }\n", DM_ERR_SYNTAX, "a window cannot hold a window"},
        BadFile{"dialog T\nwindow WiA { on select { exit } }\n", DM_ERR_SYNTAX, "has no event \"select\""},
        BadFile{"dialog T\nwindow WiA { title StNone }\n", DM_ERR_UNKNOWN_NAME, "no text \"StNone\""},
        BadFile{"dialog T\nwindow WiA { statictext S { } }\nrule R { run RuNone }\n", DM_ERR_UNKNOWN_NAME,
                "no rule \"RuNone\""},
        BadFile{"window WiA { }\n", DM_ERR_SYNTAX, "line 1: expected \"dialog\""}));

TEST_F(KitTest, AFileThatCannotBeReadIsReported) {
  EXPECT_EQ(Load(work_ / "none.dlg"), 0u);
  // An unreadable file yields just one code, and its message names the file.
  EXPECT_EQ(Errors(), std::vector<int>{DM_ERR_FILE});
  EXPECT_NE(DM_ErrMsgText_1(DM_ERR_FILE).find("none.dlg"), std::string::npos);
}

TEST_F(KitTest, RulesRunByNameWithThisAndStopAtReturn) {
  StartToy();
  Log().clear();
  EXPECT_EQ(DM_ExecRule(Id("RuCount"), Id("WiToy")), 1);  // this.userdata of the window
  EXPECT_EQ(DM_ExecRule(Id("RuGuarded"), 0), 1);
  // An object that is not a rule is refused with 0 and runs nothing.
  EXPECT_EQ(DM_ExecRule(Id("WiToy"), 0), 0);  // not a rule
  // Only the two rules that ran leave entries; the refused call adds none.
  EXPECT_EQ(Log(), (std::vector<std::string>{"count 7", "guard"}));
}
