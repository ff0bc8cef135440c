/*
 * Tests the CDebug log on a fresh machine from MachineTest: its on/off switch is read from the
 * DeveloperStatus string under kBaseKey, and its file sits in C:\Temp\QMT. Each test sets or
 * removes that value through the fixture's SetStatus, builds a CDebug from a LogFilePath path,
 * logs entries and reads the raw bytes back with Slurp. A log that is on puts its entries between
 * the kOpened and kCloses banners, and each newline in an entry reaches the file as CR LF. A log
 * that is off leaves no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/Debug.h"
#include "common/Reg.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;

namespace {

// Registry key holding the DeveloperStatus value. Only SetStatus creates it, so a test that never
// calls SetStatus runs without the key.
constexpr char kBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
// Banner written on opening. The banners end in CR LF like every entry, so the expected texts are
// plain concatenations.
constexpr char kOpened[] = "-+-+-+-+- Log file opened -+-+-+-+-\r\n";
constexpr char kCloses[] = "-+-+-+-+- Log file closes -+-+-+-+-\r\n";

class DebugTest : public tqv::testing::MachineTest {
 protected:
  // Creates the base key, then writes status as DeveloperStatus or deletes that value, so nullopt
  // tests a key that exists without the value. An ASSERT failing here only returns from this
  // helper, not from the calling test.
  void SetStatus(const std::optional<std::string>& status) {
    CReg reg;
    ASSERT_EQ(reg.Create(kBaseKey), 0);
    if (status) {
      ASSERT_EQ(reg.SetString(*status, "DeveloperStatus"), 0);
    } else {
      reg.DeleteValue("DeveloperStatus");
    }
  }
  // Host path of a log file on the fake C: drive, the same file that LogFilePath names as
  // C:\Temp\QMT\name.
  fs::path LogFile(const char* name) { return machine_.driveC() / "Temp" / "QMT" / name; }
  std::string Slurp(const fs::path& p) {
    // Binary mode keeps the CR LF line ends as written, so the comparisons are byte for byte.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(DebugTest, LogFileLivesInTheQmtFolderOfTheTemporaryFolder) {
  EXPECT_EQ(CDebug::LogFilePath("qmdserver.log"), "C:\\Temp\\QMT\\qmdserver.log");
  // The directory check shows that LogFilePath also creates the QMT folder, not just the path
  // text.
  EXPECT_TRUE(fs::is_directory(machine_.driveC() / "Temp" / "QMT"));
}

// Only yes, in any letter case and with nothing around it, turns the log on. Other text, a
// trailing space, an empty string or a missing value all leave it off.
TEST_F(DebugTest, SwitchIsOnForYesInAnyCaseOnly) {
  struct Case {
    std::optional<std::string> status;
    int on;
  } const cases[] = {
      {"yes", 1}, {"YES", 1}, {"Yes", 1}, {"yEs", 1},
      {"No", 0},  {"1", 0},   {"", 0},    {"yes ", 0}, {std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or("<missing>"));
    // Each case starts with no file, so a switched-off log is seen to create none.
    fs::remove(LogFile("dev.log"));
    SetStatus(c.status);
    {
      // The inner scope destroys the log before the file is read, so the closing banner is already
      // written.
      CDebug log(CDebug::LogFilePath("dev.log"));
      EXPECT_EQ(log.IsLogOn(), c.on);
      log.Log("Trace:\t%s", "entry");
    }
    if (c.on) {
      EXPECT_EQ(Slurp(LogFile("dev.log")), std::string(kOpened) + "Trace:\tentry\r\n" + kCloses);
    } else {
      EXPECT_FALSE(fs::exists(LogFile("dev.log")));
    }
  }
}

TEST_F(DebugTest, MissingBaseKeyLeavesTheLogOff) {
  CDebug log(CDebug::LogFilePath("qmtclient.log"));
  EXPECT_EQ(log.IsLogOn(), 0);
  log.LogText("nothing");
  EXPECT_FALSE(fs::exists(LogFile("qmtclient.log")));
}

TEST_F(DebugTest, BannersAndEntryShapes) {
  SetStatus("Yes");
  {
    CDebug log(CDebug::LogFilePath("qmtclient.log"));
    ASSERT_TRUE(log.IsOpen());
    log.Log("EmptyRootStorage:\tRoot storage deleted");
    // A std::string is accepted for %s, and %i prints -100002. The \n sequences in the next format
    // are written as CR LF, one file line per part.
    log.Log("\tGetInstanceDir:\tWARNING --> Failed to open %s, lRes=%i", std::string("C:\\x"), -100002);
    log.Log("FAILED -->\n Method:\t%s\n Message:\t%s", "DrawNodes", "No tree");
    // Flushed at once: the entries are in the file while the log is open.
    EXPECT_NE(Slurp(LogFile("qmtclient.log")).find("No tree\r\n"), std::string::npos);
  }
  EXPECT_EQ(Slurp(LogFile("qmtclient.log")), std::string(kOpened) +
                                                  "EmptyRootStorage:\tRoot storage deleted\r\n"
                                                  "\tGetInstanceDir:\tWARNING --> Failed to open C:\\x, lRes=-100002\r\n"
                                                  "FAILED -->\r\n"
                                                  " Method:\tDrawNodes\r\n"
                                                  " Message:\tNo tree\r\n" +
                                                  kCloses);
}

TEST_F(DebugTest, MessagesAreWrittenLiterally) {
  SetStatus("YES");
  {
    CDebug log(CDebug::LogFilePath("qmdserver.log"));
    // Neither LogText text nor a %s argument is scanned for conversions: %s, %n, %x and %% reach
    // the file unchanged.
    log.LogText("Path C:\\100%s\\%n%x%%");
    log.Log("Message:\t%s", std::string("%s%d%n"));
  }
  EXPECT_EQ(Slurp(LogFile("qmdserver.log")),
            std::string(kOpened) + "Path C:\\100%s\\%n%x%%\r\nMessage:\t%s%d%n\r\n" + kCloses);
}

TEST_F(DebugTest, SetStatusSwitchesAndEveryOpeningStartsAFreshFile) {
  SetStatus("No");
  CDebug log(CDebug::LogFilePath("qmdserver.log"));
  EXPECT_EQ(log.IsLogOn(), 0);
  EXPECT_FALSE(fs::exists(LogFile("qmdserver.log")));

  // SetStatus(true) stores Yes, opens the file from empty and writes kOpened. SetStatus(false)
  // writes kCloses, closes the file and stores No. The later reopening truncates the file back to
  // the banner alone, and text logged while off never appears.
  EXPECT_EQ(log.SetStatus(true), 0);
  EXPECT_EQ(log.IsLogOn(), 1);
  EXPECT_EQ(Slurp(LogFile("qmdserver.log")), kOpened);
  log.LogText("first run");

  EXPECT_EQ(log.SetStatus(false), 0);
  EXPECT_EQ(log.IsLogOn(), 0);
  EXPECT_EQ(Slurp(LogFile("qmdserver.log")), std::string(kOpened) + "first run\r\n" + kCloses);
  log.LogText("while off");

  CReg reg;
  ASSERT_EQ(reg.Open(kBaseKey), 0);
  std::string status;
  EXPECT_EQ(reg.QueryString(status, "DeveloperStatus"), 0);
  EXPECT_EQ(status, "No");

  EXPECT_EQ(log.SetStatus(true), 0);
  EXPECT_EQ(Slurp(LogFile("qmdserver.log")), kOpened);
  EXPECT_EQ(reg.QueryString(status, "DeveloperStatus"), 0);
  EXPECT_EQ(status, "Yes");
}

TEST_F(DebugTest, SetStatusReportsARegistryFailure) {
  CDebug log(CDebug::LogFilePath("qmdserver.log"));
  // Without the base key, SetStatus returns 2 and the switch stays off.
  EXPECT_EQ(log.SetStatus(true), 2);  // the base key does not exist
  EXPECT_EQ(log.IsLogOn(), 0);
}

TEST_F(DebugTest, UnopenableFileKeepsTheSwitchButWritesNothing) {
  SetStatus("yes");
  fs::create_directories(LogFile("taken.log"));  // a folder where the file should be
  CDebug log(CDebug::LogFilePath("taken.log"));
  // Opening fails because a folder has the file's name. IsLogOn still reports the registry switch
  // while IsOpen is false, and the LogText call after it has no file to write to.
  EXPECT_EQ(log.IsLogOn(), 1);
  EXPECT_FALSE(log.IsOpen());
  log.LogText("lost");
}

TEST_F(DebugTest, OverlongEntriesAreCut) {
  SetStatus("yes");
  {
    CDebug log(CDebug::LogFilePath("long.log"));
    // A 30000-character entry is cut to kMaxEntry characters before its CR LF is added.
    log.Log("%s", std::string(30000, 'x'));
  }
  std::string all = Slurp(LogFile("long.log"));
  EXPECT_EQ(all, std::string(kOpened) + std::string(CDebug::kMaxEntry, 'x') + "\r\n" + kCloses);
}
