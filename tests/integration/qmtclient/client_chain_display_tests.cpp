// The parameter chain as an engineer works it, on an X11 display of the
// tests' own with the real module server and the simulated terminal: an
// instance has one window on the machine (a second Open from another
// process brings that window to the front, and a save another object made
// meanwhile is what the window shows, saves and writes to the relay; a
// delete, cut, paste or decompress over it from another process is refused
// the same way); a communication manager that ends during Write All is
// reported at once.
#include "client_window_display_fixture.h"
#include "platform/com/data_object.h"
#include "platform/process/process.h"
#include "platform/storage/string_stream.h"
#include "platform/testing/command_output.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/memory_storage.h"
#include "platform/testing/x_test_display.h"
#include "qmdvkx700/server/qmdvkx700.h"

namespace {

using namespace qmtclient_process;

// The test program's X display is the one client_display_tests.cpp registers.
const std::string& ChainDisplay() { return tqv::testing::XDisplayEnvironment::Server().display; }
using tqv::testing::KeysToWindow;

// Another program's window the person works in meanwhile.
constexpr char kOtherProgram[] = "Another program";

class ClientChainDisplayTest : public ClientWindowDisplayTest {
 protected:
  void SetUp() override {
    ClientWindowDisplayTest::SetUp();
    if (IsSkipped()) return;
    // A whole write runs inside its menu command.
    ui_.SetTimeout(60000);
  }
  void TearDown() override {
    if (other_) {
      other_->Terminate(1);
      other_->Wait(10000);
    }
    ClientWindowTest::TearDown();
  }
  std::filesystem::path TerminalFolder() const { return machine_.root() / "linkhub" / "terminals" / "T7"; }
  // The simulated terminal's value of a parameter in a setting group.
  std::string TerminalValue(const std::string& id, int group) const {
    std::istringstream in(tqv::testing::ReadFile(TerminalFolder() / "values.txt"));
    const std::string head = id + "\t" + std::to_string(group) + "\t";
    for (std::string line; std::getline(in, line);)
      if (line.rfind(head, 0) == 0) return line.substr(head.size());
    return "<none>";
  }
  // Another program of the session with a window, which comes to the front.
  void StartOtherProgram() {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::TestProgramsDir() / "tqv-ui-remote-helper").string();
    info.args = {"--log", (C() / "Temp" / "other.log").string(), "--caption", kOtherProgram};
    other_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(other_);
    ASSERT_TRUE(WaitUntil([&] { return InFront() == kOtherProgram; }, 30000)) << InFront() << "\n" << Scene();
  }
  // Another object saves a value of instance T7: a module object of this
  // process, as any program that works on the instance beside the window.
  void SaveBeside(const std::u16string& element, const std::u16string& id, const std::u16string& value) {
    ComPtr<IQmdRun> module;
    ASSERT_EQ(CoCreateInstance(CLSID_QmdVkx700Obj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, module.PutVoid()), S_OK);
    ASSERT_EQ(module->Open(Bstr(u"T7").Get(), Bstr(u"").Get()), S_OK);
    ComPtr<IDataObject> data;
    ASSERT_EQ(module->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
    ComPtr<IStorage> values = tqv::testing::MemoryStorage();
    ASSERT_TRUE(values);
    ASSERT_EQ(tqv::storage::CreateStringStream(values.Get(), u"Contains", id + u"\n"), S_OK);
    ASSERT_EQ(tqv::storage::CreateStringStream(values.Get(), id, value), S_OK);
    ASSERT_EQ(module->SelectData(6, Bstr(element).Get(), 1), S_OK);
    FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTORAGE;
    medium.pstg = values.Get();
    ASSERT_EQ(data->SetData(&format, &medium, FALSE), S_OK);
    EXPECT_EQ(module->Close(), S_OK);
  }
  // The text box of the view that shows the text.
  bool ShowsTextBox(const std::string& shown) {
    for (const auto& c : ui_.Children(Window()).value)
      if (c.className == "Edit" && c.text == shown && c.visible) return true;
    return false;
  }
  // Write to Terminal All; the person answers its question OK, then,
  // the first time the terminal is reached, OK to the module's question
  // whether its options are read first (a box of the Messenger, "QMT").
  void StartWriteAll() {
    const auto menu = ui_.MenuCommand(Window(), 32783);  // answers once the question's modal loop runs
    ASSERT_TRUE(menu.ok()) << menu.error << "\n" << Scene();
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(ChainDisplay(), "Write to Terminal"); }, 30000))
        << Scene();
    ASSERT_EQ(KeysToWindow("Write to Terminal", {"Return"}), 0);
    AnswerOptionsQuestion();
  }
  void AnswerOptionsQuestion() {
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(ChainDisplay(), "QMT"); }, 60000)) << Scene();
    ASSERT_EQ(KeysToWindow("QMT", {"Return"}), 0);
  }
  // The same, waiting until the command is done (the write, the options
  // read on the way and the read back that follows it).
  void WriteAll() {
    std::thread person([&] { AnswerOptionsQuestion(); });
    ASSERT_TRUE(ui_.AnswerButton(Pid(), "Write to Terminal", tqv::ui::remote::ButtonId("OK")).ok());
    const auto write = ui_.MenuCommand(Window(), 32783);  // answers once its handler has run
    person.join();
    ASSERT_TRUE(write.ok()) << write.error << "\n" << Scene();
  }
  // A person's click on a control of a top-level window of that title.
  void ClickControl(const std::string& title, int id) {
    const auto window = ui_.Find(WindowRef::Caption(title), 30000);
    ASSERT_TRUE(window.ok()) << window.error << "\n" << Scene();
    ASSERT_EQ(tqv::testing::WaitOnScreen(title), 0);
    std::optional<tqv::ui::remote::ControlRow> control;
    for (const auto& c : ui_.Children(WindowRef::Handle(window.value)).value)
      if (c.id == id) control = c;
    ASSERT_TRUE(control) << Scene();
    const RECT box = ui_.Describe(WindowRef::Handle(window.value)).value.rect;
    ASSERT_EQ(tqv::testing::ClickInWindow(title, (control->rect.left + control->rect.right) / 2 - box.left,
                                          (control->rect.top + control->rect.bottom) / 2 - box.top),
              0);
  }
  // Write to Terminal All started on a terminal that does not answer, and
  // the peer program ended once the communication manager has the write's
  // line under way (a connection of the window's opening is in the
  // transcript already; a second server started by a call at the same
  // moment ends at once); *ended: when.
  void EndPeerDuringWriteAll(const char* program, std::chrono::steady_clock::time_point* ended) {
    std::filesystem::create_directories(TerminalFolder());
    tqv::testing::WriteFile(TerminalFolder() / "control.txt", "Silent=1\nTimeoutMs=600000\n");
    const size_t transcribed = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt").size();
    ASSERT_NO_FATAL_FAILURE(StartWriteAll());
    ASSERT_TRUE(WaitUntil([&] {
      const std::string transcript = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt");
      return transcript.size() > transcribed && transcript.find("Connect", transcribed) != std::string::npos;
    }, 60000));
    const DWORD thePeer = tqv::testing::TheOneRunning(machine_.root(), program);
    ASSERT_NE(thePeer, 0u);
    auto peer = tqv::process::Process::Open(thePeer);
    ASSERT_TRUE(peer && peer->Terminate(1));
    *ended = std::chrono::steady_clock::now();
  }
  // A call of IQmtRun from another process (tqv-com, as the starters and
  // a SCADA's scripts make them): its output.
  static std::string CallFromElsewhere(const std::string& call) {
    return tqv::testing::CommandOutput("timeout 60 " + (tqv::testing::BuildBin() / "tqv-com").string() +
                                       " create QmtClient.QmtClientObj use IQmtRun call " + call + " 2>&1");
  }
  // The template "Fifty" of T7 (Load angle 50), stored by name from
  // elsewhere; the instance holds 30 again afterwards, and the window shows it.
  void StoreTemplateFifty() {
    ASSERT_NO_FATAL_FAILURE(SaveBeside(u"210", u"2108-0", u"50"));
    const std::string stored = CallFromElsewhere("Template T7 VKx700 Fifty Fifty 0");
    ASSERT_NE(stored.find("Template done"), std::string::npos) << stored;
    ASSERT_NO_FATAL_FAILURE(SaveBeside(u"210", u"2108-0", u"30"));
    ASSERT_EQ(ValueLine("2108").substr(0, 8), "2108\t30\t");
  }
  void ApplyTemplateFifty() {
    const std::string applied = CallFromElsewhere("Template T7 VKx700 Fifty Fifty 1");
    ASSERT_NE(applied.find("Template done"), std::string::npos) << applied;
    ASSERT_EQ(ValueLine("2108").substr(0, 8), "2108\t50\t");
  }
  // The text of the status bar's first pane.
  std::string StatusNote() {
    const auto panes = Column(kStatusBar);
    return panes.empty() ? "<none>" : panes[0];
  }
  // What the window's X11 stack has in front.
  static std::string InFront() {
    const auto stack = tqv::testing::ShownTopLevelsBottomToTop(ChainDisplay());
    return stack.empty() ? "<none>" : stack.back();
  }

  std::optional<tqv::process::Process> other_;
};

