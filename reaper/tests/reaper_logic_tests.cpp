// Reaper's command line, kill list, tool folders, matching and scans.
#include <algorithm>

#include "reaper/CommandLine.h"
#include "reaper/KillList.h"
#include "reaper/tests/reaper_fixture.h"

namespace reaper::testing {
namespace {

// Checks DelayOf on accepted and refused lines. The cases show that the number is rounded half to
// even before the range test: "1.5" and "2.5" both give 2, "0.5" rounds to 0 and is refused, and
// "65535.5" rounds to 65536 and is refused. Surrounding blanks, a leading plus and an exponent are
// all accepted.
TEST(ReaperCommandLine, ANumberOfMillisecondsFrom1To65535StartsADelayRun) {
  struct Case {
    const char* line;
    // The expected delay; nullopt means DelayOf refuses the line.
    std::optional<UINT> delay;
  };
  const Case cases[] = {
      {"1", 1u},           {"65535", 65535u}, {" 500 ", 500u},      {"1.5", 2u},         {"2.5", 2u},
      {"0.51", 1u},        {"1e3", 1000u},    {"+7", 7u},           {"0", std::nullopt}, {"0.5", std::nullopt},
      {"-5", std::nullopt}, {"65536", std::nullopt}, {"65535.5", std::nullopt}, {"word", std::nullopt},
      {"99999999999", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt}, {".", std::nullopt},
  };
  // The line is printed in brackets on failure, so leading and trailing blanks stay visible.
  for (const Case& c : cases) EXPECT_EQ(DelayOf(c.line), c.delay) << "[" << c.line << "]";
  // Only blanks count as a blank line; " 5" holds a digit and is not blank.
  for (const char* blank : {"", " ", "   "}) EXPECT_TRUE(IsBlankCommandLine(blank)) << "[" << blank << "]";
  EXPECT_FALSE(IsBlankCommandLine(" 5"));
  // CommandLineOf joins the arguments with single blanks, keeps each argument's own blanks and
  // gives an empty string for no arguments.
  EXPECT_EQ(CommandLineOf({" 500 "}), " 500 ");
  EXPECT_EQ(CommandLineOf({"1", "2"}), "1 2");
  EXPECT_EQ(CommandLineOf({}), "");
  // Compared character for character, CR LF line ends included, because the bad-argument window
  // test builds its expected box from this same function.
  EXPECT_EQ(ArgumentErrorText(),
            "The supplied argument is not vaild.\r\nFollowing rules has to be \"obeyed\":\r\n- Numerical (0-9)\r\n"
            "- Value is given in milliseconds (1/1000 s)\r\n- Range: 1 - 65535");
}

// Parses kill-list texts and collects each non-empty slot with its index. The cases show that the
// first group starts at slot 0, [KRT_FILES] at slot 21 and [NT_FILES] at slot 41. Pieces are split
// only at CR LF, and a group that runs out of its own slots goes on into the next one.
TEST(ReaperKillList, PiecesFillTheSlotsOfTheirGroups) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<int, std::string>> slots;  // every slot that is not empty
  };
  // Twenty-five names under [NT_FILES]: from slot 41 only n0 to n19 fit, in slots 41 to 60, and
  // n20 to n24 are dropped.
  std::string overFull = "[NT_FILES]\r\n";
  for (int i = 0; i < 25; ++i) overFull += "n" + std::to_string(i) + ".exe\r\n";
  // Twenty-two names in the first group fill slots 0 to 21, so q21 lands in slot 21, the first
  // slot of the KRT group.
  std::string spill;
  for (int i = 0; i < 22; ++i) spill += "q" + std::to_string(i) + "\r\n";
  std::vector<std::pair<int, std::string>> overFullSlots, spillSlots;
  for (int i = 0; i < 20; ++i) overFullSlots.emplace_back(41 + i, "n" + std::to_string(i) + ".exe");
  for (int i = 0; i < 22; ++i) spillSlots.emplace_back(i, "q" + std::to_string(i));
  const Case cases[] = {
      {"three groups", "a.exe\r\nb.exe\r\n[KRT_FILES]\r\nk.exe\r\n[NT_FILES]\r\nsystem32\\n.exe\r\n",
       {{0, "a.exe"}, {1, "b.exe"}, {21, "k.exe"}, {41, "system32\\n.exe"}}},
      {"blank pieces are skipped, names kept as they are", "\r\n  \r\n a.exe\r\nb.exe ", {{0, " a.exe"}, {1, "b.exe "}}},
      {"a lone LF does not split", "a.exe\nb.exe\r\nc.exe", {{0, "a.exe\nb.exe"}, {1, "c.exe"}}},
      {"LF-only lines with a section line store nothing", "a.exe\n[KRT_FILES]\nb.exe\n", {}},
      {"sections are case-sensitive", "a.exe\r\n[krt_files]\r\nb.exe\r\n", {{0, "a.exe"}, {1, "b.exe"}}},
      {"a section anywhere in the piece", "x [NT_FILES] y\r\nn.exe\r\n", {{41, "n.exe"}}},
      {"other bracketed pieces are ignored", "[OTHER]\r\na.exe\r\n", {{0, "a.exe"}}},
      {"the first group spills into the second", spill, spillSlots},
      {"names past slot 60 are left out", overFull, overFullSlots},
      {"a later section starts its group again", "[NT_FILES]\r\nx\r\n[KRT_FILES]\r\nk\r\n[NT_FILES]\r\ny\r\n",
       {{21, "k"}, {41, "y"}}},
  };
  // Each case parses into a KillList declared inside the loop, so slots from an earlier case
  // cannot carry over.
  for (const Case& c : cases) {
    KillList slots;
    ParseKillList(c.text, &slots);
    std::vector<std::pair<int, std::string>> got;
    for (int i = 0; i < kKillListSlots; ++i)
      if (!slots[static_cast<std::size_t>(i)].empty()) got.emplace_back(i, slots[static_cast<std::size_t>(i)]);
    EXPECT_EQ(got, c.slots) << c.what;
  }
  // StripTrailingBackslash removes a final backslash and leaves a path without one, and the empty
  // string, unchanged.
  EXPECT_EQ(StripTrailingBackslash("C:\\x\\"), "C:\\x");
  EXPECT_EQ(StripTrailingBackslash("C:\\x"), "C:\\x");
  EXPECT_EQ(StripTrailingBackslash(""), "");
}

