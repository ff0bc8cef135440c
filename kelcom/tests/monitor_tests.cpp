// MONITOR in-process: the value list and its records, monitor.txt, the
// codes of monitor2.txt, one cycle against the Linkhub stand-in, the cycle
// plan and the failures that fail a cycle.
#include <cstring>

#include "kelcom/DownloadCommand.h"
#include "kelcom/MonitorCommand.h"
#include "kelcom/MonitorValues.h"
#include "kelcom/tests/command_fixture.h"

namespace kelcom::testing {
namespace {

using BoxList = std::vector<std::pair<std::string, std::string>>;

// A record of monitor2.txt as the caller writes it (seven lines, the code in the fourth).
std::string CallerRecord(const std::string& fourthLine) { return "a\nb\nc\n" + fourthLine + "\ne\nf\ng\n"; }

class MonitorTest : public KelcomCommandTest {
 protected:
  // Per the usage line, "7" is the monitor number and "0" the caller window.
  static Arguments MonitorArgs() { return {"Kelcom", kUnit1, "MONITOR", "7", "0"}; }
  MonitorList List(LPARAM callerLink = 0) {
    // Built with both flags false, where Cycle passes true and its full flag; only
    // ReadMonitorValues is used on it.
    CMonitorCommand command(MonitorArgs(), false, false);
    MonitorList list;
    // callerLink ends the chain: the last record's next holds it, and an empty list leaves first
    // equal to it.
    ReadMonitorValues(command, callerLink, &list);
    return list;
  }
  static MonitorRecord Rec(HGLOBAL h) {
    MonitorRecord r;
    // Copies the record's bytes out and unlocks again, so the copy stays valid however the block
    // is handled later.
    std::memcpy(&r, GlobalLock(h), sizeof r);
    GlobalUnlock(h);
    return r;
  }
  // One cycle as the frame runs cycle 1 (or a lighter one with prepared).
  bool Cycle(bool full = true, const PreparedUnit* prepared = nullptr, const std::string& control = "") {
    // The control file is written after construction, so the preparation never meets the
    // terminal's faults.
    CMonitorCommand command(MonitorArgs(), true, full, prepared);
    if (!control.empty()) SetControl(control);
    if (command.HasError()) return false;
    command.Run(frame_);
    return !command.HasError();
  }
  void WriteCodes(const std::string& text) { tqv::testing::WriteFile(Unit() / "monitor2.txt", text); }
};

// Worked order: M01 gives 57 S2, then 21 S1 (its V1 line is skipped), and M02 gives 51 S1 last;
// the list is the reverse, 51 S1, 21 S1, 57 S2.
TEST_F(MonitorTest, TheValueListHoldsTheSwitchValuesTheLastReadFirst) {
  // DIST (M01) and OVCU (M02) have S lines; MEAS (M03) has none.
  tqv::testing::WriteFile(Unit() / "M01" / "values.val", "21\tV1\t2.50\n57\tS2\t1\n21\tS1\tON\n");
  // A recognisable caller link, so the test can find it at the end of the chain.
  MonitorList list = List(0x12345678);
  ASSERT_EQ(list.records.size(), 3u);
  const MonitorRecord first = Rec(list.records[0]);
  EXPECT_EQ(RecordName(first), "51\tS1");
  EXPECT_EQ(RecordValue(first), "1");
  EXPECT_EQ(RecordName(Rec(list.records[1])), "21\tS1");
  EXPECT_EQ(RecordValue(Rec(list.records[1])), "ON");
  EXPECT_EQ(RecordName(Rec(list.records[2])), "57\tS2");
  // The layout the caller reads, and the links.
  EXPECT_EQ(list.first, reinterpret_cast<LPARAM>(GlobalLock(list.records[0])));
  GlobalUnlock(list.records[0]);
  EXPECT_EQ(first.zero, 0u);
  EXPECT_EQ(first.star[0], '*');
  EXPECT_EQ(first.star[1], 0);
  EXPECT_EQ(first.x, 'x');
  EXPECT_EQ(first.empty[0], 0);
  // next stores the following record's handle cut to 32 bits.
  EXPECT_EQ(first.next, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list.records[1])));
  EXPECT_EQ(Rec(list.records[2]).next, 0x12345678u);
  // Every record block is 92 bytes.
  EXPECT_EQ(GlobalSize(list.records[0]), 92u);

