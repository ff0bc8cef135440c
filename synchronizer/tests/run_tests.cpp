// Runs of clsQMTSynchronizer in the test's own process: the object made
// from its class factory, the text server in-process, the window driven
// with the toolkit's automation. A small module and instance are made on a
// fresh machine for each test.
#include "platform/ui/snapshot.h"
#include "synchronizer/tests/run_fixture.h"

namespace synchronizer_test {
namespace {

TEST_F(RunTest, ACompletedRunRewritesTheValueFileAndShowsTheChangedSections) {
  ASSERT_EQ(Run("T1"), S_OK);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), kRewritten);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "T1.new"));
  ASSERT_TRUE(SynchronizerWindow::Get().IsOpen());
  EXPECT_EQ(automation::ReadText(Window()), "Synchronization");
  EXPECT_EQ(automation::ReadText(Control(kListId)), "Parameter\tSetting group\tReplaced value\tNew value");
  EXPECT_EQ(Items(kTreeId), (std::vector<std::string>{"ROOT", "ROOT\\Top", "ROOT\\Top\\First", "ROOT\\Top\\Second"}));
  EXPECT_EQ(SendMessageA(Control(kProgressId), PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(State().lists.changedParameters, (std::vector<std::string>{"1", "3", "6"}));

  ASSERT_TRUE(automation::SelectTreeItem(Control(kTreeId), "ROOT\\Top\\Second"));
  automation::Pump();
  EXPECT_EQ(Items(kListId), (std::vector<std::string>{"Text", "1", "abcdefg", "abc", "Six groups", "1", "0", "2"}));
  ASSERT_TRUE(automation::SelectTreeItem(Control(kTreeId), "ROOT"));
  automation::Pump();
  EXPECT_TRUE(Items(kListId).empty());

  // Save As writes the report.
  const auto report = machine_.driveC() / "report.txt";
  automation::AnswerSaveFile("C:\\report.txt");
  ASSERT_TRUE(automation::PickMenuPath(Window(), "File|Save As..."));
  automation::Pump();
  std::string text = tqv::testing::ReadFile(report);
  const size_t tab = text.find('\t');
  ASSERT_NE(tab, std::string::npos);
  const std::string header = std::string("\t") + kReportHeader + "\r\n";
  EXPECT_EQ(text.substr(0, 15), "File generated ");
  EXPECT_EQ(text.substr(tab), "\tQMT Instance is : T1\r\n"
                              "\r\nROOT\\Top\\First\r\n" + header +
                                  ReportRow({"Int one to three", "1", "0", "2"}) + "\r\n" +
                                  "\r\nROOT\\Top\\Second\r\n" + header + ReportRow({"Text", "1", "abcdefg", "abc"}) +
                                  "\r\n" + ReportRow({"Six groups", "1", "0", "2"}) + "\r\n");
  // Exit (Ctrl+E, tried across processes) ends the process; here it is counted.
  ASSERT_TRUE(automation::PickMenuPath(Window(), "File|Exit"));
  automation::Pump();
  EXPECT_EQ(exits_, 1);

  // Closing the window closes the module database.
  EXPECT_TRUE(State().moduleDatabase.IsOpen());
  automation::Close(Window());
  automation::Pump();
  EXPECT_FALSE(SynchronizerWindow::Get().IsOpen());
  EXPECT_FALSE(State().moduleDatabase.IsOpen());
}

// Up, Down and Enter in the tree list the selected section's replacements
// as a click does.
TEST_F(RunTest, TheKeysInTheTreeListTheSelectedSectionAsAClickDoes) {
  ASSERT_EQ(Run("T1"), S_OK);
  HWND tree = Control(kTreeId);
  const std::vector<std::string> first{"Int one to three", "1", "0", "2"};
  const std::vector<std::string> second{"Text", "1", "abcdefg", "abc", "Six groups", "1", "0", "2"};
  ASSERT_TRUE(automation::SelectTreeItem(tree, "ROOT\\Top\\Second"));
  automation::Pump();
  ASSERT_EQ(Items(kListId), second);
  automation::PressKey(tree, VK_UP);
  automation::Pump();
  EXPECT_EQ(Items(kListId), first);
  automation::PressKey(tree, VK_DOWN);
  automation::Pump();
  EXPECT_EQ(Items(kListId), second);
  SendMessageA(Control(kListId), LVM_DELETEALLITEMS, 0, 0);
  automation::PressKey(tree, VK_RETURN);
  automation::Pump();
  EXPECT_EQ(Items(kListId), second);
}

// Every column header shows its caption whole: "Setting group" does not fit
// the tenth of the list its share gives, so its column is widened, the room
// taken from the value columns; the list's columns keep their total width.
TEST_F(RunTest, TheListsColumnsShowTheirCaptionsWhole) {
  ASSERT_EQ(Run("T1"), S_OK);
  HWND list = Control(kListId);
  RECT r;
  GetWindowRect(list, &r);
  const int width = r.right - r.left;
  int total = 0;
  for (int c = 0; c < 4; ++c) total += static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0));
  EXPECT_NEAR(total, width * 0.99, 4);
  EXPECT_GT(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), width / 10);
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(Window());
  (void)px;
  std::vector<std::string> headers;
  for (const auto& rec : tqv::ui::LastDrawing(list))
    if (rec.op == tqv::gdi::Op::Text && rec.points[0].y < 20) headers.push_back(rec.text);
  EXPECT_EQ(headers, (std::vector<std::string>{"Parameter", "Setting group", "Replaced value", "New value"}));
}

