// The synchronizer's Save As on an X11 display (an Xvfb of the test's own):
// after a run the window serves its own loop in the test's thread, and a
// person presses Ctrl+S (or opens File with its letter), goes to the folder
// and types the report's name.
#include "platform/ui/tests/display_person.h"
#include "synchronizer/tests/run_fixture.h"

namespace synchronizer_test {
namespace {

using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class SaveAsDisplayTest : public RunTest {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    RunTest::SetUp();
    automation::End();  // a person answers: no script
  }
  // The program's own loop until done, at most ms.
  bool Serve(const std::function<bool()>& done, int ms = 60000) {
    return tqv::testing::ServeUntil(done, [](MSG* m) { return SynchronizerPreTranslate(m) != FALSE; }, ms);
  }
  // The person presses Ctrl+S in the window once it shows; the Save As
  // dialog, or null when it does not come.
  HWND SaveAsByKeys(Person& p) {
    HWND w = Window();
    if (!tqv::testing::WaitUntil([&] { return Person::Viewable(w); }, 20000)) return nullptr;
    // Under load the keys can come before the window has the keyboard: the
    // person presses them again while no dialog comes.
    const auto shown = [] {
      HWND dlg = FindWindowA(nullptr, "Save As");
      return dlg && Person::Viewable(dlg);
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      p.Keys(w, {"ctrl+s"});
      if (tqv::testing::WaitUntil(shown, 8000)) break;
    }
    return p.WaitForWindow("Save As");
  }
};

TEST_F(SaveAsDisplayTest, CtrlSAndATypedNameWriteTheReport) {
  std::filesystem::create_directories(machine_.driveC() / "Reports");
  ASSERT_EQ(Run("T1"), S_OK);
  ASSERT_TRUE(SynchronizerWindow::Get().IsOpen());
  const auto report = machine_.driveC() / "Reports" / "T1 report.txt";
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND dlg = SaveAsByKeys(p);
    if (!dlg) return;
    // The folder by its full name, then the file without its extension.
    p.Type(dlg, "C:\\Reports\n");
    p.Type(dlg, "T1 report\n");
    answered = true;
  });
  bool written = Serve([&] { return std::filesystem::exists(report); });
  person.Join();
  ASSERT_TRUE(answered.load());
  ASSERT_TRUE(written);
  std::string text = tqv::testing::ReadFile(report);
  EXPECT_EQ(text.substr(0, 15), "File generated ");
  EXPECT_NE(text.find("\tQMT Instance is : T1\r\n"), std::string::npos);
  EXPECT_NE(text.find("ROOT\\Top\\Second\r\n"), std::string::npos);
}

// The menu File and its Save As answer their letters: Alt+F, then S.
TEST_F(SaveAsDisplayTest, AltFThenSOpensSaveAs) {
  ASSERT_EQ(Run("T1"), S_OK);
  ASSERT_TRUE(SynchronizerWindow::Get().IsOpen());
  const auto report = machine_.driveC() / "T1 report.txt";
  std::atomic<bool> answered{false};
  Person person([&](Person& p) {
    HWND w = Window();
    if (!tqv::testing::WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
    const auto shown = [] {
      HWND dlg = FindWindowA(nullptr, "Save As");
      return dlg && Person::Viewable(dlg);
    };
    // Under load the keys can come before the window has the keyboard: the
    // person presses them again while no dialog comes (Escape closes a menu
    // left open).
    for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
      p.Keys(w, {"alt+f", "s"});
      if (!tqv::testing::WaitUntil(shown, 8000)) p.Keys(w, {"Escape", "Escape"});
    }
    HWND dlg = p.WaitForWindow("Save As");
    if (!dlg) return;
    p.Type(dlg, "T1 report\n");
    answered = true;
  });
  bool written = Serve([&] { return std::filesystem::exists(report); });
  person.Join();
  EXPECT_TRUE(answered.load()) << "Alt+F, S opened no Save As";
  EXPECT_TRUE(written);
}

// The program runs in a folder of its own outside the machine's drives:
// the dialog starts on the machine's C: drive with "c:" in its Drives box,
// so a plain name is a file there.
TEST_F(SaveAsDisplayTest, TheDialogStartsOnTheMachinesCDrive) {
  ASSERT_EQ(Run("T1"), S_OK);
  ASSERT_TRUE(SynchronizerWindow::Get().IsOpen());
  const auto report = machine_.driveC() / "T1 report.txt";
  std::atomic<bool> answered{false};
  std::string folder, drive;
  Person person([&](Person& p) {
    HWND dlg = SaveAsByKeys(p);
    if (!dlg) return;
    // What the dialog shows as it opens.
    char text[512] = "";
    GetDlgItemTextA(dlg, 1088, text, sizeof text);  // the folder
    folder = text;
    GetDlgItemTextA(dlg, 1137, text, sizeof text);  // the Drives box
    drive = text;
    p.Type(dlg, "T1 report\n");
    answered = true;
  });
  bool written = Serve([&] { return std::filesystem::exists(report); });
  person.Join();
  ASSERT_TRUE(answered.load());
  EXPECT_EQ(folder, "C:\\");
  EXPECT_EQ(drive, "c:");
  EXPECT_TRUE(written);
}

}  // namespace
}  // namespace synchronizer_test
