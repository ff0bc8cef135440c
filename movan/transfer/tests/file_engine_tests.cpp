// The file engine: open modes and errors, the walk over a file list with
// wildcards and sub-folders, and dates: Julian days, seconds since 1970 and
// file times, exact in every time zone.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/transfer/file_engine.h"
#include "movan/transfer/tests/time_zones.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace movan {
namespace {

namespace fs = std::filesystem;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class FileEngineTest : public tqv::testing::MachineTest {
 protected:
  fs::path Dir() {
    fs::path d = machine_.root() / "work";
    fs::create_directories(d);
    return d;
  }
  // The names NextFile gives for a list, relative to base.
  std::vector<std::string> Walk(const std::string& list, const std::string& folder, const fs::path& base) {
    CWin32FileEngine engine;
    EXPECT_EQ(engine.Init(list.c_str(), folder.c_str()), 0);
    std::vector<std::string> names;
    while (engine.NextFile()) {
      std::string name = engine.CurrentName();
      for (char& c : name) if (c == '\\') c = '/';
      names.push_back(fs::path(name).lexically_relative(base).generic_string());
      if (names.size() > 100) break;
    }
    EXPECT_EQ(engine.NextFile(), 0);
    return names;
  }
};

TEST_F(FileEngineTest, OpenModesCreateTruncateAppendAndRead) {
  fs::path f = Dir() / "f.bin";
  std::string name = f.string();
  CWin32FileEngine e;
  // "rb" on a missing file creates it empty and opens it for reading.
  ASSERT_EQ(e.OpenFile(name.c_str(), "rb"), 0);
  EXPECT_TRUE(fs::exists(f));
  char buf[16];
  EXPECT_EQ(e.Read(buf, 16), 0);
  EXPECT_EQ(e.Write("x", 1), 0);  // read only
  EXPECT_EQ(e.OpenFile(name.c_str(), "wb"), kFileAlreadyOpen);
  EXPECT_EQ(e.CloseFile(), 0);
  EXPECT_EQ(e.CloseFile(), kFileNotOpen);
  EXPECT_EQ(e.Seek(0, SEEK_SET), kFileNotOpen);
  EXPECT_EQ(e.Tell(), kFileTellFailed);

  struct Case {
    const char* mode;
    const char* write;
    const char* after;  // the file after writing to "0123456789"
    long tellAfterOpen;
  };
  const Case cases[] = {
      {"wb", "ab", "ab", 0},           // created anew
      {"ab", "XY", "0123456789XY", 10},  // at the end
      {"a+b", "XY", "XY23456789", 0},  // read and write, from the start (only "ab" starts at the end)
      {"r+wb", "XY", "XY23456789", 0},
      {"w+b", "XY", "XY", 0},          // "w" without "r": created anew
  };
  for (const Case& c : cases) {
    WriteFile(f, "0123456789");
    ASSERT_EQ(e.OpenFile(name.c_str(), c.mode), 0) << c.mode;
    EXPECT_EQ(e.Tell(), c.tellAfterOpen) << c.mode;
    EXPECT_EQ(e.Write(c.write, 2), 2);
    EXPECT_EQ(e.CloseFile(), 0);
    EXPECT_EQ(ReadFile(f), c.after) << c.mode;
  }

  // Sizes by name, kept until forgotten.
  WriteFile(f, "12345");
  ASSERT_EQ(e.OpenFile(name.c_str(), "ab"), 0);
  EXPECT_EQ(e.GetSize(), 5);
  e.Write("678", 3);
  EXPECT_EQ(e.GetSize(), 5);
  e.ForgetSize();
  EXPECT_EQ(e.GetSize(), 8);
  EXPECT_EQ(e.Seek(2, SEEK_SET), 0);
  EXPECT_EQ(e.Tell(), 2);
  EXPECT_EQ(e.WriteByte('z'), 'z');
  EXPECT_EQ(e.Flush(), 0);
  EXPECT_STREQ(e.CurrentName(), name.c_str());
  EXPECT_EQ(e.CloseFile(), 0);
  EXPECT_EQ(ReadFile(f), "12z45678");
  ASSERT_EQ(e.OpenFile(name.c_str(), "rb"), 0);
  EXPECT_EQ(e.ReadByte(), '1');
  e.CloseFile();

  EXPECT_EQ(e.OpenFile((Dir() / "no" / "such" / "x").string().c_str(), "wb"), kFileOpenFailed);
}

// "rb" makes a missing file empty as a file of its own: a link under the
// name that leads to nothing yet is not followed (the file it names is not
// made), and a file a link leads to is read, not emptied.
TEST_F(FileEngineTest, ReadingAMissingFileNeverMakesItThroughALink) {
  const fs::path link = Dir() / "send.bin";
  const fs::path elsewhere = machine_.root() / "elsewhere.bin";
  fs::create_symlink(elsewhere, link);
  CWin32FileEngine e;
  EXPECT_EQ(e.OpenFile(link.string().c_str(), "rb"), kFileOpenFailed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
  EXPECT_TRUE(fs::is_symlink(link));

  WriteFile(elsewhere, "the person's bytes");
  ASSERT_EQ(e.OpenFile(link.string().c_str(), "rb"), 0);
  char buf[32] = {};
  EXPECT_EQ(e.Read(buf, 18), 18);
  EXPECT_EQ(e.CloseFile(), 0);
  EXPECT_EQ(ReadFile(elsewhere), "the person's bytes");
}

TEST_F(FileEngineTest, NextFileWalksTheListWithWildcardsAndSubFolders) {
  fs::path root = Dir() / "tree";
  for (const char* p : {"a.txt", "b.dat", "noext", "sub1/c.txt", "sub1/deep/d.txt", "sub1/deep/e", "sub2/f.TXT",
                        "sub2/g.dat"})
    WriteFile(root / p, p);
  // A chain of folders deeper than the search goes ("z" is level 1, "l8"
  // level 9; level 10 is not searched).
  fs::path chain = root / "z";
  for (int level = 1; level <= 11; ++level) {
    chain /= "l" + std::to_string(level);
    WriteFile(chain / "x.txt", "deep");
  }
  std::string r = root.string();
  std::vector<std::string> txt = {"a.txt", "sub1/c.txt", "sub1/deep/d.txt", "sub2/f.TXT"};
  std::string deep = "z";
  for (int level = 1; level <= 8; ++level) {
    deep += "/l" + std::to_string(level);
    txt.push_back(deep + "/x.txt");
  }
  EXPECT_EQ(Walk(r + "/*.txt", "", root), txt);

  // "*.*" also matches names without a dot.
  std::vector<std::string> all = Walk(r + "/*.*", "", root);
  std::vector<std::string> expectedAll = {"a.txt", "b.dat", "noext", "sub1/c.txt", "sub1/deep/d.txt",
                                          "sub1/deep/e", "sub2/f.TXT", "sub2/g.dat"};
  deep = "z";
  for (int level = 1; level <= 8; ++level) {
    deep += "/l" + std::to_string(level);
    expectedAll.push_back(deep + "/x.txt");
  }
  EXPECT_EQ(all, expectedAll);

  // Plain names are not looked for below; entries are separated by blanks,
  // commas and semicolons; missing files give nothing.
  EXPECT_EQ(Walk(r + "/a.txt;" + r + "/b.dat , " + r + "/missing.txt\t" + r + "\\sub2\\G.DAT", "", root),
            (std::vector<std::string>{"a.txt", "b.dat", "sub2/g.dat"}));
  // Relative entries are taken from the folder given; Windows separators.
  EXPECT_EQ(Walk("*.dat sub1\\deep\\e", r, root), (std::vector<std::string>{"b.dat", "sub2/g.dat", "sub1/deep/e"}));
  EXPECT_EQ(Walk("", r, root), std::vector<std::string>{});
}

TEST(FileDates, JulianDaysRoundTripForEveryDayFrom1970To2099) {
  using namespace std::chrono;
  CWin32FileEngine e;
  const long first = 2440588;  // 1970-01-01
  sys_days day = sys_days{1970y / January / 1};
  for (long jd = first; day <= sys_days{2099y / December / 31}; ++jd, day += days{1}) {
    year_month_day ymd{day};
    e.SetJulianDay(jd);
    int y, m, d, hh, mm, ss;
    e.GetDateTime(&y, &m, &d, &hh, &mm, &ss);
    ASSERT_EQ(y, int(ymd.year())) << jd;
    ASSERT_EQ(m, int(unsigned(ymd.month()))) << jd;
    ASSERT_EQ(d, int(unsigned(ymd.day()))) << jd;
    ASSERT_EQ(e.GetJulianDay(), jd);
  }
}

TEST(FileDates, SecondsSince1970AreUtcInEveryZone) {
  using namespace std::chrono;
  for (const char* zone : testing::kTestZones) {
    testing::ScopedTimeZone tz(zone);
    CWin32FileEngine e;
    e.SetUnixTime(0);
    int y, m, d, hh, mm, ss;
    e.GetDateTime(&y, &m, &d, &hh, &mm, &ss);
    EXPECT_EQ(std::vector<int>({y, m, d, hh, mm, ss}), std::vector<int>({1970, 1, 1, 0, 0, 0})) << zone;
    EXPECT_EQ(e.GetUnixTime(), 0);
    // Around the daylight changes of 2024 (Europe 31 March and 27 October at
    // 01:00 UTC; US 10 March at 07:00 and 3 November at 06:00 UTC).
    for (long t : {1711846799L, 1711846800L, 1729990800L, 1710054000L, 1730613601L, 4102444799L}) {
      e.SetUnixTime(t);
      e.GetDateTime(&y, &m, &d, &hh, &mm, &ss);
      auto tp = sys_seconds{seconds{t}};
      year_month_day ymd{floor<days>(tp)};
      hh_mm_ss<seconds> hms{tp - floor<days>(tp)};
      EXPECT_EQ(std::vector<int>({y, m, d, hh, mm, ss}),
                std::vector<int>({int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                                  int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())}))
          << zone << " " << t;
      EXPECT_EQ(e.GetUnixTime(), t) << zone;
    }
  }
  CWin32FileEngine e;
  e.SetDateTime(1969, 12, 31, 23, 59, 59);
  EXPECT_EQ(e.GetUnixTime(), 0);  // before 1970
}

TEST_F(FileEngineTest, FileTimesAreTheOfferedSecondsInEveryZone) {
  fs::path f = Dir() / "stamped.bin";
  for (const char* zone : testing::kTestZones) {
    testing::ScopedTimeZone tz(zone);
    for (long t : {1711846799L, 1711846800L, 1730613601L, 1000000001L}) {
      CWin32FileEngine e;
      ASSERT_EQ(e.OpenFile(f.string().c_str(), "wb"), 0);
      e.Write("data", 4);
      e.SetUnixTime(t);
      ASSERT_EQ(e.SetTime(), 0);
      ASSERT_EQ(e.CloseFile(), 0);
      auto written = std::chrono::file_clock::to_sys(fs::last_write_time(f));
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(), t)
          << zone << " " << t;
      CWin32FileEngine reader;
      ASSERT_EQ(reader.OpenFile(f.string().c_str(), "rb"), 0);
      ASSERT_EQ(reader.ReadTime(), 0);
      EXPECT_EQ(reader.GetUnixTime(), t) << zone;
      reader.CloseFile();
    }
  }
}

TEST(FileEngineDeathTest, AbstractOperationsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  tqv::testing::FreshMachine machine;
  CFileEngine engine;
  EXPECT_EQ(engine.GetJulianDay(), 2440588);  // the conversions are the base's own
  EXPECT_EXIT(engine.OpenFile("x", "rb"), ::testing::ExitedWithCode(1), "");
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes((machine.driveC() / "Temp" / "ui-answers.log").string(), log));
  EXPECT_NE(log.find("\"Library Error\" \"Pure Virtual function called @TRANSFER,"), std::string::npos) << log;
}

}  // namespace
}  // namespace movan