// The widths follow the shares while every caption fits; a caption wider
// than its share takes room from the others in proportion to their spare.
TEST(ColumnWidths, ShareOrWhatTheCaptionNeeds) {
  const int fit[4] = {50, 40, 50, 50};
  EXPECT_EQ(ColumnWidths(580, fit), (std::vector<int>{168, 58, 174, 174}));
  const int wide[4] = {50, 100, 50, 50};
  std::vector<int> w = ColumnWidths(580, wide);
  EXPECT_EQ(w[1], 100);
  EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 168 + 58 + 174 + 174);
  EXPECT_LT(w[0], 168);
  EXPECT_LT(w[2], 174);
  EXPECT_GE(w[2], 50);
}

TEST_F(RunTest, AValueFileOfOneLineIsCopiedAndASecondRunReusesTheWindow) {
  tqv::testing::WriteFile(Folder() / "T1.dat", "header only");
  ASSERT_EQ(Run("T1"), S_OK);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), "header only\r\n");
  EXPECT_EQ(Items(kTreeId), std::vector<std::string>{"ROOT"});
  HWND first = Window();

  tqv::testing::WriteFile(Folder() / "T1.dat", kValues);
  ASSERT_EQ(Run("T1"), S_OK);
  EXPECT_EQ(Window(), first);
  EXPECT_EQ(Items(kTreeId).size(), 4u);
  EXPECT_EQ(automation::ReadText(Control(kListId)), "Parameter\tSetting group\tReplaced value\tNew value");
  // Nothing left to replace the second time round.
  ASSERT_EQ(Run("T1"), S_OK);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), kRewritten);
  EXPECT_EQ(Items(kTreeId), std::vector<std::string>{"ROOT"});
}

TEST_F(RunTest, RunsThatEndEarlyOrStopFailVisiblyAndLeaveTheValueFile) {
  const std::string threeTabs = std::string(kHeader) + "\r\n1\t0\t2\t2\t2\r\n3\ta\tb\tc\r\n6\t0\t1\t1\t1\r\n";
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& c)> change;
    const char* instance;
    HRESULT hr;
    const char* text;  // a part of the description
    bool window;
  } cases[] = {
      {"no ResourceDbPath", [](const auto&, const auto&) { DeleteMachineValue(kQmtBaseKey, "ResourceDbPath"); }, "T1",
       HRESULT_FROM_WIN32(2), "ResourceDBPath", false},
      {"no Module", [](const auto&, const auto&) { DeleteMachineValue(std::string(kInstancesKey) + "T1", "Module"); }, "T1",
       HRESULT_FROM_WIN32(2), "Module", true},
      {"InstanceDir without a backslash", [](const auto&, const auto&) { SetMachineString(kQmtBaseKey, "InstanceDir", "C:\\Tool"); },
       "T1", RunTimeError(kErrFileNotFound), "C:\\Instances\\T1\\T1.dat", true},
      {"EnvironmentPath with one backslash",
       [](const auto&, const auto&) { SetMachineString(kQmtBaseKey, "EnvironmentPath", "C:\\env.ini"); }, "T1", E_FAIL, "C:\\env.ini",
       true},
      {"a line with three tabs", [threeTabs](const auto& folder, const auto&) { tqv::testing::WriteFile(folder / "T1.dat", threeTabs); },
       "T1", E_FAIL, "T1.dat, line 3: the line has fewer than four tabs", true},
      {"a flag without an option line",
       [](const auto& folder, const auto&) { tqv::testing::WriteFile(folder / "T1.opt", "2\tOPT\t0\r\n"); }, "T1", E_FAIL,
       "line 2: flag 1 of parameter 1 has no line in", true},
      {"no option file", [](const auto& folder, const auto&) { std::filesystem::remove(folder / "T1.opt"); }, "T1", E_FAIL,
       "the option file C:\\Tool\\Instances\\T1\\T1.opt cannot be read", true},
      {"an empty value file", [](const auto& folder, const auto&) { tqv::testing::WriteFile(folder / "T1.dat", ""); }, "T1",
       RunTimeError(kErrInputPastEnd), "input past end of file", true},
      {"no module database", [](const auto&, const auto& c) { std::filesystem::remove_all(c / "Tool" / "Modules"); },
       "T1", RunTimeError(kErrDatabaseFileNotFound), "M1.prd", true},
      {"an instance id that climbs", [](const auto&, const auto&) {}, "..", E_INVALIDARG, "not valid", false},
      {"an instance id with a separator", [](const auto&, const auto&) {}, "a\\T1", E_INVALIDARG, "not valid", false},
      {"an empty instance id", [](const auto&, const auto&) {}, "", E_INVALIDARG, "not valid", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (SynchronizerWindow::Get().IsOpen()) DestroyWindow(Window());
    MakeInstance();
    c.change(Folder(), machine_.driveC());
    const std::string before = tqv::testing::ReadFile(Folder() / "T1.dat");
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    std::string description;
    EXPECT_EQ(Run(c.instance, &description), c.hr);
    EXPECT_NE(description.find(c.text), std::string::npos) << description;
    auto shown = automation::Transcript();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kMessageCaption);
    EXPECT_EQ(shown[0].text, description);
    EXPECT_TRUE(automation::End().empty());
    EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), before);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "T1.new"));
    EXPECT_EQ(SynchronizerWindow::Get().IsOpen(), c.window);
    if (c.window) {
      EXPECT_TRUE(Items(kTreeId).empty());
    }
  }
}