  // monitor.txt holds every record of the new list, down to the caller's link.
  ASSERT_TRUE(WriteMonitorList(kUnit1, list));
  // Two lines per record, name then value, in list order; the caller's link adds nothing.
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor.txt"), "51\tS1\n1\n21\tS1\nON\n57\tS2\n1\n");
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// M06 names its type "dist" in lower case and still counts as the last DIST record here, unlike
// the function types of OPTIONS.
TEST_F(MonitorTest, LongTextsAreCutToTheirFieldsAndFunctionsComeFromTheLastRecordOfTheirType) {
  // Two records of type DIST: the last one (M06) counts; OVCU is unknown and keeps DIST's function.
  tqv::testing::WriteFile(Unit() / "choices.dsc",
                          "3 u001\nM01,KRT670 DIST a\nM02,KRT670 MEAS b\nM06,KRT670 dist c\n");
  WriteModuleFile("ldtrm2.lst", "KRT-SAVE\nDIST\nOVCU\n");
  const std::string value(30, 'v');
  tqv::testing::WriteFile(Unit() / "M06" / "values.val", "1234567890123\tS12345678901234\t" + value + "\n9\tV1\t1\n");
  MonitorList list = List();
  // One S line of M06, taken once for DIST and once for OVCU, gives both records; the V1 line
  // gives none.
  ASSERT_EQ(list.records.size(), 2u);  // the same line, read for DIST and again for OVCU
  const MonitorRecord r = Rec(list.records[0]);
  // The name keeps its first 24 characters, TAB included, and name[24] is the terminating zero;
  // the value keeps 25.
  EXPECT_EQ(RecordName(r), std::string("1234567890123\tS12345678901234").substr(0, 24));
  EXPECT_EQ(RecordValue(r), value.substr(0, 25));
  EXPECT_EQ(r.name[24], 0);
  EXPECT_EQ(r.empty[0], 0);  // ends the full value field
}

// A missing value file costs only that function's records: M02's single record is still read.
TEST_F(MonitorTest, MissingFilesAreReportedAndTheRestIsRead) {
  std::filesystem::remove(Unit() / "M01" / "values.val");
  MonitorList list = List();
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (monitor)", "Unable to open \npath = C:\\KRT731\\Projects\\Demo\\u001\\M01\\values.val"}}));

  std::filesystem::remove(Module() / "ldtrm2.lst");
  // Begun again so the boxes compared below are only those of the next read.
  tqv::ui::automation::Begin();
  list = List(42);
  // Without ldtrm2.lst nothing is read, first stays the caller's 42, and monitor.txt is still
  // written, empty.
  EXPECT_TRUE(list.records.empty());
  EXPECT_EQ(list.first, 42);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to open file ldtrm2.lst"});
  ASSERT_TRUE(WriteMonitorList(kUnit1, list));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor.txt"), "");
}

// The code joins fields two and three of the fourth line; anything after the third field stays,
// TAB included.
TEST(MonitorFiles, TheCodeOfACallerRecordIsFieldTwoAndThreeOfItsFourthLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"two records", CallerRecord("x\t21\tS1") + CallerRecord("y\t51\tS1\tmore"), {"21S1", "51S1\tmore"}},
      {"an empty first line ends the list", CallerRecord("x\t21\tS1") + "\n" + CallerRecord("x\t51\tS1"), {"21S1"}},
      {"an empty file", "", {}},
      {"CR LF lines", "a\r\nb\r\nc\r\nx\t10\tV1\r\ne\r\nf\r\ng\r\n", {"10V1"}},
      {"a record cut short", CallerRecord("x\t21\tS1") + "a\nb\n", {"21S1"}},
      {"a fourth line without a TAB gives no code", CallerRecord("21S1") + CallerRecord("x\t51\tS1"), {"51S1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMonitorCodes(c.text), c.codes) << c.what;
}

TEST(MonitorCycles, CycleOneIsPreparedInFullAndCycle19EndsTheApartment) {
  std::vector<int> cycles;
  // From 0 the cycles run 1 to 19, then wrap to 1.
  for (int c = 0, i = 0; i < 21; ++i) cycles.push_back(c = NextMonitorCycle(c));
  EXPECT_EQ(cycles, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2}));
  for (int c = 1; c <= 19; ++c) {
    EXPECT_EQ(FullPreparationInCycle(c), c == 1) << c;
    EXPECT_EQ(UninitializeComAfterCycle(c), c == 19) << c;
  }
  // The pause doubles from 1000 ms with each repeat and is capped at 30000 ms: repeat 5 would give
  // 32000.
  const std::pair<int, DWORD> pauses[] = {{0, 1000}, {1, 2000}, {2, 4000}, {3, 8000}, {4, 16000}, {5, 30000}, {40, 30000}};
  for (auto [repeat, ms] : pauses) EXPECT_EQ(MonitorRepeatPauseMs(repeat), ms) << repeat;
}