// Two windows of one instance, the second refused: the engineer has T7 open
// (Load angle 30 shown) and works in another program; meanwhile another
// object saves Load angle 45 into T7. A second Open of T7 from another
// process (a caller of the client through COM, as the starters are) opens
// nothing: it fails with QMT_E_INSTANCE_OPEN and the T7 window comes to the
// front, showing 45. A save there of another value and Write to Terminal
// All leave 45 in the file and on the relay.
TEST_F(ClientChainDisplayTest, AnInstanceOpenInAWindowIsBroughtToTheFrontAndWritesWhatItsFileHolds) {
  OpenWindow();
  const std::string general = "Terminal 7\\Distance protection\\General";
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), general).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();  // Load angle (2108)
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());

  ASSERT_NO_FATAL_FAILURE(SaveBeside(u"210", u"2108-0", u"45"));
  EXPECT_EQ(ValueLine("2108").substr(0, 8), "2108\t45\t");

  const std::string answer = tqv::testing::CommandOutput(
      "timeout 60 " + (tqv::testing::BuildBin() / "tqv-com").string() +
      " create QmtClient.QmtClientObj use IQmtRun call Open T7 T7 VKx700 \"Station A/Bay 1/Terminal 7\" anna 3 2>&1");
  EXPECT_NE(answer.find("Open failed: 0xFFFE7A0A"), std::string::npos) << answer;  // QMT_E_INSTANCE_OPEN
  ASSERT_TRUE(WaitUntil([&] { return InFront() == kTitle && tqv::testing::FocusedTopLevel(ChainDisplay()) == kTitle; }))
      << InFront() << "\n" << Scene() << "the hold names window " << tqv::testing::ReadFile(C() / "Temp" / "QMT" / "t7.window");
  int windows = 0;
  for (const auto& row : ui_.List().value) windows += row.caption == kTitle ? 1 : 0;
  EXPECT_EQ(windows, 1) << Scene();
  EXPECT_NE(CountInLog("Open:\tRefused: instance T7 is open in a parameter window already"), 0u);
  // It shows what the file holds now.
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("45"); })) << Scene();

  // Another value edited and saved here, then the whole instance written.
  EnterValue("80", "75");  // Line angle (2103)
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+s"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueLine("2103").substr(0, 8) == "2103\t75\t"; })) << ValueLine("2103");
  EXPECT_EQ(ValueLine("2108").substr(0, 8), "2108\t45\t") << "the window's save keeps the other's value";
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7")).ok());  // Write All's node
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  EXPECT_EQ(TerminalValue("2108", 0), "45");
  EXPECT_EQ(TerminalValue("2103", 0), "75");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A call from another process (a caller of the client through COM) that
