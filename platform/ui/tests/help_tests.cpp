// The help call: recorded every time; the machine's viewer program started
// with the help file as its one argument, and no window when none starts.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/testing/test_files.h"
#include "platform/ui/help.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;

// Each case runs against a fresh UI fixture whose drive C holds the help file the tests ask for.
class HelpTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A call naming "C:\Tools\Plot_help_en.chm" finds this file; the viewer is expected to receive
    // its host path.
    tqv::testing::WriteFile(machine_.driveC() / "Tools" / "Plot_help_en.chm", "help");
  }
  // A viewer that writes its argument count and first argument to a file.
  std::filesystem::path InstallViewer() {
    std::filesystem::path out = machine_.driveC() / "viewer.out";
    std::filesystem::path script = machine_.driveC() / "viewer.sh";
    // The script writes a temporary file and renames it into place, so the output appears
    // complete: WaitForFile returns as soon as the file exists.
    tqv::testing::WriteFile(script, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > '" + out.string() + ".tmp'\nmv '" +
                                        out.string() + ".tmp' '" + out.string() + "'\n");
    ::chmod(script.c_str(), 0700);
    HKEY key = nullptr;
    // The viewer is named by this registry value; without it, the first test expects HelpViewer()
    // to report "hh.exe".
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, tqv::ui::kHelpViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    std::string value = script.string();
    // The size counts the terminating NUL of the string.
    RegSetValueExA(key, tqv::ui::kHelpViewerValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return out;
  }
  // Polls up to 500 times at 20 ms each (about 10 seconds), then reads the file whether or not it
  // appeared.
  static std::string WaitForFile(const std::filesystem::path& p) {
    for (int i = 0; i < 500 && !std::filesystem::exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tqv::testing::ReadFile(p);
  }
  // The transcript is scanned in full, so the latest Help entry wins; with none, a default Shown
  // is returned.
  static automation::Shown LastHelp() {
    automation::Shown last;
    for (const auto& s : automation::Transcript())
      if (s.kind == "Help") last = s;
    return last;
  }
};

TEST_F(HelpTest, WithoutAViewerThereIsNoWindowButTheCallIsRecorded) {
  EXPECT_EQ(tqv::ui::HelpViewer(), "hh.exe");
  EXPECT_EQ(HtmlHelpA(nullptr, "C:\\Tools\\Plot_help_en.chm", HH_DISPLAY_INDEX, 0), nullptr);
  automation::Shown s = LastHelp();
  EXPECT_EQ(s.caption, "C:\\Tools\\Plot_help_en.chm");
  EXPECT_EQ(s.text, "HH_DISPLAY_INDEX");
  EXPECT_EQ(s.answer, 0);
  EXPECT_TRUE(s.expected);
}

TEST_F(HelpTest, TheMachinesViewerGetsTheHelpFileAsItsOneArgument) {
  std::filesystem::path out = InstallViewer();
  HWND help = HtmlHelpA(nullptr, "C:\\Tools\\Plot_help_en.chm", HH_DISPLAY_INDEX, 0);
  EXPECT_NE(help, nullptr);
  EXPECT_EQ(WaitForFile(out), "1\n" + (machine_.driveC() / "Tools" / "Plot_help_en.chm").string() + "\n");
  EXPECT_EQ(LastHelp().answer, 1);
  // The window stands for the viewer: hidden, and the same for every call.
  EXPECT_FALSE(IsWindowVisible(help));
  // The output is removed so that the second call must start the viewer again to recreate it.
  std::filesystem::remove(out);
  EXPECT_EQ(HtmlHelpA(nullptr, "C:\\Tools\\Plot_help_en.chm", HH_DISPLAY_TOC, 0), help);
  EXPECT_FALSE(WaitForFile(out).empty());
}

TEST_F(HelpTest, AMissingFileOrACommandThatShowsNothingStartsNoViewer) {
  std::filesystem::path out = InstallViewer();
  struct Row {
    const char* file;
    UINT command;
  };
  // The rows are a file that is not there, an empty name, and a command that shows nothing.
  for (const Row& row : {Row{"C:\\Tools\\Plot_help_xx.chm", HH_DISPLAY_INDEX}, Row{"", HH_DISPLAY_INDEX},
                         Row{"C:\\Tools\\Plot_help_en.chm", HH_CLOSE_ALL}}) {
    EXPECT_EQ(HtmlHelpA(nullptr, row.file, row.command, 0), nullptr) << row.file;
    EXPECT_EQ(LastHelp().caption, row.file);
    EXPECT_EQ(LastHelp().answer, 0);
  }
  // The pause gives any wrongly started viewer time to write its output before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
