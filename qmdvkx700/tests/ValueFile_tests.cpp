/*
 * Tests how CValueFile loads, changes and saves a tab-separated value file on a fresh test
 * machine. Load keeps the first line as it is, drops comment and empty lines, and stores one line
 * per key; the first line of a repeated key wins, and Save writes the lines back in ascending key
 * order. GetValue and SetValue reach a key's tab fields by group, taken either after a dash or
 * from the current parameter set. Saving goes through a commit step that a test hook can make
 * fail. The tests check that a failed or killed save leaves the old file or the new file whole,
 * and that leftover temporaries are cleared.
 */
#include "qmdvkx700/ValueFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

// Each test works on C:\Inst\T1.dat, which Native() names on the test machine's drive. TearDown
// removes any commit hook, so a failing hook cannot reach the next test.
class ValueFileTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(machine_.driveC() / "Inst"); }
  void TearDown() override { qmd::CInstanceFile::SetCommitHookForTesting(nullptr); }
  std::filesystem::path Native() const { return machine_.driveC() / "Inst" / "T1.dat"; }
  void Write(const std::string& bytes) const { tqv::testing::WriteFile(Native(), bytes); }
  std::string Read() const { return tqv::testing::ReadFile(Native()); }
  static std::u16string Value(qmd::CValueFile& f, const char16_t* id) {
    BSTR b = f.GetValue(id);
    std::u16string v(tqv::com::BstrView(b));
    SysFreeString(b);
    return v;
  }
  static constexpr const char* kPath = "C:\\Inst\\T1.dat";
};

// The first line is kept even though it starts with ';'. Later ';' lines and empty lines are
// dropped, the second line of key 120 is lost, and the output comes back sorted 7, 120, 300 with
// CRLF endings.
TEST_F(ValueFileTest, LoadAndSaveKeepFirstLineAndValuesDropComments) {
  Write(
      ";heading that looks like a comment\r\n"
      "; a comment\r\n"
      "300\tx\ty\tz\tw\tv\tu\r\n"
      "\r\n"
      "120\t50.0\t50.0\t60.0\t50.0\r\n"
      "; another comment\n"
      "120\tsecond line of a key loses\r\n"
      "7\t\t\t\t\r\n");
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  EXPECT_EQ(f.GetFirstLine(), ";heading that looks like a comment");
  EXPECT_EQ(Value(f, u"120"), u"50.0\t50.0\t60.0\t50.0");
  // A dash and group after the key still return the whole line of key 120.
  EXPECT_EQ(Value(f, u"120-2"), u"50.0\t50.0\t60.0\t50.0");
  // An unknown key gives an empty text rather than a failure.
  EXPECT_EQ(Value(f, u"999"), u"");
  ASSERT_EQ(f.Save(), 0);
  EXPECT_EQ(Read(),
            ";heading that looks like a comment\r\n"
            "7\t\t\t\t\r\n"
            "120\t50.0\t50.0\t60.0\t50.0\r\n"
            "300\tx\ty\tz\tw\tv\tu\r\n");
}

// When the keys are already in ascending order, bytes above 0x7F in the first line and in values
// pass through a load and a save unchanged.
TEST_F(ValueFileTest, UnchangedFileInKeyOrderSurvivesByteForByte) {
  const std::string original =
      "QMT values \xE4\xF6\xFC\r\n"
      "1\ta\tb\tc\td\te\tf\r\n"
      "120\t\xB5s\t\t\t\r\n"
      "4000\t1\t2\t3\t4\t5\t6\t7\t8\r\n";
  Write(original);
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  ASSERT_EQ(f.Save(), 0);
  EXPECT_EQ(Read(), original);
}

TEST_F(ValueFileTest, FirstLineOnlyAndMissingFile) {
  Write("only the heading\r\n");
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  EXPECT_TRUE(f.Values().empty());
  ASSERT_EQ(f.Save(), 0);
  EXPECT_EQ(Read(), "only the heading\r\n");

  qmd::CValueFile missing;
  // The two codes tell a missing file in an existing folder apart from a missing folder.
  EXPECT_EQ(missing.Load("C:\\Inst\\none.dat"), -99998);
  EXPECT_EQ(missing.Load("C:\\NoFolder\\none.dat"), -99997);
}