// would remove or replace the instance a window holds: run first while the
// window is open, then once it has closed.
struct HeldCall {
  const char* name;
  const char* before;  // a call that is not refused, run while the window is open ("" for none)
  const char* call;    // tqv-com's commands for the call
  const char* method;  // its member, as the client's log and tqv-com's failure name it
};

void PrintTo(const HeldCall& c, std::ostream* os) { *os << c.name; }

class ClientHeldInstanceDisplayTest : public ClientChainDisplayTest, public ::testing::WithParamInterface<HeldCall> {
 protected:
  // The commands through a client object of tqv-com's, while a person
  // answers the module's questions (whether terminal values are included)
  // with Yes as they come up.
  std::string Com(const std::string& commands) {
    std::atomic<bool> done{false};
    std::string out;
    std::thread caller([&] {
      out = tqv::testing::CommandOutput("timeout 120 " + (tqv::testing::BuildBin() / "tqv-com").string() +
                                        " create QmtClient.QmtClientObj " + commands + " 2>&1");
      done = true;
    });
    const auto question = [] {
      for (const char* caption : {"Compress", "Decompress"})
        if (tqv::testing::ShowsTopLevelNamed(ChainDisplay(), caption)) return caption;
      return static_cast<const char*>(nullptr);
    };
    while (WaitUntil([&] { return done || question(); }, 120000) && !done)
      if (const char* caption = question()) KeysToWindow(caption, {"Return"});
    caller.join();
    return out;
  }
  std::string InstanceName() const { return Value(std::string(kQmtKey) + "\\Instances\\T7", "Name"); }
  std::string ManagerLine() const {
    std::istringstream in(tqv::testing::ReadFile(machine_.root() / "linkhub" / "instances.txt"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("T7\t", 0) == 0) return line;
    return "<none>";
  }
};

// The call is refused with QMT_E_INSTANCE_OPEN and the window comes to the
// front, as for a second Open; the instance's folder, key and line at the
// communication manager stay, and a save in the window works. Once the
// window has closed, the same call succeeds.
TEST_P(ClientHeldInstanceDisplayTest, ACallThatWouldRemoveOrReplaceTheInstanceOfAWindowIsRefused) {
  const HeldCall& c = GetParam();
  OpenWindow();
  const std::string general = "Terminal 7\\Distance protection\\General";
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), general).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();  // Load angle (2108)
  if (*c.before) {
    const std::string before = Com(c.before);
    ASSERT_EQ(before.find("failed"), std::string::npos) << before;
  }
  const std::string line = ManagerLine();
  ASSERT_NE(line, "<none>");
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());

  const std::string refused = Com(c.call);
  EXPECT_NE(refused.find(std::string(c.method) + " failed: 0xFFFE7A0A"), std::string::npos) << refused;
  ASSERT_TRUE(WaitUntil([&] { return InFront() == kTitle && tqv::testing::FocusedTopLevel(ChainDisplay()) == kTitle; }))
      << InFront() << "\n" << Scene();
  EXPECT_NE(CountInLog(std::string(c.method) + ":\tRefused: instance T7 is open in a parameter window already"), 0u);
  EXPECT_TRUE(std::filesystem::exists(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "T7.dat"));
  EXPECT_EQ(InstanceName(), "T7");
  EXPECT_EQ(ManagerLine(), line);

  // A save in the window works.
  EnterValue("30", "45");
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+s"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueLine("2108").substr(0, 8) == "2108\t45\t"; })) << ValueLine("2108");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok()) << Scene();
  EXPECT_EQ(OpenResult(), S_OK);

  const std::string done = Com(c.call);
  EXPECT_EQ(done.find("failed"), std::string::npos) << done;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ClientHeldInstanceDisplayTest,
    ::testing::Values(HeldCall{"Delete", "", "use IQmtConfig call DeleteInstance T7 VKx700", "DeleteInstance"},
                      HeldCall{"Cut", "", "use IQmtRun call Cut T7 VKx700", "Cut"},
                      HeldCall{"PasteOver", "use IQmtRun call Copy T7 VKx700", "use IQmtRun call Paste T7 VKx700", "Paste"},
                      HeldCall{"DecompressOver", "use IQmtRun call Compress T7 VKx700 'C:\\Temp\\t7.zpt' 1",
                               "use IQmtRun call Compress T7 VKx700 'C:\\Temp\\t7.zpt' 0", "Compress"}),
    [](const auto& info) { return std::string(info.param.name); });

