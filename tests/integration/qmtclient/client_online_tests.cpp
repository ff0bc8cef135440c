// The On-line commands of the window of a real Open against the simulated
// terminal: a write, a value changed inside the terminal, a read whose
// save-or-compare dialog offers Compare (the difference list shows exactly
// that value) and Save (the tool's value becomes the terminal's).
#include "client_window_fixture.h"

namespace {

using namespace qmtclient_process;

class ClientOnlineTest : public ClientWindowTest {
 protected:
  // A menu command returns once its handler has run, and a whole write or
  // read of the terminal runs inside it; on a loaded machine that takes
  // longer than the automation's usual wait.
  void SetUp() override {
    ClientWindowTest::SetUp();
    ui_.SetTimeout(60000);
  }
  std::filesystem::path TerminalFolder() const { return machine_.root() / "linkhub" / "terminals" / "T7"; }
  // Sets the value of the first item of the simulated terminal whose
  // address ends with key; false when there is none.
  bool ChangeInTerminal(const std::string& key, const std::string& value) {
    std::istringstream in(tqv::testing::ReadFile(TerminalFolder() / "values.txt"));
    std::string out;
    bool done = false;
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      const size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
      if (!done && tab2 != std::string::npos && line.substr(0, tab).ends_with(key)) {
        line = line.substr(0, tab2 + 1) + value;
        done = true;
      }
      out += line + "\n";
    }
    tqv::testing::WriteFile(TerminalFolder() / "values.txt", out);
    return done;
  }
  // Runs a read from the menu, then presses button in the save-or-compare
  // dialog; the message the dialog showed and whether Save was enabled.
  void ReadAndChoose(UINT command, int button, std::string* message = nullptr, bool* saveEnabled = nullptr) {
    // The action answers once the dialog's modal loop runs.
    const auto menu = ui_.MenuCommand(Window(), command);
    ASSERT_TRUE(menu.ok()) << menu.error << "\n" << Scene();
    auto dialog = ui_.Find(WindowRef::Caption("Read from Terminal"), 60000);
    ASSERT_TRUE(dialog.ok()) << dialog.error;
    const WindowRef d = WindowRef::Handle(dialog.value);
    if (message) *message = ui_.Text(d, ControlRef::Id(261)).value;
    if (saveEnabled) {
      for (const auto& c : ui_.Children(d).value)
        if (c.id == 263) *saveEnabled = c.enabled;
    }
    ASSERT_TRUE(ui_.Click(d, ControlRef::Id(button)).ok());
  }
  // Write All, its question answered OK: the whole instance goes to the terminal.
  void WriteAll() {
    ASSERT_TRUE(ui_.AnswerButton(Pid(), "Write to Terminal", tqv::ui::remote::ButtonId("OK")).ok());
    ASSERT_TRUE(ui_.MenuCommand(Window(), 32783).ok());
  }
  // The difference list a compare shows: its rows, every column followed by
  // "|"; then the list is closed (Escape).
  void DifferenceRows(std::string* rows) {
    auto list = ui_.Find(WindowRef::Caption("Difference List"), 30000);
    ASSERT_TRUE(list.ok()) << list.error;
    for (const auto& i : ui_.Items(WindowRef::Handle(list.value), ControlRef::Id(229)).value)
      for (const auto& c : i.columns) *rows += c + "|";
    ASSERT_TRUE(ui_.Keys(WindowRef::Handle(list.value), "Escape").ok());
  }
};