TEST(ReaperKillList, TheDeliveredListNamesBothTools) {
  ReaperState state;
  // The folder is passed with a trailing backslash; ReadKillList reads the list file shipped in
  // the reaper source folder.
  ASSERT_TRUE(ReadKillList((tqv::testing::SourceDir() / "reaper").string() + "\\", &state));
  EXPECT_EQ(state.killList[0], "QmtClient.exe");
  EXPECT_EQ(state.killList[kKrtFirstSlot], "Krt731.exe");
  // No system program: the 16-bit subsystem of the Windows folder does not
  // exist on this platform, and a listed file that is not there is reported
  // for every process examined.
  EXPECT_EQ(state.killList[kSystemFirstSlot], "");
  ReaperState none;
  // A folder without the file makes ReadKillList return false and leaves every slot empty.
  EXPECT_FALSE(ReadKillList("C:\\nowhere", &none));
  EXPECT_TRUE(std::all_of(none.killList.begin(), none.killList.end(), [](const auto& s) { return s.empty(); }));
}

// For each case the Varnel tree is deleted and rebuilt, then ReadToolFolders reports whether
// either tool key exists and fills in the folders. The parameter tool's folder is EnvironmentPath
// up to its last backslash, so "C:\Qmt Tools\Env\QmtEnv.ini" gives "C:\Qmt Tools\Env". InstanceDir
// is kept as stored, trailing backslash included. A key without its value, a path without a
// backslash or an over-long path still counts as installed but gives an empty folder.
TEST_F(ReaperTest, ToolFoldersComeFromTheRegistry) {
  struct Case {
    const char* what;
    std::optional<std::string> environmentPath;  // nullopt: no QMTBASE key; "<none>": key without the value
    std::optional<std::string> instanceDir;
    bool installed;
    const char* qmt;
    const char* krt;
  };
  // More than 300 characters, so the case expects no folder to be taken from it.
  const std::string tooLong = "C:\\" + std::string(300, 'x') + "\\env.ini";
  const Case cases[] = {
      {"neither tool", std::nullopt, std::nullopt, false, "", ""},
      {"both", "C:\\Qmt Tools\\Env\\QmtEnv.ini", "C:\\KRT731", true, "C:\\Qmt Tools\\Env", "C:\\KRT731"},
      {"only the configuration tool", std::nullopt, "C:\\KRT731\\", true, "", "C:\\KRT731\\"},
      {"keys without their values", "<none>", "<none>", true, "", ""},
      {"an environment path without a backslash", "QmtEnv.ini", std::nullopt, true, "", ""},
      {"a value too long for the buffer", tooLong, std::nullopt, true, "", ""},
  };
  for (const Case& c : cases) {
    // Deleting the whole tree makes each case start with neither key present.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel");
    // The program asks in capitals; the registry answers in any letter case.
    if (c.environmentPath) SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "Other", "x");
    if (c.environmentPath && *c.environmentPath != "<none>")
      SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", *c.environmentPath);
    if (c.instanceDir) SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "ServerName", "x");
    if (c.instanceDir && *c.instanceDir != "<none>")
      SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir", *c.instanceDir);
    ReaperState state;
    EXPECT_EQ(ReadToolFolders(&state), c.installed) << c.what;
    EXPECT_EQ(state.qmtFolder, c.qmt) << c.what;
    EXPECT_EQ(state.krtFolder, c.krt) << c.what;
  }
  ReaperState state;
  // The Windows folder is expected in capitals and without a trailing backslash.
  ReadWindowsFolder(&state);
  EXPECT_EQ(state.windowsFolder, "C:\\WINDOWS");
}

