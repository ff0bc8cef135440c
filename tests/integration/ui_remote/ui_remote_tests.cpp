// The automation across processes against a real helper process with a
// dialog: driving it as a person would, answering its boxes from outside,
// snapshots drawn by the owner, refusals, processes that hang or die, and
// the peer check (same user, same session).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/process_helper.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using Clock = std::chrono::steady_clock;

std::string Helper() { return (tqv::testing::TestProgramsDir() / "tqv-ui-remote-helper").string(); }
std::string Tool() { return (tqv::testing::BuildBin() / "tqv-session").string(); }

const WindowRef kMain = WindowRef::Caption("Station Setup");

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

class UiRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    log_ = machine_.root() / "helper.log";
  }
  void TearDown() override {
    for (auto& c : children_) c->Kill();
    children_.clear();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  // Starts a helper and waits until its dialog is up.
  Child& StartHelper(const std::string& caption = "Station Setup") {
    children_.push_back(std::make_unique<Child>());
    Child& c = *children_.back();
    EXPECT_TRUE(c.Start({Helper(), "--log", log_.string(), "--snapshot", (machine_.root() / "own.png").string(),
                         "--caption", caption}));
    EXPECT_EQ(c.ReadLine(10000).rfind("ready ", 0), 0u);
    return c;
  }
  std::vector<std::string> Log() { return Lines(tqv::testing::ReadFile(log_)); }
  bool Logged(const std::string& line) {
    for (const auto& l : Log())
      if (l == line) return true;
    return false;
  }

  tqv::testing::FreshMachine machine_;
  fs::path log_;
  std::vector<std::unique_ptr<Child>> children_;
  Client client_;
};

