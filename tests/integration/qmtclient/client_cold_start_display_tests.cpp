// One window of an instance at a cold start: two callers open the same
// instance at the same moment while no client runs (two starters at the
// SCADA's start, two IQmtRun callers from a shell), on an X11 display of the
// tests' own with the real client, module server and text server. One
// window comes up; the other caller is refused with QMT_E_INSTANCE_OPEN
// while that window is still open, and no second window follows when the
// person closes the first.
#include "client_window_display_fixture.h"
#include "outside/langserver/class_registration.h"
#include "platform/process/process.h"

namespace {

using namespace qmtclient_process;

class ClientColdStartDisplayTest : public ClientWindowDisplayTest {
 protected:
  void TearDown() override {
    for (auto& c : callers_) EndCaller(c);
    ClientWindowDisplayTest::TearDown();
  }

  // A caller from a shell: the starters' calls before Open (the server
  // host empty, as the SCADA's starter gives it), then Open of T7; what it
  // prints goes to its own file.
  struct Caller {
    std::optional<tqv::process::Process> process;
    std::filesystem::path output;
  };
  Caller StartCaller(int n) {
    Caller c;
    c.output = C() / "Temp" / ("caller" + std::to_string(n) + ".txt");
    std::filesystem::remove(c.output);
    tqv::process::StartInfo info;
    info.program = "/bin/sh";
    info.args = {"-c", "exec '" + (tqv::testing::BuildBin() / "tqv-com").string() +
                           "' create QmtClient.QmtClientObj use IQmtRun put ServerAddress '\"\"' put Language en put"
                           " CommSetup 1 call Open T7 T7 VKx700 'Station A/Bay 1/Terminal 7' anna 3 >'" +
                           c.output.string() + "' 2>&1"};
    c.process = tqv::process::Process::Start(info);
    return c;
  }
  static bool Ended(Caller& c) { return !c.process || !c.process->Running(); }
  static std::string Output(const Caller& c) { return tqv::testing::ReadFile(c.output); }
  // A caller still waiting is let go: its windows are closed as the person
  // closes them, and it ends.
  void EndCaller(Caller& c) {
    if (Ended(c)) return;
    WaitUntil(
        [&] {
          for (const auto& row : ui_.List().value)
            if (row.caption == kTitle) PostMessageA(row.hwnd, WM_CLOSE, 0, 0);
          return Ended(c);
        },
        60000);
    if (!Ended(c)) c.process->Terminate(1);
    c.process->Wait(10000);
  }
  int Windows() {
    int n = 0;
    for (const auto& row : ui_.List().value) n += row.caption == kTitle ? 1 : 0;
    return n;
  }
  // Every client of the machine has ended, and the text server with them.
  bool Cold() const {
    return ClientProcesses().empty() && MachineProcesses(tqv::langserver::kServerProgramName).empty();
  }

  std::vector<Caller> callers_;
};

TEST_F(ClientColdStartDisplayTest, TwoOpensOfOneInstanceAtOnceGiveOneWindowAndOneRefusal) {
  // T7 is made, and its client ends.
  ASSERT_NO_FATAL_FAILURE(CreateClient());
  ASSERT_EQ(config_->CreateInstance(Bstr(u"T7").Get(), Bstr(u"T7").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  run_ = nullptr;
  config_ = nullptr;
  modules_ = nullptr;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WaitUntil([&] { return Cold(); }, 30000)) << "a client or text server still runs";
    callers_.clear();
    callers_.push_back(StartCaller(0));
    callers_.push_back(StartCaller(1));
    ASSERT_TRUE(callers_[0].process && callers_[1].process);
    // One caller is refused while the other's window is open.
    const bool oneEnded = WaitUntil([&] { return Ended(callers_[0]) || Ended(callers_[1]); }, 60000);
    ASSERT_TRUE(oneEnded) << "neither caller was answered; windows: " << Windows() << "\n" << Scene();
    Caller& refused = Ended(callers_[0]) ? callers_[0] : callers_[1];
    Caller& opener = Ended(callers_[0]) ? callers_[1] : callers_[0];
    EXPECT_NE(Output(refused).find("Open failed: 0xFFFE7A0A"), std::string::npos) << Output(refused);  // QMT_E_INSTANCE_OPEN
    ASSERT_TRUE(WaitUntil([&] { return Windows() == 1; }, 30000)) << Scene();
    EXPECT_FALSE(Ended(opener)) << Output(opener);
    // The person closes the window: its caller ends, and no window follows.
    for (const auto& row : ui_.List().value)
      if (row.caption == kTitle) PostMessageA(row.hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(opener); }, 30000)) << Scene();
    EXPECT_EQ(Output(opener).find("failed"), std::string::npos) << Output(opener);
    EXPECT_EQ(Windows(), 0) << Scene();
  }
}

}  // namespace
