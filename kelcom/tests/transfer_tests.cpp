// DOWNLOAD and UPLOAD in-process against the Linkhub stand-in: the request
// storages, the terminal's values, Values.ins, and the failures at each place.
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>

#include "kelcom/DownloadCommand.h"
#include "kelcom/FunctionLists.h"
#include "kelcom/KelcomSink.h"
#include "kelcom/UploadCommand.h"
#include "kelcom/tests/command_fixture.h"
#include "platform/session/queue.h"
#include "platform/text/codepage.h"

namespace kelcom::testing {
namespace {

// Download and Upload run the verb on a unit, with an optional control text for the terminal.
// TerminalCode reports what the terminal stores for a code, or "<never written>" if it holds
// nothing.
class TransferTest : public KelcomCommandTest {
 protected:
  bool Download(const char* unit = kUnit1, const std::string& control = "") {
    return RunVerb<CDownloadCommand>("DOWNLOAD", unit, control);
  }
  bool Upload(const char* unit = kUnit1, const std::string& control = "") {
    return RunVerb<CUploadCommand>("UPLOAD", unit, control);
  }
  std::string TerminalCode(const std::string& code) {
    tqv::linkhub::CodeValues values(TerminalOf());
    std::u16string v;
    return values.Value(code, &v) ? tqv::text::WideToAnsi(v) : "<never written>";
  }
};

// Debug "YES2" makes each request storage persist as To_trN.DFL, which is what lets this test
// compare requests. The packets entry equals the streams sent over all requests of the run. In the
// first case that is 1+2 = 3. On the MORIN unit the save request lacks the 57S2 command, giving
// 1+1 = 2. A list holding only a read-only function sends one empty request and 0 packets.
TEST_F(TransferTest, DownloadRequestsFollowTheListWithSaveAndModeCommands) {
  SetKrt("Debug", "YES2");
  struct Case {
    const char* what;
    const char* unit;
    const char* lst;
    std::vector<Streams> requests;
    long packets;
  };
  const Case cases[] = {
      {"mode then save", kUnit1, "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}, {"57S2", "57S2\n45\n0"}}}, 3},
      {"mode then save on a MORIN unit", kUnit2, "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}}}, 2},
      {"a function whose codes are all read-only", kUnit1, "MEAS\n", {{}}, 0},
      {"functions in list order, filtered by their command files, written in any case", kUnit1, "\novcu\ndist\n",
       {{{"51V1", "51V1\n0\n1.20"}, {"51V2", "51V2\n0\n0.30"}, {"51S1", "51S1\n0\n1"}},
        {{"21V1", "21V1\n0\n2.50"}, {"21V2", "21V2\n0\n5.00"}, {"21V3", "21V3\n0\n7.50"}, {"21S1", "21S1\n0\n1"}}},
       7},
  };
  for (const Case& c : cases) {
    const char* module = c.unit == kUnit1 ? "KRT670" : "KRT650";
    WriteModuleFile("ldtrm2.lst", c.lst, module);
    Record() = LinkhubRecord();
    ResetStorageCounters();
    // Old request files from the previous case are removed, so a leftover file can neither pass
    // nor fail a comparison.
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(machine_.driveC() / "Temp" / ("To_tr" + std::to_string(n) + ".DFL"));
    ASSERT_TRUE(Download(c.unit)) << c.what << ::testing::PrintToString(BoxTexts());
    for (std::size_t n = 0; n < c.requests.size(); ++n)
      EXPECT_EQ(RequestFile(static_cast<int>(n) + 1), c.requests[n]) << c.what << " request " << n + 1;
    // One more request file than expected must not exist, which proves no extra request was sent.
    EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Temp" / ("To_tr" + std::to_string(c.requests.size() + 1) + ".DFL")))
        << c.what;
    EXPECT_EQ(Record().packets, std::vector<long>{c.packets}) << c.what;
  }
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// Only writable values reach the terminal. A read-only code and a command code are never stored as
// values.
TEST_F(TransferTest, DownloadWritesTheValuesIntoTheTerminal) {
  ASSERT_TRUE(Download()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(Transcript(), kSampleDownloadTranscript);
  EXPECT_EQ(TerminalCode("21V2"), "5.00");
  EXPECT_EQ(TerminalCode("51S1"), "1");
  EXPECT_EQ(TerminalCode("90M1"), "<never written>");  // read-only
  EXPECT_EQ(TerminalCode("57S2"), "<never written>");  // a command, not a value
}

// The upload reads the terminal's values back, not the tool's, so a value changed on the terminal
// shows up in Values.ins.
TEST_F(TransferTest, UploadWritesValuesInsWithTheTerminalsAnswersAndTheToolsWriteValues) {
  ASSERT_TRUE(Download());
  // The terminal was changed on site.
  std::string codes = tqv::testing::ReadFile(TerminalOf() / "codes.txt");
  ASSERT_NE(codes.find("21V1\t2.50\n"), std::string::npos) << codes;
  // The length 10 is that of "21V1\t2.50\n": 4+1+4+1.
  codes.replace(codes.find("21V1\t2.50\n"), 10, "21V1\t3.25\n");
  tqv::testing::WriteFile(TerminalOf() / "codes.txt", codes);
  ASSERT_TRUE(Upload()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(Record().packets.back(), 8);  // the read codes: 4 of DIST, 2 of OVCU, 2 of MEAS
  // This lambda checks the first line, an explanation with date and time, and returns the rest of
  // the file for comparison. Write-only codes take their value from the tool's values.val; a code
  // with no value there keeps "&", as 51S9 does.
  auto body = [&](const char* function) {
    std::string text = tqv::testing::ReadFile(Unit() / function / "Values.ins");
    std::size_t first = text.find('\n');
    EXPECT_TRUE(text.rfind("EXPLANATION: Values updated by Kelcom DATE: ", 0) == 0) << text;
    EXPECT_TRUE(std::regex_search(text.substr(0, first), std::regex("DATE: \\d{4}-\\d{1,2}-\\d{1,2} TIME: \\d{1,2}:\\d{1,2}:\\d{1,2}$")))
        << text;
    return text.substr(first + 1);
  };
  EXPECT_EQ(body("M01"),
            "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n"
            "21\tV1\t3.25\n21\tV2\t5.00\n21\tV3\t7.50\n21\tM1\t0\n"
            "21\tS1\t1\n");
  EXPECT_EQ(body("M02"),
            "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n"
            "51\tV1\t1.20\n51\tV2\t0.30\n"
            "51\tS1\t1\n51\tS9\t&\n");
  EXPECT_EQ(body("M03"), "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n90\tM1\t0\n90\tM2\t0\n");
  // All files of a run carry the same time.
  auto firstLine = [&](const char* f) {
    std::string t = tqv::testing::ReadFile(Unit() / f / "Values.ins");
    return t.substr(0, t.find('\n'));
  };
  EXPECT_EQ(firstLine("M01"), firstLine("M03"));
}

using BoxList = std::vector<std::pair<std::string, std::string>>;

// Each case reinstalls the sample, sets or clears Debug, and spoils one file where the case needs
// it. With Debug set, an extra box appears whose title is the error code in decimal and whose text
// names the failing place. When values.val is missing, the download goes on with the other
// functions: packets drop from 10 to 6, leaving out DIST's four codes. Only the end of each
// transcript is compared.
TEST_F(TransferTest, DownloadFailuresShowThePlaceAndSendWhatCouldBeBuilt) {
  struct Case {
    const char* what;
    const char* control;
    std::function<void()> spoil;
    bool debug;
    BoxList boxes;
    const char* transcriptEnd;  // the last lines of the terminal's transcript
  };
  const auto unit = Unit();
  const Case cases[] = {
      {"a refused connection", "Refuse=1\n", nullptr, false,
       {{"ERROR in Kelcom (download)", "The terminal refused the connection."}}, "Connect\nDisConnect\n"},
      {"a refused connection, debugging", "Refuse=1\n", nullptr, true,
       {{"ERROR in Kelcom (download)", "The terminal refused the connection."},
        {"-2147024891", "ERROR in Wait from Linkhub place1 (download Kelcom)"}},
       "Connect\nDisConnect\n"},
      {"a silent terminal", "Silent=1\nTimeoutMs=100\n", nullptr, false, {{"ERROR in Kelcom (download)", "Timeout."}},
       "Connect\nFailed: Timeout.\nDisConnect\n"},
      {"a line lost after the first request", "FailAfter=1\n", nullptr, true,
       {{"ERROR in Kelcom (download)", "The connection to the terminal was lost."},
        {"-2147023660", "ERROR in Wait from Linkhub place2 (download Kelcom)"}},
       "Write codes (packets 10): Command(57S2 45 1)\nWrite group 0: line lost\nDisConnect\n"},
      {"a line lost at the last request", "FailAfter=4\n", nullptr, true,
       {{"ERROR in Kelcom (download)", "The connection to the terminal was lost."},
        {"-2147023660", "ERROR in Wait from Linkhub place3 (download Kelcom)"}},
       "Write group 0: \nWrite group 0: line lost\nDisConnect\n"},
      {"a missing value file", "", [&] { std::filesystem::remove(unit / "M01" / "values.val"); }, false,
       {{"ERROR in Kelcom (download)", "Unable to open values.val file"}},
       "Write codes (packets 6): Command(57S2 45 1)\nWrite group 0: \nWrite codes (packets 6): 51V1, 51V2, 51S1\n"
       "Write group 0: \nWrite codes (packets 6): Command(10V1 190 0), Command(57S2 45 0)\nDisConnect\n"},
      {"a missing command file", "", [&] { std::filesystem::remove(Module() / "MEAS.cnf"); }, false,
       {{"Error Kelcom download", "Unable to open krt-fsel.cnf file"}},
       "Write codes (packets 12): 90M1, 90M2\nWrite codes (packets 12): Command(10V1 190 0), Command(57S2 45 0)\n"
       "DisConnect\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    SetKrt("Debug", c.debug ? "YES2" : "");
    if (c.spoil) c.spoil();
    std::filesystem::remove(TerminalOf() / "transcript.txt");
    tqv::ui::automation::Begin();
    EXPECT_FALSE(Download(kUnit1, c.control)) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    std::string transcript = Transcript();
    EXPECT_TRUE(transcript.size() >= std::strlen(c.transcriptEnd) &&
                transcript.compare(transcript.size() - std::strlen(c.transcriptEnd), std::string::npos, c.transcriptEnd) == 0)
        << c.what << "\n" << transcript;
    std::filesystem::remove(TerminalOf() / "control.txt");
  }
}

// The 60-second wait setting makes any wait for a completion event after the refused write exceed
// the 30-second bound checked below. The transcript shows nothing was written between Connect and
// DisConnect.
TEST_F(TransferTest, ARefusedRequestFailsAtItsPlaceWithoutWaiting) {
  SetKrtDword("CommReadyTimeout", 60000);  // a wait for an event that never comes would take this long
  SetKrt("Debug", "YES2");
  Record().refuseWrite = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (download)", "The write was refused."},
                              {"-2147467259", "Error in write to Linkhub"},
                              {"-2147467259", "ERROR in Wait from Linkhub place2 (download Kelcom)"}}));
  EXPECT_EQ(Transcript(), "Connect\nDisConnect\n");
}

// The 300 ms setting must end the wait long before the terminal's own 60-second timeout would.
TEST_F(TransferTest, AWaitForLinkhubIsBoundedByTheKrtSetting) {
  SetKrtDword("CommReadyTimeout", 300);
  // The terminal keeps quiet and Linkhub would give up only after a minute.
  EXPECT_FALSE(Upload(kUnit1, "Silent=1\nTimeoutMs=60000\n"));
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (upload)", "Linkhub did not signal the end of the request in time."}}));
}

// A sink that is not busy returns at once. A busy one returns kWaitExpired when the time runs out.
// A WM_QUIT in the queue ends the wait with kWaitQuit and is posted again, so it can still be
// peeked afterwards with its exit code 7. CommReady clears the busy state.
TEST(KelcomSinkWait, AQuitMessageEndsTheWaitAndIsPostedAgain) {
  tqv::testing::FreshMachine machine;
  tqv::session::UseInProcessBroker(true);
  {
    tqv::com::ComPtr<CKelcomSink> sink(new CKelcomSink);
    EXPECT_EQ(sink->WaitForCommReady(10), S_OK);  // not busy: at once
    sink->SetBusy();
    EXPECT_EQ(sink->WaitForCommReady(50), CKelcomSink::kWaitExpired);
    PostQuitMessage(7);
    EXPECT_EQ(sink->WaitForCommReady(60000), CKelcomSink::kWaitQuit);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    sink->CommReady();
    EXPECT_FALSE(sink->Busy());
    EXPECT_EQ(sink->WaitForCommReady(60000), S_OK);
  }
  // The in-process broker is reset so later tests start without this test's session state.
  tqv::session::ResetForTests();
}

// All three DIST codes are write-only, so nothing is read: the run sends 0 packets and an empty
// read group. Each 21S1 takes the first unused matching line of values.val, giving "first" and
// "second" while "third" goes unused. 21X9 has no line at all and keeps "&".
TEST_F(TransferTest, UploadOfOneFunctionAndOfWriteCodesOnly) {
  WriteModuleFile("ldtrm2.lst", "KRT-SAVE\nDIST\n");
  WriteModuleFile("DIST.cnf", "COMMAND\n \"21S1\"\n \"W\"\nCOMMAND\n \"21S1\"\n \"W\"\nCOMMAND\n \"21X9\"\n \"W\"\n");
  tqv::testing::WriteFile(Unit() / "M01" / "values.val", "21\tS1\tfirst\n21\tS1\tsecond\n21\tS1\tthird\n");
  ASSERT_TRUE(Upload()) << ::testing::PrintToString(BoxTexts());
  std::string text = tqv::testing::ReadFile(Unit() / "M01" / "Values.ins");
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n21\tS1\tfirst\n21\tS1\tsecond\n21\tX9\t&\n");
  EXPECT_EQ(Record().packets, std::vector<long>{0});
  EXPECT_EQ(Transcript(), "Connect\nRead group 0: \nDisConnect\n");
}

// The upload stops at M02. The Values.ins file already written for M01 stays in place, and M03's
// file is never written.
TEST_F(TransferTest, UploadFailuresKeepTheFilesWrittenBefore) {
  // The folder of the second function is missing: its Values.ins cannot be written.
  std::filesystem::remove_all(Unit() / "M02");
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (upload)", "Unable to open values.val file\nMnumber = M02"},
                              {"ERROR in Kelcom (upload)", "Unable to create storagefile in store command"},
                              {"ERROR in Kelcom (upload)", "ERROR store answ place1"}}));
  EXPECT_TRUE(std::filesystem::exists(Unit() / "M01" / "Values.ins"));
  EXPECT_FALSE(std::filesystem::exists(Unit() / "M03" / "Values.ins"));

  // Without the LST file nothing is read.
  std::filesystem::remove(Module() / "ldtrm2.lst");
  tqv::ui::automation::Begin();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Boxes(), (BoxList{{"ERROR in Kelcom (upload)", "Unable to open ldtrm2.lst file"},
                              {"ERROR in Kelcom (upload)", "Unable to execute connect to Linkhub"}}));
}

// Values are sent through download and then upload in groups of three. Each must arrive in the
// terminal unchanged and come back into Values.ins exactly as values.val held it. The mix includes
// empty text, TABs, quotes, backslashes, bytes above 0x7F, control bytes and a 200-character
// value.
TEST_F(TransferTest, ValuesComeBackFromTheTerminalAsTheyWereWritten) {
  WriteModuleFile("ldtrm2.lst", "DIST\n");
  WriteModuleFile("DIST.cnf", "COMMAND\n \"21V1\"\n \"RW\"\nCOMMAND\n \"21V2\"\n \"RW\"\nCOMMAND\n \"21V3\"\n \"RW\"\n");
  const std::string longValue(200, '7');
  const std::vector<std::string> values = {
      "-0.001", "1.7976931348623157e308", "-2147483648", "a=b;c \"q\" 'r'", "x\ty\t", "\xE9t\xE9 \xFC\xDF",
      "", " lead", "trail ", "C:\\dir\\n", "\x81\x8D\x8F\x90\x9D", longValue, "&", "#;comment", "\x7F\x01"};
  for (std::size_t at = 0; at < values.size(); at += 3) {
    std::string file;
    std::vector<std::string> three;
    for (std::size_t k = 0; k < 3; ++k) three.push_back(values[(at + k) % values.size()]);
    for (std::size_t k = 0; k < 3; ++k) file += "21\tV" + std::to_string(k + 1) + "\t" + three[k] + "\n";
    tqv::testing::WriteFile(Unit() / "M01" / "values.val", file);
    ASSERT_TRUE(Download()) << ::testing::PrintToString(BoxTexts());
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(TerminalCode("21V" + std::to_string(k + 1)), three[k]) << "round " << at / 3 << " code " << k + 1;
    ASSERT_TRUE(Upload()) << ::testing::PrintToString(BoxTexts());
    std::string text = tqv::testing::ReadFile(Unit() / "M01" / "Values.ins");
    EXPECT_EQ(text.substr(text.find('\n') + 1), "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n" + file)
        << "round " << at / 3;
  }
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// Each values line fills the first code that still holds "&" and matches the line's joined fields.
// The fourth 21S1 line, "d", finds no open code and is dropped, while 9X has no line and keeps
// "&".
TEST(UploadValues, TheFirstMatchingLineFillsTheFirstOpenCode) {
  std::vector<std::pair<std::string, std::string>> codes = {{"21S1", "&"}, {"21s1", "&"}, {"21S1", "&"}, {"9X", "&"}};
  FillWriteValues("21\tS1\ta\n21\ts1\tb\n21\tS1\tc\n21\tS1\td\n", &codes);
  EXPECT_EQ(codes, (std::vector<std::pair<std::string, std::string>>{{"21S1", "a"}, {"21s1", "b"}, {"21S1", "c"}, {"9X", "&"}}));
}

}  // namespace
}  // namespace kelcom::testing