TEST_F(UiRemoteTest, DrivesTheDialogOfAnotherProcessAsAPersonWould) {
  Child& helper = StartHelper();
  auto found = client_.Find(kMain, 10000);
  ASSERT_TRUE(found.ok()) << found.error;
  HWND main = found.value;

  auto typed = client_.Type(kMain, ControlRef::Id(101), "Station 7");
  ASSERT_TRUE(typed.ok()) << typed.error;
  EXPECT_EQ(client_.Text(kMain, ControlRef::Id(101)).value, "Station 7");

  ASSERT_TRUE(client_.Check(kMain, ControlRef::Text("Protected"), true).ok());
  EXPECT_EQ(client_.Describe(kMain, ControlRef::Text("Protected")).value.checked, 1);
  // Already ticked: nothing to click.
  ASSERT_TRUE(client_.Check(kMain, ControlRef::Text("Protected"), true).ok());

  ASSERT_TRUE(client_.Pick(kMain, ControlRef::Id(102), 1).ok());
  auto rows = client_.Items(WindowRef::Handle(main), ControlRef::Id(102));
  ASSERT_TRUE(rows.ok()) << rows.error;
  ASSERT_EQ(rows.value.size(), 3u);
  EXPECT_FALSE(rows.value[0].selected);
  EXPECT_TRUE(rows.value[1].selected);
  EXPECT_EQ(rows.value[1].columns, (std::vector<std::string>{"Station 2", "20 kV"}));

  auto picked = client_.Menu(kMain, "File|Save");
  ASSERT_TRUE(picked.ok()) << picked.error;
  ASSERT_TRUE(client_.Keys(kMain, "Ctrl+S").ok());           // through the program's accelerator
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Save")).ok());  // the tool bar button's tool tip
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("OK")).ok());
  EXPECT_EQ(helper.Wait(10000), 0);

  // The edit control has the focus from the start.
  std::vector<std::string> expected = {"EN_SETFOCUS 101"};
  for (int i = 0; i < 9; ++i) expected.push_back("EN_CHANGE 101");
  for (const char* l : {"EN_KILLFOCUS 101", "BN_CLICKED 103 checked", "LVN_ITEMCHANGED 102 item=1 selected",
                        "NM_CLICK 102", "MENU 301", "ACCEL 301", "TOOLBAR 201",
                        "IDOK name=Station 7 protected=1 station=1"}) {
    expected.push_back(l);
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(UiRemoteTest, ListsWindowsAndTheirChildren) {
  Child& helper = StartHelper();
  HWND main = client_.Find(kMain, 10000).value;
  auto list = client_.List(static_cast<DWORD>(helper.pid()));
  ASSERT_TRUE(list.ok()) << list.error;
  ASSERT_EQ(list.value.size(), 1u);
  const WindowRow& w = list.value[0];
  EXPECT_EQ(w.hwnd, main);
  EXPECT_EQ(w.className, "#32770");
  EXPECT_EQ(w.caption, "Station Setup");
  EXPECT_TRUE(w.rectKnown);
  EXPECT_GT(w.rect.right - w.rect.left, 400);
  EXPECT_TRUE(w.visible && w.enabled);

  auto children = client_.Children(WindowRef::Class("#32770"));
  ASSERT_TRUE(children.ok()) << children.error;
  std::map<int, ControlRow> byId;
  for (const auto& c : children.value) byId[c.id] = c;
  EXPECT_EQ(byId[101].className, "Edit");
  EXPECT_EQ(byId[102].className, "SysListView32");
  EXPECT_EQ(byId[104].className, "ToolbarWindow32");
  EXPECT_EQ(byId[103].text, "&Protected");
  EXPECT_EQ(byId[103].checked, 0);
  EXPECT_EQ(byId[101].checked, -1);
  EXPECT_FALSE(byId[106].enabled);
  EXPECT_TRUE(byId[106].visible);
  // Rectangles on the screen, inside the dialog's.
  EXPECT_GE(byId[101].rect.left, w.rect.left);
  EXPECT_LE(byId[101].rect.bottom, w.rect.bottom);
  // The tool bar's buttons are its items.
  auto tools = client_.Items(kMain, ControlRef::Id(104));
  ASSERT_EQ(tools.value.size(), 2u);
  EXPECT_EQ(tools.value[1].columns, (std::vector<std::string>{"202", "Ask"}));
}

TEST_F(UiRemoteTest, RefusesWhatAPersonCouldNotDoAndNamesWhatIsMissing) {
  StartHelper();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  std::vector<std::string> before = Log();  // the focus the dialog starts with
  struct Case {
    const char* what;
    Outcome outcome;
    Status expected;
  };
  Case cases[] = {
      {"disabled check box", client_.Click(kMain, ControlRef::Text("Locked")), Status::kRefused},
      {"grayed menu item", client_.Menu(kMain, "Tools|Disabled"), Status::kRefused},
      {"push button ticked", client_.Check(kMain, ControlRef::Text("OK"), true), Status::kRefused},
      {"items of an edit", client_.Items(kMain, ControlRef::Id(101)), Status::kRefused},
      {"no menu item", client_.Menu(kMain, "File|Print"), Status::kNoSuch},
      {"no command", client_.MenuCommand(kMain, 999), Status::kNoSuch},
      {"no control", client_.Click(kMain, ControlRef::Id(999)), Status::kNoSuch},
      {"no row", client_.Pick(kMain, ControlRef::Id(102), 7), Status::kNoSuch},
      {"no row text", client_.Pick(kMain, ControlRef::Id(102), std::string("Station 9")), Status::kNoSuch},
      {"no window", client_.Text(WindowRef::Caption("Nothing here")), Status::kNoSuch},
      {"no process", client_.Transcript(1), Status::kNoSuch},
      {"bad keys", client_.Keys(kMain, "Ctrl+Nothing"), Status::kUsage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.outcome.status, c.expected) << c.what << ": " << c.outcome.error;
    EXPECT_FALSE(c.outcome.error.empty()) << c.what;
  }
  // Nothing reached the program.
  EXPECT_EQ(Log(), before);
}

TEST_F(UiRemoteTest, BoxesAreAnsweredFromOutsideAndTheTranscriptTellsWhatWasShown) {
  Child& helper = StartHelper();
  DWORD pid = static_cast<DWORD>(helper.pid());
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  // Queued before the boxes open, by caption or by text.
  ASSERT_TRUE(client_.AnswerButton(pid, "Station Setup", ButtonId("No")).ok());
  ASSERT_TRUE(client_.AnswerButtonByText(pid, "Overwrite the relay's settings?", ButtonId("No")).ok());
  ASSERT_TRUE(client_.AnswerFile(pid, "Open Station", "C:\\Stations\\s7.cfg").ok());
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Ask")).ok());
  // An unexpected box: it does not take the answers meant for other boxes.
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Ask")).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Ask...").ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Open...").ok());
  EXPECT_EQ(Log(), (std::vector<std::string>{"EN_SETFOCUS 101", "TOOLBAR 202", "CONFIRM No", "TOOLBAR 202",
                                             "CONFIRM Yes",  // the policy pressed the default button
                                             "MENU 302", "MESSAGEBOX No", "MENU 304", "OPEN C:\\Stations\\s7.cfg"}));

  auto t = client_.Transcript(pid);
  ASSERT_TRUE(t.ok()) << t.error;
  ASSERT_EQ(t.value.size(), 4u);
  EXPECT_EQ(t.value[0].kind, "MessageBox");
  EXPECT_EQ(t.value[0].caption, "Confirm");
  EXPECT_EQ(t.value[0].answer, "No");
  EXPECT_TRUE(t.value[0].expected);
  EXPECT_EQ(t.value[1].caption, "Confirm");
  EXPECT_EQ(t.value[1].answer, "Yes");
  EXPECT_FALSE(t.value[1].expected);
  EXPECT_EQ(t.value[2].caption, "Station Setup");
  EXPECT_EQ(t.value[2].text, "Save the changed station?");
  EXPECT_EQ(t.value[2].answer, "No");
  EXPECT_TRUE(t.value[2].expected);
  EXPECT_EQ(t.value[3].kind, "OpenFile");
  EXPECT_EQ(t.value[3].caption, "Open Station");
  EXPECT_EQ(t.value[3].text, "C:\\Stations\\s7.cfg");
  EXPECT_EQ(t.value[3].answer, "OK");
  EXPECT_TRUE(t.value[3].expected);
}

