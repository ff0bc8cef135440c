// DOWNLOAD and UPLOAD in-process against the Linkhub stand-in: the request
// storages, the terminal's values, Values.ins, and the failures at each place.
#include <regex>

#include "kelcom/DownloadCommand.h"
#include "kelcom/KelcomSink.h"
#include "kelcom/UploadCommand.h"
#include "kelcom/tests/command_fixture.h"
#include "platform/session/queue.h"
#include "platform/text/codepage.h"

namespace kelcom::testing {
namespace {

using Streams = std::vector<std::pair<std::string, std::string>>;

// The streams of a kept request file To_tr<n>.DFL, in "Contains" order.
Streams RequestFile(int n) {
  tqv::com::ComPtr<IStorage> file;
  HRESULT hr = StgOpenStorage(tqv::text::AnsiToWide(RequestFilePath(n)).c_str(), nullptr,
                              STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, file.Put());
  if (FAILED(hr)) return {{"<missing>", RequestFilePath(n)}};
  Streams out;
  for (const auto& name : ContainedNames(file.Get())) out.emplace_back(name, StreamText(file.Get(), name));
  return out;
}

class TransferTest : public KelcomCommandTest {
 protected:
  // Runs a verb's command (constructed and run as the dispatcher does); false when its error flag is set.
  template <class Command>
  bool RunVerb(const char* verb, const char* unit = kUnit1, const std::string& control = "") {
    Command command(Args(verb, unit));
    if (command.HasError()) return false;
    if (!control.empty()) SetControl(control, unit == kUnit1 ? kUnit1Key : kUnit2Key, unit == kUnit1 ? "U0001" : "U0002");
    command.Run(frame_);
    return !command.HasError();
  }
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
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(machine_.driveC() / "Temp" / ("To_tr" + std::to_string(n) + ".DFL"));
    ASSERT_TRUE(Download(c.unit)) << c.what << ::testing::PrintToString(BoxTexts());
    for (std::size_t n = 0; n < c.requests.size(); ++n)
      EXPECT_EQ(RequestFile(static_cast<int>(n) + 1), c.requests[n]) << c.what << " request " << n + 1;
    EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Temp" / ("To_tr" + std::to_string(c.requests.size() + 1) + ".DFL")))
        << c.what;
    EXPECT_EQ(Record().packets, std::vector<long>{c.packets}) << c.what;
  }
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

TEST_F(TransferTest, DownloadWritesTheValuesIntoTheTerminal) {
  ASSERT_TRUE(Download()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(Transcript(),
            "Connect\n"
            "Write codes (packets 10): Command(57S2 45 1)\n"
            "Write codes (packets 10): 21V1, 21V2, 21V3, 21S1\n"
            "Write codes (packets 10): 51V1, 51V2, 51S1\n"
            "Write group 0: \n"
            "Write codes (packets 10): Command(10V1 190 0), Command(57S2 45 0)\n"
            "DisConnect\n");
  EXPECT_EQ(TerminalCode("21V2"), "5.00");
  EXPECT_EQ(TerminalCode("51S1"), "1");
  EXPECT_EQ(TerminalCode("90M1"), "<never written>");  // read-only
  EXPECT_EQ(TerminalCode("57S2"), "<never written>");  // a command, not a value
}

TEST_F(TransferTest, UploadWritesValuesInsWithTheTerminalsAnswersAndTheToolsWriteValues) {
  ASSERT_TRUE(Download());
  // The terminal was changed on site.
  std::string codes = tqv::testing::ReadFile(TerminalOf() / "codes.txt");
  ASSERT_NE(codes.find("21V1\t2.50\n"), std::string::npos) << codes;
  codes.replace(codes.find("21V1\t2.50\n"), 10, "21V1\t3.25\n");
  tqv::testing::WriteFile(TerminalOf() / "codes.txt", codes);
  ASSERT_TRUE(Upload()) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(Record().packets.back(), 8);  // the read codes: 4 of DIST, 2 of OVCU, 2 of MEAS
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

}  // namespace
}  // namespace kelcom::testing