TEST_F(ValueFileTest, SetValueTable) {
  struct Case {
    const char* name;
    long current;
    const char16_t* id;
    const char16_t* value;
    const char* before;  // values of key 120, or null for no line
    const char* after;
  };
  // The group comes from the number after the dash, or from the current parameter set when the id
  // has no dash. A key without a line gets four empty fields, and a short line is filled with
  // empty fields up to the group. For example, current set 3 with id 120, value x and no line
  // gives three tabs and then x.
  const Case cases[] = {
      {"group after the dash", 0, u"120-2", u"7", "a\tb\tc\td", "a\tb\t7\td"},
      {"current group", 1, u"120", u"7", "a\tb\tc\td", "a\t7\tc\td"},
      {"first group", 0, u"120-0", u"7", "a\tb\tc\td", "7\tb\tc\td"},
      {"last group", 0, u"120-3", u"7", "a\tb\tc\td", "a\tb\tc\t7"},
      {"new key gets four fields", 0, u"120-2", u"7", nullptr, "\t\t7\t"},
      {"new key, current group", 3, u"120", u"x", nullptr, "\t\t\tx"},
      {"short line is filled up", 0, u"120-3", u"7", "a\tb", "a\tb\t\t7"},
      {"empty value", 0, u"120-1", u"", "a\tb\tc\td", "a\t\tc\td"},
  };
  for (const auto& c : cases) {
    std::string file = "head\r\n";
    // A null before gives a file with only its first line, so key 120 has no line at all.
    if (c.before) file += std::string("120\t") + c.before + "\r\n";
    Write(file);
    qmd::CValueFile f;
    ASSERT_EQ(f.Load(kPath), 0) << c.name;
    f.SetParameterSet(c.current);
    f.SetValue(c.id, c.value);
    EXPECT_EQ(f.Values().at(120), c.after) << c.name;
  }
}

TEST_F(ValueFileTest, CopyParameterSetTableAndSave) {
  struct Case {
    const char* name;
    long current;
    long destination;
    const char* before;
    const char* after;
  };
  // CopyParameterSet copies the current group's field into the destination field and saves at
  // once; no Save is called before the second object loads the file. A line missing either field
  // is left as it was: "a\tb\tc" has no fourth field for destination 3.
  const Case cases[] = {
      {"into the empty fourth field", 0, 3, "a\tb\tc\t", "a\tb\tc\ta"},
      {"line without the destination field", 0, 3, "a\tb\tc", "a\tb\tc"},
      {"from group 2 into group 1", 1, 0, "a\tb\tc\td", "b\tb\tc\td"},
      {"more than four groups", 4, 1, "a\tb\tc\td\te\tf", "a\te\tc\td\te\tf"},
      {"source missing on the line", 3, 0, "a\tb", "a\tb"},
  };
  for (const auto& c : cases) {
    Write(std::string("head\r\n120\t") + c.before + "\r\n5\t1\t2\t3\t4\r\n");
    qmd::CValueFile f;
    ASSERT_EQ(f.Load(kPath), 0) << c.name;
    f.SetParameterSet(c.current);
    ASSERT_EQ(f.CopyParameterSet(c.destination), 0) << c.name;
    EXPECT_EQ(f.Values().at(120), c.after) << c.name;
    qmd::CValueFile again;
    ASSERT_EQ(again.Load(kPath), 0);
    EXPECT_EQ(again.Values().at(120), c.after) << c.name << " (saved)";
  }
}

TEST_F(ValueFileTest, KeyZeroLineIsStoredAndReported) {
  // The lambda captures nothing, so it reaches the record through this static.
  static std::vector<std::string> shown;
  shown.clear();
  qmd::CValueFile::SetKeyZeroNotifier([](const char* text) { shown.emplace_back(text); });
  // Both "abc" and "0" lead to key 0 and to one notice each. The first of them keeps the key, as
  // for any repeated key.
  Write("head\r\nabc\tv1\r\n0\tv2\r\n5\tx\r\n");
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  // The notifier is reset right after the load, so the box test below sees the default message
  // box.
  qmd::CValueFile::SetKeyZeroNotifier(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"lKey = 0", "lKey = 0"}));
  EXPECT_EQ(f.Values().at(0), "v1");
  EXPECT_EQ(f.Values().at(5), "x");
}

