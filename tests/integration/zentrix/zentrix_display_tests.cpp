// Zentrix on an X11 display (an Xvfb of the tests' own), used by a person
// with xdotool: the export window of a disturbance window takes the file
// name typed at once and saves with Enter; the print window closes with Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_test_display.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

const WindowRef kMain = WindowRef::Caption("Zentrix - Disturbance Evaluator");
const WindowRef kWindow1 = WindowRef::Caption("[1]   Station: NORTH SUBS   12 Mar 2004  10:05:07.250");

class ZentrixDisplay : public tqv::testing::DisplayProgramTest {
 protected:
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    start_ = machine_.root() / "evaluator";
    fs::create_directories(start_);
  }
  // Starts the program on the sample recording, in the start folder.
  void StartOnSample() {
    for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
    child_ = std::make_unique<Child>();
    fs::path previous = fs::current_path();
    fs::current_path(start_);
    ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Zentrix").string(), (start_ / "FAULT.CFG").string()}));
    fs::current_path(previous);
    auto found = client_.Find(kWindow1, 20000);
    ASSERT_TRUE(found.ok()) << found.error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!client_.Describe(kWindow1).ok() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool Visible(const std::string& caption) {
    auto d = client_.Describe(WindowRef::Caption(caption));
    return d.ok() && d.value.visible;
  }

  fs::path start_;
};

TEST_F(ZentrixDisplay, ExportTakesTheNameTypedAtOnceAndEnterSavesPrintClosesWithEsc) {
  StartOnSample();
  // Export: the name typed as the window opens lands in its file field; Enter saves.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Export values...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Export Values"); }));
  ASSERT_EQ(KeysToWindow("Export Values", {"v", "a", "l", "u", "e", "s", "Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Export Values"); })) << "Enter saved and closed the window";
  bool written = false;
  for (const auto& e : fs::recursive_directory_iterator(machine_.root())) {
    std::string name = e.path().filename().string();
    written = written || name.rfind("values", 0) == 0 || name.rfind("VALUES", 0) == 0;
  }
  EXPECT_TRUE(written) << "the values file";
  // Print: Esc cancels.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Print...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Print"); }));
  ASSERT_EQ(KeysToWindow("Print", {"Escape"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Print"); })) << "Esc closed the print window";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A task bar tells the program by its X11 class, the program's name.
TEST_F(ZentrixDisplay, TheWindowsCarryTheProgramsOwnClassName) {
  StartOnSample();
  ASSERT_TRUE(WaitUntil([&] { return Visible("Zentrix - Disturbance Evaluator"); }));
  std::string cls;
  WaitUntil([&] { return !(cls = tqv::testing::TopLevelProperty("Zentrix - Disturbance Evaluator", "WM_CLASS")).empty(); });
  EXPECT_NE(cls.find("WM_CLASS(STRING) = \"zentrix\", \"Zentrix\""), std::string::npos) << cls;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

}  // namespace