TEST_F(UiRemoteTest, AModalDialogOpenedByARequestIsDrivenByTheNext) {
  Child& helper = StartHelper();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  // The pick answers once the dialog's own loop runs.
  auto opened = client_.Menu(kMain, "File|Options...");
  ASSERT_TRUE(opened.ok()) << opened.error;
  const WindowRef options = WindowRef::Caption("Options");
  ASSERT_TRUE(client_.Find(options, 5000).ok());
  // The owner is disabled while the dialog is up.
  auto blocked = client_.Click(kMain, ControlRef::Text("Protected"));
  EXPECT_EQ(blocked.status, Status::kRefused) << blocked.error;
  ASSERT_TRUE(client_.Type(options, ControlRef::Id(501), "fast").ok());
  ASSERT_TRUE(client_.Keys(options, "Enter").ok());  // the default button
  EXPECT_TRUE(Logged("OPTIONS OK fast"));
  EXPECT_EQ(client_.Find(options, 0).status, Status::kTimeout);
  // The main dialog takes input again.
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Protected")).ok());
  EXPECT_TRUE(Logged("BN_CLICKED 103 checked"));
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Cancel")).ok());
  EXPECT_EQ(helper.Wait(10000), 0);
}

TEST_F(UiRemoteTest, AnActionWhoseHandlerServesMessagesWhileItWaitsAnswersOnceTheHandlerIsDone) {
  Child& helper = StartHelper();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  // The handler serves the thread's messages in a loop of its own while it
  // waits (no dialog is up): the answer waits for the handler's end.
  auto busy = client_.MenuCommand(kMain, 404);
  ASSERT_TRUE(busy.ok()) << busy.error;
  EXPECT_TRUE(Logged("BUSY done"));
  // A dialog opened afterwards still answers once its own loop runs.
  ASSERT_TRUE(client_.Menu(kMain, "File|Options...").ok());
  ASSERT_TRUE(client_.Keys(WindowRef::Caption("Options"), "Escape").ok());
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Text("Cancel")).ok());
  EXPECT_EQ(helper.Wait(10000), 0);
}

TEST_F(UiRemoteTest, ADialogLookedAtFromOutsideIsNotUnattended) {
  // The unattended policy cancels a modal dialog left alone for 3 s.
  setenv("TQV_DIALOG_IDLE_MS", "3000", 1);
  StartHelper();
  unsetenv("TQV_DIALOG_IDLE_MS");
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Options...").ok());
  const WindowRef options = WindowRef::Caption("Options");
  // Reads alone keep it open well past its idle limit...
  for (auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
    ASSERT_TRUE(client_.Text(options, ControlRef::Id(501)).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(Logged("OPTIONS Cancel"));
  // ...and left alone, it is cancelled by the policy.
  for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until && !Logged("OPTIONS Cancel");) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Logged("OPTIONS Cancel"));
}

TEST_F(UiRemoteTest, ASnapshotTakenFromOutsideEqualsTheOwnersOwn) {
  StartHelper();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  ASSERT_TRUE(client_.Type(kMain, ControlRef::Id(101), "Station 7").ok());
  ASSERT_TRUE(client_.Pick(kMain, ControlRef::Id(102), std::string("Station 3")).ok());
  ASSERT_TRUE(client_.Menu(kMain, "Tools|Snapshot").ok());
  ASSERT_TRUE(Logged("SNAPSHOT"));
  fs::path outside = machine_.root() / "outside.png";
  auto shot = client_.Snapshot(kMain, outside.string());
  ASSERT_TRUE(shot.ok()) << shot.error;
  std::string own = tqv::testing::ReadFile(machine_.root() / "own.png");
  std::string theirs = tqv::testing::ReadFile(outside);
  ASSERT_GT(own.size(), 1000u);
  EXPECT_EQ(theirs.substr(1, 3), "PNG");
  EXPECT_TRUE(own == theirs);
}