// PadNumber right-aligns with leading blanks and never truncates: 42 at width 5 gets three blanks,
// while 123456 at width 5 stays six digits.
TEST(ReaperPadding, NumbersArePaddedWithBlanksToTheWidth) {
  EXPECT_EQ(PadNumber(42, 5), "   42");
  EXPECT_EQ(PadNumber(42, 9), "       42");
  EXPECT_EQ(PadNumber(123456, 5), "123456");
  EXPECT_EQ(PadNumber(12345, 5), "12345");
  EXPECT_EQ(PadNumber(7, 0), "7");
}

// A fixture with both tool folders, the NT kind and a kill list whose entries lie relative to
// those folders. The parameter tool's files are under C:\Qmt Tools, the configuration tool's
// folder C:\KrtLink is a link to C:\Real Krt, and NTVDM is under the Windows folder's system32.
// Missing.exe is listed but has no file.
class ListedFilesTest : public ReaperTest {
 protected:
  void SetUp() override {
    ReaperTest::SetUp();
    state_.osKind = kWinNT;
    state_.qmtFolder = "C:\\Qmt Tools";
    state_.krtFolder = "C:\\KrtLink";
    state_.windowsFolder = "C:\\WINDOWS";
    Dummy(C() / "Qmt Tools" / "qmtclient");
    Dummy(C() / "Qmt Tools" / "Sub" / "Helper");
    Dummy(C() / "Real Krt" / "Kelcom");
    // KrtLink is a folder link, so a Kelcom path through either folder name must match the same
    // file.
    std::filesystem::create_directory_symlink(C() / "Real Krt", C() / "KrtLink");
    Dummy(C() / "WINDOWS" / "system32" / "NTVDM");
    // Slots: QmtClient 0, Missing 1, Sub\Helper 2 (all relative to qmtFolder), Kelcom 21 (relative
    // to krtFolder) and system32\NTVDM.EXE 41 (relative to windowsFolder).
    ParseKillList("QmtClient.exe\r\nMissing.exe\r\nSub\\Helper.exe\r\n[KRT_FILES]\r\nKelcom.exe\r\n[NT_FILES]\r\n"
                  "system32\\NTVDM.EXE\r\n",
                  &state_.killList);
  }
  ReaperState state_;
};

