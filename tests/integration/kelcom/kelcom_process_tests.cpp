// Kelcom run by the (fake) configuration tool against the Linkhub program.
#include "tests/integration/kelcom/kelcom_fixture.h"

namespace kelcom::testing {
namespace {

using Lines = std::vector<std::string>;

std::string Done(int result) { return "KM_DONE " + std::to_string(result) + " 0"; }

TEST_F(KelcomProcessTest, FirstDownloadRegistersTheUnitThenUploadReadsItBack) {
  // The verb in lower case is accepted.
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "download", "{hwnd}"});
  ASSERT_FALSE(run.Frame().empty());
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(1)})) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_EQ(run.Exit(), "exit 0");
  EXPECT_TRUE(ErrorBoxes().empty()) << ::testing::PrintToString(ErrorBoxes());
  // The end hands the activation back to the tool's window with an empty box.
  EXPECT_EQ(Boxes().back(), (Box{"Kelcom", "", "OK"}));

  const std::string id = Instance();
  EXPECT_TRUE(std::regex_match(id, std::regex("KELCOM_[0-9A-F-]{36}"))) << id;
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectName"), "nn");
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectType"), "KRT670");
  EXPECT_EQ(RegValue(kUnit1Key, "Download"), "SUCCESS");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDownload status=SUCCESS\r\n");
  auto instances = tqv::linkhub::LoadInstances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].id, id);
  EXPECT_EQ(instances[0].terminalType, "KRT670");
  EXPECT_EQ(tqv::testing::ReadFile(Terminal() / "codes.txt"),
            "21S1\t1\n21V1\t2.50\n21V2\t5.00\n21V3\t7.50\n51S1\t1\n51V1\t1.20\n51V2\t0.30\n");
  EXPECT_EQ(TerminalTranscript(),
            "Connect\n"
            "Write codes (packets 10): Command(57S2 45 1)\n"
            "Write codes (packets 10): 21V1, 21V2, 21V3, 21S1\n"
            "Write codes (packets 10): 51V1, 51V2, 51S1\n"
            "Write group 0: \n"
            "Write codes (packets 10): Command(10V1 190 0), Command(57S2 45 0)\n"
            "DisConnect\n");

  run = RunTool("KM_HELLO=start", {kUnit1, "UPLOAD", "{hwnd}"});
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(1)})) << ::testing::PrintToString(ErrorBoxes());
  std::string values = tqv::testing::ReadFile(Unit() / "M02" / "Values.ins");
  EXPECT_TRUE(std::regex_match(values, std::regex("EXPLANATION: Values updated by Kelcom DATE: \\d+-\\d+-\\d+ TIME: \\d+:\\d+:\\d+\n"
                                                  "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n"
                                                  "51\tV1\t1.20\n51\tV2\t0.30\n51\tS1\t1\n51\tS9\t&\n")))
      << values;
  // The second run reuses the instance.
  EXPECT_EQ(Instance(), id);
  EXPECT_EQ(tqv::linkhub::LoadInstances().size(), 1u);

  // A developer's download is marked in kelcom2.ini.
  SetKrt("Debug", "yes");
  run = RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(1));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDeveloper=Yes\r\nDownload status=SUCCESS\r\n");
}

// The request storages of a debugging run are kept as compound files; an
// independent reader (libgsf's gsf) opens them.
TEST_F(KelcomProcessTest, DebugRequestFilesEqualTheGoldens) {
  if (!HaveGsf()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  SetKrt("Debug", "YES2");
  struct Case {
    const char* what;
    const char* unit;
    const char* module;
    const char* lst;
    std::vector<std::vector<std::pair<std::string, std::string>>> requests;
    const char* packets;
  };
  const Case cases[] = {
      {"mode then save", kUnit1, "KRT670", "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}, {"57S2", "57S2\n45\n0"}}}, "(packets 3)"},
      {"mode then save on a MORIN unit", kUnit2, "KRT650", "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}}}, "(packets 2)"},
      {"read-only codes only", kUnit1, "KRT670", "MEAS\n", {{}}, nullptr},
  };
  const auto temp = machine_.driveC() / "Temp";
  for (const Case& c : cases) {
    tqv::testing::WriteFile(Module(c.module) / "ldtrm2.lst", c.lst);
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(temp / ("To_tr" + std::to_string(n) + ".DFL"));
    ToolRun run = RunTool("KM_HELLO=start", {c.unit, "DOWNLOAD", "{hwnd}"});
    EXPECT_EQ(run.Messages().back(), Done(1)) << c.what << ::testing::PrintToString(ErrorBoxes());
    for (std::size_t n = 0; n < c.requests.size(); ++n) {
      const auto file = temp / ("To_tr" + std::to_string(n + 1) + ".DFL");
      std::string contains;
      for (const auto& [name, text] : c.requests[n]) {
        EXPECT_EQ(GsfStreamText(file, name), text) << c.what << " request " << n + 1 << " " << name;
        contains += name + "\n";
      }
      EXPECT_EQ(GsfStreamText(file, "Contains"), contains) << c.what << " request " << n + 1;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / ("To_tr" + std::to_string(c.requests.size() + 1) + ".DFL")));
    const char* key = c.unit == kUnit1 ? kUnit1Key : kUnit2Key;
    const char* id = c.unit == kUnit1 ? "U0001" : "U0002";
    std::string transcript = tqv::testing::ReadFile(Terminal(key, id) / "transcript.txt");
    if (c.packets) EXPECT_NE(transcript.find(c.packets), std::string::npos) << c.what << "\n" << transcript;
  }
}

}  // namespace
}  // namespace kelcom::testing