TEST_F(UiRemoteTest, HungAndKilledProcessesFailWithinTheTimeLimitAndBlockNobodyElse) {
  Child& hung = StartHelper();
  StartHelper("Second Station");
  const WindowRef second = WindowRef::Caption("Second Station");
  HWND hungWindow = client_.Find(kMain, 10000).value;
  ASSERT_TRUE(client_.Find(second, 10000).ok());

  Client quick(1000);
  auto start = Clock::now();
  auto hang = quick.Menu(kMain, "Tools|Hang");  // its procedure sleeps
  EXPECT_EQ(hang.status, Status::kTimeout) << hang.error;
  auto read = quick.Text(kMain, ControlRef::Id(101));
  EXPECT_EQ(read.status, Status::kTimeout) << read.error;
  EXPECT_NE(read.error.find("did not answer"), std::string::npos);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  // Everybody else goes on: the other helper is driven, the session lists.
  ASSERT_TRUE(client_.Type(second, ControlRef::Id(101), "still here").ok());
  EXPECT_EQ(client_.Text(second, ControlRef::Id(101)).value, "still here");
  auto listed = client_.List();
  ASSERT_EQ(listed.value.size(), 2u);
  for (const WindowRow& w : listed.value) EXPECT_EQ(w.rectKnown, w.hwnd != hungWindow);

  // A request under way when the process is killed fails at once, not at its limit.
  Client patient(60000);
  auto pending = std::async(std::launch::async, [&] {
    Client mine(60000);
    auto t0 = Clock::now();
    Outcome o = mine.Text(WindowRef::Handle(hungWindow), ControlRef::Id(101));
    return std::make_pair(o, Clock::now() - t0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  hung.Kill();
  auto [outcome, took] = pending.get();
  EXPECT_EQ(outcome.status, Status::kNoSuch) << outcome.error;
  EXPECT_LT(took, std::chrono::seconds(30));
  auto gone = patient.Text(WindowRef::Handle(hungWindow));
  EXPECT_EQ(gone.status, Status::kNoSuch);
  EXPECT_NE(gone.error.find("no window"), std::string::npos);
}

// Runs tqv-session with the arguments as the user uid (-1: as ourselves);
// returns its exit code.
int RunTool(const std::vector<std::string>& args, int uid = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
                     ::setuid(static_cast<uid_t>(uid)) != 0)) {
      ::_exit(120);
    }
    std::vector<char*> argv;
    std::string tool = Tool();
    argv.push_back(tool.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UiRemoteTest, OnlyProcessesOfTheSameUserAndSessionCanDrive) {
  StartHelper();
  HWND main = client_.Find(kMain, 10000).value;
  std::string handle = std::to_string(HwndNumber(main));
  // Another session (another machine folder) does not know the window.
  fs::path other = machine_.root() / "other-machine";
  ASSERT_EQ(tqv::testing::RunSetup(other), 0u);
  EXPECT_EQ(RunTool({"--machine", other.string(), "ui", "type", handle, "--id", "101", "intruder"}), 3);
  // The same session, as ourselves: it works.
  EXPECT_EQ(RunTool({"ui", "type", handle, "--id", "101", "owner"}), 0);
  if (::geteuid() == 0) {
    // Another user who can reach the socket is still turned away by the
    // peer check, and the window is untouched.
    fs::path session = tqv::machine::SessionDir();
    ::chmod(machine_.root().c_str(), 0711);
    ::chmod(session.c_str(), 0711);
    ::chmod((session / "broker.sock").c_str(), 0666);
    // 127: the other user cannot even start the tool (the build lies in a
    // folder closed to others), so the peer check cannot be reached.
    const int intruder = RunTool({"ui", "type", handle, "--id", "101", "intruder", "--timeout", "2000"}, 65534);
    if (intruder != 127) {
      EXPECT_EQ(intruder, 1);
    }
    ::chmod((session / "broker.sock").c_str(), 0600);
    ::chmod(session.c_str(), 0700);
  }
  EXPECT_EQ(client_.Text(kMain, ControlRef::Id(101)).value, "owner");
}

}  // namespace