TEST_F(MonitorTest, ACycleReadsTheCallersCodesIntoMonitor3) {
  // DOWNLOAD runs first; the record is reset afterwards so the packet count below belongs to the
  // cycle alone.
  ASSERT_TRUE(RunVerb<CDownloadCommand>("DOWNLOAD"));
  WriteCodes(CallerRecord("x\t21\tS1") + CallerRecord("x\t51\tV2"));
  tqv::testing::WriteFile(Unit() / "monitor.txt", "old list");
  Record() = LinkhubRecord();
  ASSERT_TRUE(Cycle()) << ::testing::PrintToString(BoxTexts());
  // One line per caller code, code then TAB and the answered value; the old monitor.txt is
  // removed.
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor3.txt"), "21\tS1\t1\n51\tV2\t0.30\n");
  EXPECT_FALSE(std::filesystem::exists(Unit() / "monitor.txt"));
  EXPECT_EQ(Record().packets, std::vector<long>{2});

  // A lighter cycle takes the instance over and needs no project lookup.
  PreparedUnit prepared;
  {
    // The prepared unit outlives the full command that made it.
    CMonitorCommand full(MonitorArgs(), true, true);
    prepared = full.Prepared();
  }
  // Without project.tre a full preparation fails, so the lighter cycle below can succeed only by
  // using the prepared unit.
  std::filesystem::rename(machine_.driveC() / "KRT731" / "Projects" / "Demo" / "project.tre",
                          machine_.driveC() / "KRT731" / "Projects" / "Demo" / "project.old");
  EXPECT_TRUE(Cycle(false, &prepared)) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(Cycle(true));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to open project.tre file"});

  // An empty list asks for nothing and answers nothing.
  WriteCodes("\n");
  tqv::ui::automation::Begin();
  Record() = LinkhubRecord();
  EXPECT_TRUE(Cycle(false, &prepared));
  EXPECT_EQ(Record().packets, std::vector<long>{0});
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor3.txt"), "");
}

// Each case starts from the answer of this first good cycle and must leave monitor3.txt exactly as
// it was.
TEST_F(MonitorTest, EveryFailureFailsTheCycleAndLeavesTheLastAnswer) {
  WriteCodes(CallerRecord("x\t21\tS1"));
  ASSERT_TRUE(Cycle());
  const std::string last = tqv::testing::ReadFile(Unit() / "monitor3.txt");
  struct Case {
    const char* what;
    const char* control;
    bool debug;
    BoxList boxes;
  };
  const Case cases[] = {
      {"a refused connection", "Refuse=1\n", false, {{"ERROR in Kelcom", "Communication error"}}},
      {"a refused connection, debugging", "Refuse=1\n", true,
       {{"ERROR in Kelcom", "Communication error"},
        {"ERROR in Kelcom (monitor)", "The terminal refused the connection."},
        {"-2147024891", "ERROR in Wait from Linkhub place7 (Kelcom monitor)"}}},
      {"a silent terminal: the timeout is not shown", "Silent=1\nTimeoutMs=100\n", true,
       {{"ERROR in Kelcom", "Communication error"}, {"-2147023436", "ERROR in Wait from Linkhub place7 (Kelcom monitor)"}}},
      {"a read that fails", "FailAfter=0\n", false, {}},
      {"a read that fails, debugging", "FailAfter=0\n", true,
       {{"-2147023660", "ERROR in Wait from Linkhub place11 (Kelcom monitor)"}}},
  };
  for (const Case& c : cases) {
    // "YES2" turns on the debug boxes, which carry a result number as caption and the failing
    // place as text.
    SetKrt("Debug", c.debug ? "YES2" : "");
    tqv::ui::automation::Begin();
    EXPECT_FALSE(Cycle(true, nullptr, c.control)) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor3.txt"), last) << c.what;
    // Removes the faults so the next case starts with a terminal that answers.
    std::filesystem::remove(TerminalOf() / "control.txt");
  }
  SetKrt("Debug", "");
  // An answer that cannot be fetched: nothing to store, the cycle fails.
  Record().refuseAnswer = true;
  tqv::ui::automation::Begin();
  EXPECT_FALSE(Cycle());
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (monitor)", "The answer was lost."},
                              {"ERROR in Kelcom (monitor)", "Error retrieve answer (Kelcom monitor)"}}));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor3.txt"), last);
  Record().refuseAnswer = false;
  // Without the caller's code file the cycle fails before anything is asked.
  std::filesystem::remove(Unit() / "monitor2.txt");
  tqv::ui::automation::Begin();
  EXPECT_FALSE(Cycle());
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (monitor)", "Unable to open monitor2.txt file"}}));
}

}  // namespace
}  // namespace kelcom::testing