TEST_F(ClientOnlineTest, AReadIsSavedOrComparedWithTheStoredValues) {
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  const std::string written = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt");
  EXPECT_NE(written.find("Write"), std::string::npos) << written;
  ASSERT_TRUE(ChangeInTerminal("2102", "33.3"));

  // Read All, Compare: the difference list holds the changed value.
  std::string message;
  ReadAndChoose(32781, 260, &message);
  EXPECT_EQ(message,
            "The values have been read from the terminal.\nDo you want to save the values as QMT values or compare "
            "them with the QMT values?");
  std::string rows;
  ASSERT_NO_FATAL_FAILURE(DifferenceRows(&rows));
  // Line length (2102): the terminal's 33.3 against the stored 50.0; Line angle (2103) is the same on both.
  EXPECT_NE(rows.find("Line length|33.3|50.0|"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("Line angle"), std::string::npos) << rows;

  // Read All again, Save: the tool's value is the terminal's.
  ReadAndChoose(32781, 263);
  EXPECT_EQ(ValueLine("2102").substr(0, 10), "2102\t33.3\t");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientOnlineTest, ReadSelectionComparesTheElementShown) {
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  ASSERT_TRUE(ChangeInTerminal("2102", "33.3"));
  const auto pick = ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General"));
  ASSERT_TRUE(pick.ok()) << pick.error << "\n" << Scene();
  ReadAndChoose(32782, 260);
  std::string rows;
  ASSERT_NO_FATAL_FAILURE(DifferenceRows(&rows));
  EXPECT_NE(rows.find("Line length|33.3|50.0|"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("Undervoltage"), std::string::npos) << "only the element read is compared: " << rows;
  const std::string transcript = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt");
  EXPECT_NE(transcript.find("Read"), std::string::npos) << transcript;
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientOnlineTest, ASecondCallersReadOfTheWindowsInstanceGraysSaveLatestRead) {
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(WriteAll());
  ASSERT_TRUE(ChangeInTerminal("2102", "33.3"));
  // Read All, Compare: Save latest read is offered.
  ReadAndChoose(32781, 260);
  std::string rows;
  ASSERT_NO_FATAL_FAILURE(DifferenceRows(&rows));
  // A second caller reads the whole instance from the terminal through the
  // object: served inside the window, which no longer offers its own read.
  {
    ComPtr<IQmtRun> run = Object();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->ReadFromTerminal(Bstr(u"T7").Get(), Bstr(u"VKx700").Get(), Bstr(u"anna").Get(), 3), S_OK);
  }
  ReleaseObject();
  EXPECT_EQ(ui_.Menu(Window(), "File|Save latest read").status, Status::kRefused);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientOnlineTest, TerminalOptionsSwitchingAFunctionOffRemovesItsElements) {
  OpenWindow();
  const auto before = Column(kTree);
  ASSERT_NE(std::find(before.begin(), before.end(), "Terminal 7\\Distance protection\\"), before.end());
  // Flag 10 is the distance protection's option.
  tqv::testing::WriteFile(C() / "Temp" / "off.opf", "; distance protection not ordered\n10 = 0\n");
  ASSERT_TRUE(ui_.AnswerFile(Pid(), "Terminal Options", "C:\\Temp\\off.opf").ok());
  ASSERT_TRUE(ui_.MenuCommand(Window(), 32805).ok());
  const std::string options =
      tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "T7.opt");
  EXPECT_NE(options.find("10\tPROT\t0\r\n11\tPROT\t1"), std::string::npos) << options;
  EXPECT_FALSE(std::filesystem::exists(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "New_T7.opt"));
  for (const auto& path : Column(kTree)) EXPECT_EQ(path.find("Distance protection"), std::string::npos) << path;
  EXPECT_EQ(CountInLog("Couldn"), 0u);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientOnlineTest, WriteSelectionSavesTheEditFirstAndReadsBackWithTheCustomizeFlag) {
  CReg base;
  ASSERT_EQ(base.Open(std::string(kQmtKey) + "\\QmtBase"), 0);
  ASSERT_EQ(base.SetString("1;", "CustomizeMask"), 0);
  OpenWindow();
  const auto pick = ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General"));
  ASSERT_TRUE(pick.ok()) << pick.error;
  EnterValue("50.0", "42.5");  // Line length
  ASSERT_TRUE(ui_.AnswerButton(Pid(), "Write to Terminal", tqv::ui::remote::ButtonId("OK")).ok());
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+W").ok());
  // Saved before the write; the terminal holds the new value; then it was read back.
  EXPECT_EQ(ValueLine("2102").substr(0, 10), "2102\t42.5\t");
  const std::string values = tqv::testing::ReadFile(TerminalFolder() / "values.txt");
  EXPECT_NE(values.find("42.5"), std::string::npos) << values;
  const std::string transcript = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt");
  const size_t write = transcript.find("Write");
  ASSERT_NE(write, std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Read", write), std::string::npos) << "read back after the write:\n" << transcript;
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientOnlineTest, AtLevelTwoSaveIsDisabledAndWritesDoNothing) {
  CReg base;
  ASSERT_EQ(base.Open(std::string(kQmtKey) + "\\QmtBase"), 0);
  ASSERT_EQ(base.SetDWORD(2, "Level"), 0);
  OpenWindow();
  bool saveEnabled = true;
  ReadAndChoose(32781, 2, nullptr, &saveEnabled);
  EXPECT_FALSE(saveEnabled);
  const std::string transcript = tqv::testing::ReadFile(TerminalFolder() / "transcript.txt");
  EXPECT_NE(transcript.find("Read"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Write"), std::string::npos) << transcript;
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