// The communication manager, or the module server, ends a moment into Write
// to Terminal All (the terminal does not answer, so the manager is
// waiting): the person gets "Communication aborted." within 5 s, not after
// the two minutes a silent manager is given, and the window answers again.
class ClientPeerEndDisplayTest : public ClientChainDisplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClientPeerEndDisplayTest, APeerThatEndsDuringWriteAllIsReportedAtOnce) {
  OpenWindow();
  std::chrono::steady_clock::time_point ended;
  ASSERT_NO_FATAL_FAILURE(EndPeerDuringWriteAll(GetParam(), &ended));
  // With the developer log on, the text comes in the developer's box.
  constexpr char kBox[] = "External Component Error";
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(ChainDisplay(), kBox); }, 120000)) << Scene();
  EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(5));
  ASSERT_EQ(KeysToWindow(kBox, {"Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !tqv::testing::ShowsTopLevelNamed(ChainDisplay(), kBox); })) << Scene();
  std::string shown;
  for (const auto& box : ui_.Transcript(Pid()).value)
    if (box.caption == kBox) shown += box.text;
  EXPECT_NE(shown.find("Communication aborted."), std::string::npos) << shown;
  // The window answers again: File Exit ends it.
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok()) << Scene();
  EXPECT_EQ(OpenResult(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Peers, ClientPeerEndDisplayTest, ::testing::Values("Linkhub", "QmdVkx700"),
                         [](const auto& info) { return std::string(info.param); });

// Write to Terminal All, Read from Terminal All, Compare, with nothing
// changed in between: the difference list is empty. A parameter that does
// not apply in the terminal's starting mode ("Undervoltage start U<", 2114,
// only with the other mode) is neither written nor read, and has no
// terminal value to differ from.
TEST_F(ClientChainDisplayTest, ACompareOfWhatWasJustWrittenAndReadListsNothing) {
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  // Read from Terminal All: the command answers once its save-or-compare
  // dialog waits for the person, who clicks Compare.
  const auto read = ui_.MenuCommand(Window(), 32781);
  ASSERT_TRUE(read.ok()) << read.error << "\n" << Scene();
  ASSERT_NO_FATAL_FAILURE(ClickControl("Read from Terminal", 260));  // Compare
  const auto list = ui_.Find(WindowRef::Caption("Difference List"), 60000);
  ASSERT_TRUE(list.ok()) << list.error << "\n" << Scene();
  ASSERT_EQ(tqv::testing::WaitOnScreen("Difference List"), 0);
  std::string rows;
  for (const auto& item : ui_.Items(WindowRef::Handle(list.value), ControlRef::Id(229)).value)
    for (const auto& column : item.columns) rows += column + "|";
  EXPECT_EQ(rows, "");
  EXPECT_EQ(tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "T7.plc").find("2114"),
            std::string::npos);
  ASSERT_TRUE(ui_.Keys(WindowRef::Handle(list.value), "Escape").ok());
  ASSERT_TRUE(WaitUntil([&] { return !tqv::testing::ShowsTopLevelNamed(ChainDisplay(), "Difference List"); }));
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok()) << Scene();
  EXPECT_EQ(OpenResult(), S_OK);
}

// The window shows what the file holds: the engineer has T7 open and in
// front, showing Load angle 30, and does nothing; another program applies
// the template "Fifty" (Load angle 50) through IQmtRun. The field shows 50
// with no click, and Write to Terminal All sends 50. A value saved
// elsewhere while another program is in front is shown too.
TEST_F(ClientChainDisplayTest, ATemplateAppliedElsewhereIsShownAtOnceAndWrittenAsShown) {
  OpenWindow();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();  // Load angle (2108)
  ASSERT_NO_FATAL_FAILURE(StoreTemplateFifty());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();
  ASSERT_EQ(InFront(), kTitle);

  ASSERT_NO_FATAL_FAILURE(ApplyTemplateFifty());
  EXPECT_TRUE(WaitUntil([&] { return ShowsTextBox("50"); }, 5000)) << "the window still shows the old value\n" << Scene();
  EXPECT_EQ(InFront(), kTitle) << "nothing brought it to the front";
  EXPECT_EQ(StatusNote(), "");

  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7")).ok());  // Write All's node
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  EXPECT_EQ(TerminalValue("2108", 0), "50");

  // The same while the person works in another program.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("50"); })) << Scene();
  ASSERT_NO_FATAL_FAILURE(StartOtherProgram());
  ASSERT_NO_FATAL_FAILURE(SaveBeside(u"210", u"2108-0", u"35"));
  EXPECT_TRUE(WaitUntil([&] { return ShowsTextBox("35"); }, 5000)) << Scene();
  EXPECT_NE(InFront(), kTitle) << "the window was brought to the front";
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// The same with an edit the engineer has typed and not saved (Load angle
// 45): the edit stays in its field, the status bar says that the instance
// changed elsewhere, and the relay gets 45 once the engineer has saved it.
TEST_F(ClientChainDisplayTest, AnUnsavedEditIsKeptAndMarkedWhenTheFileChangesElsewhere) {
  OpenWindow();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();
  ASSERT_NO_FATAL_FAILURE(StoreTemplateFifty());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();
  EnterValue("30", "45");
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("45"); })) << Scene();

  ASSERT_NO_FATAL_FAILURE(ApplyTemplateFifty());
  EXPECT_TRUE(WaitUntil([&] { return StatusNote() == "Changed elsewhere: your unsaved edits are kept"; }, 5000))
      << StatusNote() << "\n" << Scene();
  EXPECT_TRUE(ShowsTextBox("45")) << "the edit was replaced\n" << Scene();
  EXPECT_EQ(ValueLine("2108").substr(0, 8), "2108\t50\t");

  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+s"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueLine("2108").substr(0, 8) == "2108\t45\t"; })) << ValueLine("2108");
  EXPECT_TRUE(WaitUntil([&] { return StatusNote().empty(); })) << StatusNote();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7")).ok());
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  EXPECT_EQ(TerminalValue("2108", 0), "45");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A window outlives its module server: the module server is killed a
// moment into Write to Terminal All ("Communication aborted."). Without
// closing the window the engineer writes the whole instance again, opens an
// element, edits and saves a value: all reach a new module server, the
// relay and the file; File Exit then closes the window at the first try.
TEST_F(ClientChainDisplayTest, AWindowWorksOnAfterItsModuleServerEnded) {
  OpenWindow();
  std::chrono::steady_clock::time_point ended;
  ASSERT_NO_FATAL_FAILURE(EndPeerDuringWriteAll("QmdVkx700", &ended));
  constexpr char kBox[] = "External Component Error";
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(ChainDisplay(), kBox); }, 120000)) << Scene();
  ASSERT_EQ(KeysToWindow(kBox, {"Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !tqv::testing::ShowsTopLevelNamed(ChainDisplay(), kBox); })) << Scene();
  std::filesystem::remove(TerminalFolder() / "control.txt");  // the relay answers again

  // The next command: Write to Terminal All, from the node it was started on.
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  EXPECT_EQ(TerminalValue("2108", 0), "30");
  // An element opened, and an edit saved.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  ASSERT_TRUE(WaitUntil([&] { return ShowsTextBox("30"); })) << Scene();
  EnterValue("30", "55");
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+s"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ValueLine("2108").substr(0, 8) == "2108\t55\t"; })) << ValueLine("2108") << "\n"
                                                                                          << Scene();
  // The write the server's end cut short was the one box.
  std::string shown;
  size_t aborted = 0;
  for (const auto& box : ui_.Transcript(Pid()).value) {
    shown += box.caption + ": " + box.text + "\n";
    aborted += box.text.find("Communication aborted.") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(aborted, 1u) << shown;
  EXPECT_NE(CountInLog("BindModuleServerAgain:\tThe window is bound to a new module server"), 0u);

  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok()) << Scene();
  EXPECT_TRUE(WaitUntil([&] { return !WindowOpen(); }, 10000)) << "the first File Exit left the window open\n" << Scene();
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