TEST_F(ValueFileTest, FailedCommitKeepsTheOldFileAndTheNextSaveWorks) {
  const std::string original = "head\r\n1\told\t\t\t\r\n";
  Write(original);
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  f.SetValue(u"1-0", u"new");
  // A commit hook that returns false makes Save fail before the file is replaced. Once the hook is
  // removed, the same object still holds its change and saves it.
  qmd::CInstanceFile::SetCommitHookForTesting([](const std::string&) { return false; });
  EXPECT_LT(f.Save(), 0);
  EXPECT_EQ(Read(), original);
  qmd::CInstanceFile::SetCommitHookForTesting(nullptr);
  ASSERT_EQ(f.Save(), 0);
  EXPECT_EQ(Read(), "head\r\n1\tnew\t\t\t\r\n");
  // Nothing is left beside the file.
  int entries = 0;
  // Only regular files are counted, so a temporary left by either save would raise the count above
  // one.
  for (auto& e : std::filesystem::directory_iterator(Native().parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST_F(ValueFileTest, KilledDuringSavesLeavesOldOrNewFileWhole) {
  // A file large enough that a save takes a while; the saves alternate the
  // first field of key 1 between "a" and "b".
  auto version = [](char mark) {
    std::string s = "head\r\n";
    // Twenty thousand keys make each save long enough for a kill to land inside it. Only the first
    // field of key 1 differs between the two versions.
    for (int k = 1; k <= 20000; ++k) s += std::to_string(k) + "\t" + (k == 1 ? std::string(1, mark) : "v") + "\t2\t3\t4\r\n";
    return s;
  };
  const std::string a = version('a'), b = version('b');
  // A fixed seed gives the same kill times on every run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 8; ++round) {
    Write(a);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qmd::CValueFile f;
      // The child leaves with _exit and its own codes, so if it ends by itself, WEXITSTATUS shows
      // why.
      if (f.Load(kPath) != 0) _exit(2);
      for (int i = 0;; ++i) {
        f.SetValue(u"1-0", i % 2 == 0 ? u"b" : u"a");
        if (f.Save() != 0) _exit(3);
      }
    }
    // The kill comes 10 to 59 ms after the fork.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 50));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
    std::string now = Read();
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": a torn file of " << now.size() << " bytes";
  }
  // The next save works although killed saves may have left temporary files,
  // and clears away what those writers left.
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  f.SetValue(u"1-0", u"last");
  ASSERT_EQ(f.Save(), 0);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(Native().parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
  qmd::CValueFile check;
  ASSERT_EQ(check.Load(kPath), 0);
  EXPECT_EQ(check.Values().at(1), "last\t2\t3\t4");
  // The count of 20000 shows that the final save kept every key.
  EXPECT_EQ(check.Values().size(), 20000u);
}

// Opening the file, not only saving it, clears the temporaries that killed
// writers left beside it; a running writer's temporary stays.
TEST_F(ValueFileTest, OpeningTheFileClearsTemporariesOfEndedWriters) {
  Write("head\r\n1\ta\t2\t3\t4\r\n");
  // This child ends at once and is reaped, so its id names a writer that no longer runs. The
  // second temporary uses this process's own id, so it stands for a running writer.
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::filesystem::path folder = Native().parent_path();
  const std::string deadTemp = "T1.dat.tmp-" + std::to_string(dead) + "-Ab12Cd";
  const std::string liveTemp = "T1.dat.tmp-" + std::to_string(getpid()) + "-Zz9Yy8";
  // Both temporaries follow the value file's name with .tmp-, a process id and a suffix.
  for (const std::string& name : {deadTemp, liveTemp}) tqv::testing::WriteFile(folder / name, std::string(100000, 'x'));
  qmd::CValueFile f;
  ASSERT_EQ(f.Load(kPath), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / deadTemp));
  EXPECT_TRUE(std::filesystem::exists(folder / liveTemp));
  EXPECT_EQ(f.Values().at(1), "a\t2\t3\t4");
}

}  // namespace

// Without a notifier of its own, a line without a key shows the message box
// "lKey = 0" (empty caption, OK) and the load goes on.
class ValueFileBoxTest : public tqv::ui::testing::UiTest {};

// With no notifier set, a key-0 line shows exactly one message box, which automation answers with
// OK. The load then goes on and still reads key 7.
TEST_F(ValueFileBoxTest, KeyZeroShowsAMessageBox) {
  namespace automation = tqv::ui::automation;
  tqv::testing::WriteFile(machine_.driveC() / "Inst" / "T1.dat", "head\r\n0\tv\r\n7\tw\r\n");
  automation::AnswerMessageBox(IDOK);
  qmd::CValueFile f;
  ASSERT_EQ(f.Load("C:\\Inst\\T1.dat"), 0);
  EXPECT_EQ(f.Values().at(7), "w");
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "MessageBox");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].text, "lKey = 0");
  EXPECT_EQ(shown[0].type, MB_OK);
}
