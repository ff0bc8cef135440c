// The window's Copy Settings, Compress and Decompress against the real
// module server: what reaches the instance's files.
#include "client_window_fixture.h"

namespace {

using namespace qmtclient_process;

class ClientCommandsTest : public ClientWindowTest {
 protected:
  // Instances live under the test machine's C() root, so each test's files stay in its own tree.
  std::filesystem::path InstanceFolder() const { return C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7"; }
  // Replaces the value line of key in the tool's value file.
  void SetValueLine(const std::string& key, const std::string& line) {
    // Each line that starts with key and a tab is replaced; the ASSERT below returns early and
    // leaves the file unwritten when no line matched.
    const auto file = InstanceFolder() / "T7.dat";
    std::istringstream in(tqv::testing::ReadFile(file));
    std::string out;
    bool done = false;
    for (std::string l; std::getline(in, l);) {
      // The tab in the prefix keeps key "2102" from matching a line such as "21020\t...".
      if (l.rfind(key + "\t", 0) == 0) {
        // getline strips only the "\n", so kept lines still end in "\r"; adding "\r" to the new
        // line keeps the file's CRLF endings alike.
        l = line + "\r";
        done = true;
      }
      out += l + "\n";
    }
    ASSERT_TRUE(done) << key;
    tqv::testing::WriteFile(file, out);
  }
  // StgOpenStorage succeeds only on a structured storage file; the exclusive read open is released
  // when s goes out of scope.
  static bool IsCompoundFile(const std::filesystem::path& file) {
    ComPtr<IStorage> s;
    return SUCCEEDED(StgOpenStorage(tqv::text::AnsiToWide(file.string()).c_str(), nullptr,
                                    STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, s.Put()));
  }
};

TEST_F(ClientCommandsTest, CopySettingsAllCopiesTheShownGroupToTheOtherThree) {
  // The instance is made by the first window; its groups then differ.
  OpenWindow();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  // The first window has made the instance; its values are changed on disk while no window is
  // open, so the next window reads them.
  ASSERT_EQ(OpenResult(), S_OK);
  SetValueLine("2102", "2102\t42.5\t11.0\t22.0\t33.0");
  SetValueLine("2103", "2103\t75.0\t1.0\t2.0\t3.0");

  OpenWindow();
  ASSERT_TRUE(ui_.MenuCommand(Window(), 32775).ok());
  auto dialog = ui_.Find(WindowRef::Caption("Copy Setting Group"), 30000);
  ASSERT_TRUE(dialog.ok()) << dialog.error;
  const WindowRef d = WindowRef::Handle(dialog.value);
  // The dialog offers the shown group, here 1, as the source.
  EXPECT_EQ(ui_.Text(d, ControlRef::Id(206)).value, "1");
  std::vector<std::string> destinations;
  for (const auto& i : ui_.Items(d, ControlRef::Id(219)).value) destinations.push_back(i.columns.at(0));
  EXPECT_EQ(destinations, (std::vector<std::string>{"2", "3", "4", "All"}));
  ASSERT_TRUE(ui_.Pick(d, ControlRef::Id(219), std::string("All")).ok());
  ASSERT_TRUE(ui_.Click(d, ControlRef::Id(1)).ok());  // OK

  // Every group now holds group 1's values, saved by the module.
  EXPECT_EQ(ValueLine("2102"), "2102\t42.5\t42.5\t42.5\t42.5");
  EXPECT_EQ(ValueLine("2103"), "2103\t75.0\t75.0\t75.0\t75.0");
  // Exactly one copy must be logged, so a copy run once per destination would fail here.
  EXPECT_EQ(CountInLog("Copying setting group 0->-1"), 1u);
  // Any message box in the whole transcript means the copy reported a problem.
  for (const auto& shown : ui_.Transcript(Pid()).value) EXPECT_NE(shown.kind, "MessageBox") << shown.text;
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientCommandsTest, CompressAddsTheExtensionUnlessItIsThere) {
  OpenWindow();
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The extension test ignores case: "X.ZPT" is kept, "X.txt" and "Y" get ".zpt" added.
  for (const Case& c : {Case{"X.ZPT", "X.ZPT"}, Case{"X.txt", "X.txt.zpt"}, Case{"Y", "Y.zpt"}}) {
    SCOPED_TRACE(c.chosen);
    // The file dialog's answer is set before the command, since the dialog waits for the person.
    ASSERT_TRUE(ui_.AnswerFile(Pid(), "Compress Instance", std::string("C:\\Temp\\") + c.chosen).ok());
    ASSERT_TRUE(ui_.MenuCommand(Window(), 32769).ok());
    EXPECT_TRUE(IsCompoundFile(C() / "Temp" / c.written));
  }
  // Neither a doubled extension nor a file under the bare chosen name may appear.
  EXPECT_FALSE(std::filesystem::exists(C() / "Temp" / "X.ZPT.zpt"));
  EXPECT_FALSE(std::filesystem::exists(C() / "Temp" / "X.txt"));
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientCommandsTest, DecompressingAFileThatIsNotACompoundFileChangesNothing) {
  OpenWindow();
  const std::string before = tqv::testing::ReadFile(InstanceFolder() / "T7.dat");
  tqv::testing::WriteFile(C() / "Temp" / "plain.zpt", "just some text, not a compound file\n");
  const DWORD pid = Pid();
  ASSERT_TRUE(ui_.AnswerFile(pid, "Decompress Instance", "C:\\Temp\\plain.zpt").ok());
  // Both boxes are answered ahead, in the order the client shows them after the file dialog.
  ASSERT_TRUE(ui_.AnswerButton(pid, "Open Template", tqv::ui::remote::ButtonId("OK")).ok());
  ASSERT_TRUE(ui_.AnswerButton(pid, "QmtClient Error", tqv::ui::remote::ButtonId("OK")).ok());
  ASSERT_TRUE(ui_.MenuCommand(Window(), 32770).ok());
  bool reported = false;
  for (const auto& shown : ui_.Transcript(pid).value) {
    if (shown.kind != "MessageBox") continue;
    // A box no answer was set for means the client showed something unplanned.
    EXPECT_TRUE(shown.expected) << shown.caption << ": " << shown.text;
    // The client's error box: its component, the code and the description.
    const std::string description = "Description:      Failed to open file C:\\Temp\\plain.zpt.";
    reported = reported || shown.text.find(description) != std::string::npos;
  }
  EXPECT_TRUE(reported);
  // The value file must match byte for byte the copy read before the command.
  EXPECT_EQ(tqv::testing::ReadFile(InstanceFolder() / "T7.dat"), before);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