// SameShortPath compares a process path with every listed file, so letter case and the KrtLink
// link make no difference. A path without its .exe ending does not match.
TEST_F(ListedFilesTest, AnExecutableMatchesByItsShortOrFullPathInAnyLetterCase) {
  ListedFiles listed(state_);
  struct Case {
    const char* path;
    bool match;
  };
  const std::string native = (C() / "Qmt Tools" / "qmtclient").string() + ".exe";
  const Case cases[] = {
      {"C:\\Qmt Tools\\qmtclient.exe", true},   // as the process functions give it
      {"C:\\QMT TOOLS\\QMTCLIENT.EXE", true},
      {"C:\\Qmt Tools\\QmtClient.exe", true},   // the full path, as listed
      {"C:\\Qmt Tools\\Sub\\Helper.exe", true},
      {"C:\\Real Krt\\Kelcom.exe", true},       // reached through the linked folder
      {"C:\\KrtLink\\Kelcom.exe", true},
      {"C:\\WINDOWS\\system32\\NTVDM.exe", true},
      {"C:\\Qmt Tools\\qmtclient", false},
      {"C:\\Other\\qmtclient.exe", false},
      {"C:\\Qmt Tools\\Missing.exe", false},
  };
  // One ListedFiles is one scan: ten paths are compared, yet the box for Missing.exe appears only
  // once.
  for (const Case& c : cases) EXPECT_EQ(listed.SameShortPath(c.path), c.match) << c.path;
  // The missing file is reported once for the scan; the later slots are still compared.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Failed to get short path for C:\\Qmt Tools\\Missing.exe\r\n\r\n"
                                                 "Possible reason is that the checked file do not exist on that location."});
  // A new scan reports it again.
  ListedFiles again(state_);
  EXPECT_TRUE(again.SameShortPath("C:\\Real Krt\\Kelcom.exe"));
  // Two boxes in all, one from each ListedFiles.
  EXPECT_EQ(BoxTexts().size(), 2u);
}

// With qmtFolder empty, the parameter tool's slots, Missing.exe among them, are skipped, so no box
// appears. Under kWin9x a path is cut at its first zero byte, and the NT_FILES slots are not
// compared.
TEST_F(ListedFilesTest, AToolNotInstalledAndThe9xFamilyCompareFewerNames) {
  // Only the configuration tool: the parameter tool's names are not compared (and not reported).
  state_.qmtFolder.clear();
  {
    ListedFiles listed(state_);
    EXPECT_FALSE(listed.SameShortPath("C:\\Qmt Tools\\qmtclient.exe"));
    EXPECT_TRUE(listed.SameShortPath("C:\\Real Krt\\Kelcom.exe"));
    EXPECT_TRUE(listed.SameShortPath("C:\\WINDOWS\\system32\\NTVDM.exe"));
  }
  EXPECT_TRUE(BoxTexts().empty());
  // The 9x family: paths end at their first zero, system files are never compared.
  state_.osKind = kWin9x;
  ListedFiles listed(state_);
  // The length 27 keeps the zero and the four junk characters inside the string; the 22 characters
  // before the zero form the path.
  EXPECT_TRUE(listed.SameShortPath(std::string("C:\\Real Krt\\Kelcom.exe\0junk", 27)));
  EXPECT_FALSE(listed.SameShortPath("C:\\WINDOWS\\system32\\NTVDM.exe"));
}

// Pads listed PIDs to 5 and clears slot 1 (Missing.exe).
class ScanTest : public ListedFilesTest {
 protected:
  void SetUp() override {
    ListedFilesTest::SetUp();
    state_.pidWidth = 5;
    // The missing file would give its box in every scan.
    state_.killList[1].clear();
  }
};

