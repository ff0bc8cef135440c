// The evaluator as tqv-setup installs it, with a binary COMTRADE recording
// named on its command line: started from its desktop entry (its start
// folder holds Bundlex) the recording is converted by the real Bundlex and
// opened; started from a folder without Bundlex it says so in a box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tests/integration/session/process_helper.h"
#include "tools/tqv-setup/tests/run_setup.h"
#include "tests/integration/zentrix/zentrix_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;

using zentrix_testing::kMain;

// Appends the low `bytes` bytes of v to b, low byte first; for example v = 0x0102 with bytes = 2
// appends 0x02 and then 0x01.
void Le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class ZentrixInstalled : public ::testing::Test {
 protected:
  // Each test gets a fresh machine on which tqv-setup must succeed with 0 before the recording is
  // written under its drive C.
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    // A binary recording of two analogue channels and three samples.
    recordings_ = machine_.driveC() / "Recordings";
    fs::create_directories(recordings_);
    tqv::testing::WriteFile(recordings_ / "FAULT.CFG",
                            "NORTH,DEV,1999\r\n2,2A,0D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n"
                            "2,VA,,,kV,0.01,0,0,-32767,32767\r\n50\r\n1\r\n1000,3\r\n"
                            "01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nBINARY\r\n1\r\n");
    std::string dat;
    // Each sample is 12 bytes: a 4-byte sample number (1 to 3), a 4-byte time (0, 1000, 2000),
    // then one 16-bit value per analogue channel, so the file is 36 bytes.
    for (int s = 0; s < 3; ++s) {
      Le(dat, s + 1, 4);
      Le(dat, s * 1000, 4);
      Le(dat, static_cast<std::uint16_t>(100 * s), 2);
      // The cast keeps the two's-complement low 16 bits, so for s = 2 the value -14 is written as
      // 0xFFF2.
      Le(dat, static_cast<std::uint16_t>(-7 * s), 2);
    }
    tqv::testing::WriteFile(recordings_ / "FAULT.DAT", dat);
  }
  void TearDown() override {
    // Every started child is killed before the session is reset, and only then is the broker
    // expected to end.
    for (auto& c : children_) c->Kill();
    children_.clear();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  // The program and the start folder of the evaluator's desktop entry.
  std::pair<fs::path, fs::path> DesktopEntry() { return tqv::testing::DesktopEntry(machine_.root(), "Zentrix"); }
  // The child is kept through a unique_ptr, so the returned reference stays valid when later
  // starts grow the vector.
  Child& Start(const fs::path& program, const fs::path& folder) {
    children_.push_back(std::make_unique<Child>());
    const fs::path previous = fs::current_path();
    // The child inherits the current folder as its start folder, so it is switched only for the
    // start and then put back for the rest of the test.
    fs::current_path(folder);
    EXPECT_TRUE(children_.back()->Start({program.string(), (recordings_ / "FAULT.CFG").string()}));
    fs::current_path(previous);
    return *children_.back();
  }
  // A window of the evaluator whose caption begins with text.
  bool WindowStartingWith(const std::string& text, DWORD pid, int ms = 30000) {
    // Polls every 100 ms until the deadline; a failed List is simply retried, and only a visible
    // window whose caption has text as its prefix counts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      auto rows = client_.List(pid);
      if (rows.ok())
        for (const auto& r : rows.value)
          if (r.caption.rfind(text, 0) == 0 && r.visible) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Answers() const { return tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log"); }

  tqv::testing::FreshMachine machine_;
  fs::path recordings_;
  std::vector<std::unique_ptr<Child>> children_;
  Client client_;
};

TEST_F(ZentrixInstalled, StartedFromItsDesktopEntryItConvertsAndOpensABinaryRecording) {
  const auto [program, folder] = DesktopEntry();
  ASSERT_TRUE(fs::exists(folder / "Bundlex"));
  Child& zentrix = Start(program, folder);
  // The caption's station comes from the first field of FAULT.CFG, so it shows only if the
  // recording was converted and opened.
  EXPECT_TRUE(WindowStartingWith("[1]   Station: NORTH", static_cast<DWORD>(zentrix.pid()))) << Answers();
  // The answers log names a message box only when one was shown, so its absence means the open
  // raised no box.
  EXPECT_EQ(Answers().find("message box"), std::string::npos) << Answers();
  // Bundlex read its job from the start folder.
  EXPECT_NE(tqv::testing::ReadFile(folder / "Bundlex.ini").find("ZipMode=3"), std::string::npos);
  // The main window is looked up before its File|Exit is chosen, and a clean exit must return 0.
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

TEST_F(ZentrixInstalled, StartedElsewhereItSaysThatBundlexIsMissing) {
  const auto [program, folder] = DesktopEntry();
  const fs::path elsewhere = machine_.driveC() / "Elsewhere";
  fs::create_directories(elsewhere);
  Child& zentrix = Start(program, elsewhere);
  // The box may come well after the start, so the log is polled for up to 30 s before its exact
  // text is checked.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Answers().find("Bundlex") == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(Answers().find("Bundlex was not found."), std::string::npos) << Answers();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

}  // namespace