// "<id>.new" is the run's own file: a link someone put under that name is
// neither written through nor renamed over the value file.
TEST_F(RunTest, ALinkInTheNewValueFilesPlaceIsNotWrittenThrough) {
  const auto other = machine_.driveC() / "other.txt";
  const struct {
    const char* name;
    bool target;  // the link leads to a file that is there
  } cases[] = {{"a link to a file", true}, {"a link to nothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (SynchronizerWindow::Get().IsOpen()) DestroyWindow(Window());
    MakeInstance();
    std::filesystem::remove(other);
    if (c.target) tqv::testing::WriteFile(other, "kept");
    std::filesystem::create_symlink(other, Folder() / "T1.new");
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    std::string description;
    EXPECT_EQ(Run("T1", &description), RunTimeError(kErrPathFileAccess));
    EXPECT_NE(description.find("T1.new cannot be created"), std::string::npos) << description;
    EXPECT_EQ(automation::Transcript().size(), 1u);
    EXPECT_TRUE(automation::End().empty());
    EXPECT_EQ(std::filesystem::exists(other), c.target);
    if (c.target) { EXPECT_EQ(tqv::testing::ReadFile(other), "kept"); }
    EXPECT_FALSE(std::filesystem::is_symlink(Folder() / "T1.dat"));
    EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), kValues);
    EXPECT_TRUE(std::filesystem::is_symlink(Folder() / "T1.new"));
  }
}

// The report goes where the name the person gave stands for: a link there
// stays a link, and the file it leads to gets the report.
TEST_F(RunTest, SaveAsKeepsALinkThePersonNamedAndWritesItsFile) {
  ASSERT_EQ(Run("T1"), S_OK);
  const auto file = machine_.driveC() / "reports" / "T1-report.txt";
  const auto link = machine_.driveC() / "latest.txt";
  std::filesystem::create_directories(file.parent_path());
  tqv::testing::WriteFile(file, "an older report");
  std::filesystem::create_symlink(file, link);
  automation::AnswerSaveFile("C:\\latest.txt");
  ASSERT_TRUE(automation::PickMenuPath(Window(), "File|Save As..."));
  automation::Pump();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(tqv::testing::ReadFile(file).substr(0, 15), "File generated ");
}

// "<id>.new" is made anew by each run: a regular file found under that name
// - another file's second name (a hard link), or what a stopped run left -
// is replaced, never written into. The other file keeps its bytes and the
// value file gets no second name.
TEST_F(RunTest, AFileInTheNewValueFilesPlaceIsReplacedNotWrittenInto) {
  const auto other = machine_.driveC() / "other.txt";
  const struct {
    const char* name;
    bool hardLink;
  } cases[] = {{"a hard link to another file", true}, {"a file a stopped run left", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInstance();
    std::filesystem::remove(other);
    tqv::testing::WriteFile(other, "kept");
    if (c.hardLink) {
      std::filesystem::create_hard_link(other, Folder() / "T1.new");
    } else {
      tqv::testing::WriteFile(Folder() / "T1.new", "left by a stopped run, longer than what is written now");
    }
    ASSERT_EQ(Run("T1"), S_OK);
    EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.dat"), kRewritten);
    EXPECT_EQ(std::filesystem::hard_link_count(Folder() / "T1.dat"), 1u);
    EXPECT_EQ(tqv::testing::ReadFile(other), "kept");
    EXPECT_EQ(std::filesystem::hard_link_count(other), 1u);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "T1.new"));
  }
}

}  // namespace
}  // namespace synchronizer_test