// With false, ScanNT only lists matching processes into the target, and the qmtclient copy in
// another folder is not listed. In debug mode every examined process, the test process included,
// is also shown. With true, the listed processes are ended and the terminating scan leaves
// target.listed empty.
TEST_F(ScanTest, ListingFindsTheListedProcessesAndTerminatingEndsThem) {
  const DWORD client = Start("C:\\Qmt Tools\\qmtclient");
  // Started through the link, yet listed under C:\Real Krt.
  const DWORD kelcom = Start("C:\\KrtLink\\Kelcom.exe");
  Dummy(C() / "Elsewhere" / "qmtclient");
  const DWORD other = Start("C:\\Elsewhere\\qmtclient");
  RecordingTarget target;
  ScanNT(state_, target, false);
  auto paths = target.ListedPaths();
  // Sorted so the check does not depend on the order in which the scan meets the processes.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Qmt Tools\\qmtclient.exe", "C:\\Real Krt\\Kelcom.exe"}));
  // Each PID text is padded to pidWidth, here 5 characters.
  for (const auto& [pid, path] : target.listed) EXPECT_EQ(pid.size(), 5u) << pid;
  EXPECT_TRUE(target.examined.empty());  // not in debug mode

  // Debug mode: every process examined is shown, the matching ones too.
  state_.debugMode = true;
  ScanNT(state_, target, false);
  // Examined rows carry padded PIDs, so the lookup compares against PadNumber of the id.
  const auto examined = [&](DWORD pid) {
    return std::any_of(target.examined.begin(), target.examined.end(),
                       [&](const auto& e) { return e.first == PadNumber(pid, 5); });
  };
  EXPECT_TRUE(examined(client));
  EXPECT_TRUE(examined(other));
  EXPECT_TRUE(examined(GetCurrentProcessId()));
  state_.debugMode = false;

  ScanNT(state_, target, true);
  EXPECT_TRUE(target.listed.empty());
  EXPECT_TRUE(Ended(client));
  EXPECT_TRUE(Ended(kelcom));
  EXPECT_TRUE(Running(other));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// Slot 41 lists NTVDM. In an interactive terminating scan the target is asked once and answers No,
// so NTVDM keeps running while the client ends. In delay mode it is ended without a question, so
// questions stays at 1.
TEST_F(ScanTest, NtvdmIsEndedOnlyAfterYesInTheWindowAndWithoutAskingInADelayRun) {
  const DWORD first = Start("C:\\WINDOWS\\system32\\NTVDM");
  const DWORD client = Start("C:\\Qmt Tools\\qmtclient");
  RecordingTarget target;
  ScanNT(state_, target, true);  // the window: the user says No
  EXPECT_EQ(target.questions, 1);
  EXPECT_TRUE(Running(first));
  EXPECT_TRUE(Ended(client));
  state_.delayMode = true;
  ScanNT(state_, target, true);
  EXPECT_EQ(target.questions, 1);
  EXPECT_TRUE(Ended(first));
}

// With the 9x settings, Scan9x lists only the client, its PID padded to 9, and ends it without a
// question; NTVDM keeps running.
TEST_F(ScanTest, The9xFamilyScansASnapshot) {
  SetPlatformIdForTesting(1);
  state_.osKind = kWin9x;
  state_.pidWidth = 9;
  const DWORD client = Start("C:\\Qmt Tools\\qmtclient");
  const DWORD ntvdm = Start("C:\\WINDOWS\\system32\\NTVDM");
  RecordingTarget target;
  Scan9x(state_, target, false);
  ASSERT_EQ(target.listed.size(), 1u);
  EXPECT_EQ(target.listed[0], (std::pair<std::string, std::string>{PadNumber(client, 9), "C:\\Qmt Tools\\qmtclient.exe"}));
  Scan9x(state_, target, true);
  EXPECT_EQ(target.questions, 0);
  EXPECT_TRUE(Ended(client));
  EXPECT_TRUE(Running(ntvdm));  // system files are not compared on the 9x family
}

}  // namespace
}  // namespace reaper::testing
