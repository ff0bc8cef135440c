// The printing hand-over against the print server double: what IQmtRun
// Print hands over, the station words written for the page headers, the
// print server's failures, and the window's two print commands.
#include <cstdio>
#include <filesystem>

#include "Qmtclient/tests/window_fixture.h"
#include "platform/machine/machine.h"

namespace {

using namespace qmt::testing;

// The " - Qumetra" tail is cut off and the separators are replaced with blanks. Backslashes only
// become blanks when the title has no slash, so "A/B\C - Qumetra" becomes "A B\C". A title without
// the tail is kept whole, for example "Word".
TEST(StationBayTerminalTest, TheExternalPathOfTheTitleWithItsSeparatorsAsBlanks) {
  const struct {
    const char* title;
    const char* value;
  } cases[] = {
      {"Station1/Bay2/Term3 - Qumetra", "Station1 Bay2 Term3"},
      {"C:\\Proj\\Obj - Qumetra", "C: Proj Obj"},
      {"Word", "Word"},
      {"Station A/Bay 1/Terminal 7 - Qumetra", "Station A Bay 1 Terminal 7"},
      // Slashes win over backslashes; a title of the tool's name alone is empty.
      {"A/B\\C - Qumetra", "A B\\C"},
      {" - Qumetra", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qmt::StationBayTerminal(c.title), c.value) << c.title;
}

class PrintTest : public ClientTest {
 protected:
  HRESULT PrintT1() {
    // The Bstr temporaries live until the end of the full expression, so the pointers from Get()
    // stay valid for the whole Print call.
    return Dialog().Print(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"Station A/Bay 1/Terminal 7").Get(), 3);
  }
};

TEST_F(PrintTest, PrintHandsTheWholeInstanceWithItsPrintInformationToThePrintServer) {
  // The print server's key does not exist yet: it is made.
  ASSERT_EQ(StoredStationBayTerminal(), "<none>");
  // The scripted instance information and the single parameter 1104 are what must show up in the
  // storage handed to the print server.
  Script().elements["T1"] = {"Terminal 7\nTERM_LEVEL\n\n0\n\n", {}, {{"1104", "Serial number\n"}}};
  ASSERT_EQ(PrintT1(), S_OK);
  // The parameters (type 6) of the instance from the remote object (1), in
  // the amount the instance information gives (255).
  const auto j = Journal();
  // The "1:" prefix requires the selection to be made on the remote object.
  EXPECT_NE(std::find(j.begin(), j.end(), "1:SelectData 6 T1 255"), j.end());
  const auto calls = InkwellDoubleCalls();
  // The double records three calls: the first is left unchecked, then SetData, then the print with
  // its storage.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "SetData");
  EXPECT_EQ(calls[2].rfind("Print with storage: ", 0), 0u);
  EXPECT_NE(calls[2].find("1104"), std::string::npos) << calls[2];
  EXPECT_NE(calls[2].find("PrintInfo"), std::string::npos) << calls[2];
  EXPECT_NE(calls[2].find("[print header]"), std::string::npos) << calls[2];
  // The stored words use blanks, as StationBayTerminal gives for this path.
  EXPECT_EQ(StoredStationBayTerminal(), "Station A Bay 1 Terminal 7");
  EXPECT_TRUE(Boxes().empty());
}

// Each case scripts one print server call to return 0x80004005, which is E_FAIL. Print must return
// that value and show exactly one box. A SetData failure stops before Print.
TEST_F(PrintTest, APrintServerFailureIsShownOnceAndReturned) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::string> calls;
  } cases[] = {
      {"SetData fails", {"SetData 0x80004005"}, {"created", "SetData"}},
      {"Print fails", {"Print 0x80004005"}, {"created", "SetData", "Print"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseObject();
    std::remove((std::filesystem::path(tqv::machine::Root()) / "print-double.txt").c_str());
    ScriptInkwellDouble(c.script);
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(PrintT1(), E_FAIL);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("failed in the print server"), std::string::npos) << Boxes()[0];
    auto calls = InkwellDoubleCalls();
    // Each call is cut to its first word, so "Print with storage: ..." becomes "Print".
    for (auto& l : calls) l = l.substr(0, l.find(' '));
    EXPECT_EQ(calls, c.calls);
  }
}

// The PreparePrinter script decides confirm or cancel, and a scripted GetData supplies a new
// header. A new header is sent back as two SelectData 1024 selections plus one type-1 selection.
// Printing happens only when confirmed, and then the whole instance is selected with amount 255
// exactly once.
TEST_F(WindowTest, FilePrintHandsTheChangedHeaderToBothModulesAndPrintsWhatWasChosen) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    bool headerBack;
    bool printed;
  } cases[] = {
      {"confirmed, header unchanged", {"PreparePrinter 0 1 1"}, false, true},
      {"confirmed with a new header", {"PreparePrinter 0 1 1", "GetData Firm|Doc|"}, true, true},
      {"cancelled with a new header", {"PreparePrinter 0 0 2", "GetData Firm|Doc|"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptInkwellDouble(c.script);
    std::remove((std::filesystem::path(tqv::machine::Root()) / "print-double.txt").c_str());
    size_t from = 0;
    ASSERT_EQ(RunWindow([&](HWND w) {
                from = Journal().size();
                automation::PickMenuItem(w, qmt::ID_FILE_PRINT);
              }),
              S_OK);
    const auto j = JournalFrom(from);
    // Each window run has module objects of its own: the remote one, then the local one.
    auto ends = [&](const std::string& tail) {
      return std::count_if(j.begin(), j.end(), [&](const std::string& e) {
        // This counts the entries that are longer than the tail and end with it, so a bare tail
        // with no object prefix does not count.
        return e.size() > tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
      });
    };
    const bool both = ends(":SelectData 1024 T1 0") == 2 && ends(":SelectData 1 (null) 0") == 1;
    EXPECT_EQ(both, c.headerBack) << ::testing::PrintToString(j);
    if (c.headerBack) { EXPECT_EQ(Script().received.size(), 0u) << "the print header storage lists no streams"; }
    const auto calls = InkwellDoubleCalls();
    // Every case, including the cancelled one, must call PreparePrinter 2.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PreparePrinter 2"), calls.end());
    const bool printed = std::any_of(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("Print with", 0) == 0; });
    EXPECT_EQ(printed, c.printed);
    // The whole instance (selection 1).
    EXPECT_EQ(ends(":SelectData 6 T1 255"), c.printed ? 1 : 0);
  }
  EXPECT_EQ(StoredStationBayTerminal(), "Station A Bay 1 Terminal 7");
}

TEST_F(WindowTest, TheToolBarPrintPrintsTheShownElementWithoutADialog) {
  size_t from = 0;
  ASSERT_EQ(RunWindow([&](HWND w) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              from = Journal().size();
              SendMessageA(w, WM_COMMAND, qmt::ID_TOOLBAR_PRINT, 0);
              // The icon of status pane 6 is checked right after the command.
              EXPECT_EQ(Dialog().StatusBar().PaneIcon(6), 262);
            }),
            S_OK);
  const auto j = JournalFrom(from);
  EXPECT_NE(std::find(j.begin(), j.end(), "1:SelectData 6 210 255"), j.end());
  const auto calls = InkwellDoubleCalls();
  // Printing from the toolbar must never open the printer preparation, and the last call carries
  // element parameter 2101 and the print header.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("PreparePrinter", 0) == 0; }));
  EXPECT_NE(calls.back().find("2101"), std::string::npos) << calls.back();
  EXPECT_NE(calls.back().find("[print header]"), std::string::npos) << calls.back();
}

}  // namespace
