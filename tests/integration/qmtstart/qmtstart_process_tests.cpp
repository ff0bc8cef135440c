// QmtStart against the recording fake of the parameter tool client
// (qmtclient-fake, registered under the client's class id): real processes
// on a fresh machine.
#include "tests/integration/qmtstart/qmtstart_fixture.h"

#include <functional>

#include "QmtStart/starterlib/StarterMessages.h"
#include "Qmtclient/ClientRegistration.h"
#include "platform/com/registration.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"

namespace qmtstart_process {
namespace {

class QmtStartProcessTest : public QmtStartTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  qmt::ClientClassRegistration((tqv::testing::TestProgramsDir() / "qmtclient-fake").string())),
              S_OK);
    SetValues("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", {{"InstanceDir", "C:\\Qmt\\"}});
    tqv::testing::WriteFile(machine_.driveC() / "Qmt" / "QmtClient", "client");
    std::filesystem::create_directories(machine_.driveC() / "Projects" / "Demo");
    Control("[Modules]\nList=QMDVKX700;QMDVKX800;QMDVKX900\n[FBs]\nList=FB1;FB2\n");
  }
};

TEST_F(QmtStartProcessTest, StartsAcknowledgesOnlyItsNamesAndTerminates) {
  Lines lines = Run({"wait-start", "init:WRAPPER:qmt", "init:WRAPPEr:QMT", "init:WRAPPER:QMT", "req:QMTTerminate more",
                     "end"});
  EXPECT_TRUE(Has(lines, "WM_QMT_STARTED 0 0"));
  EXPECT_EQ(Starting(lines, "ACK "), (Lines{"ACK WRAPPER QMT", "ACK 0 0"}));
  EXPECT_EQ(lines.back(), "exit 0");
  // Without "Debug" no trace files.
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Temp" / "QMTStarterFrameDebug.txt"));
}

TEST_F(QmtStartProcessTest, CommandLinesItCannotUseEndItWithABox) {
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "QmtStart").string();
  auto alone = tqv::process::Process::Start(info);
  ASSERT_TRUE(alone);
  ASSERT_TRUE(alone->Wait(30000));
  EXPECT_EQ(alone->ExitCode(), 1u);
  // A second start whose command line an atom cannot hold is refused; the
  // running QmtStart goes on.
  Lines lines = Run({"wait-start", "second:" + std::string(300, 'x'), "init", "req:QMTTerminate", "end"});
  EXPECT_TRUE(Has(lines, "second exit 1"));
  EXPECT_TRUE(Has(lines, "ACK WRAPPER QMT"));
  EXPECT_EQ(lines.back(), "exit 0");
  std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (Box{"ERROR", "To few arguments"}));
  EXPECT_EQ(boxes[1], (Box{"ERROR", "The command line is too long to hand over to the running program."}));
}

TEST_F(QmtStartProcessTest, MissingClientProgramIsReportedAndEndsNonZero) {
  std::filesystem::remove(machine_.driveC() / "Qmt" / "QmtClient");
  Lines lines = Run({"wait-start", "end"});
  EXPECT_TRUE(Has(lines, "WM_QMT_START_FAILED 2 0"));
  EXPECT_FALSE(Has(lines, "WM_QMT_STARTED 0 0"));
  EXPECT_EQ(lines.back(), "exit 1");
}

TEST_F(QmtStartProcessTest, InstalledModulesAnswerAListOrAnEmptyList) {
  Lines lines = Run(Steps({kStartAndInit, {"req:QMTInstalledModules"}, kTerminate}));
  ASSERT_EQ(Starting(lines, "DATA ").size(), 1u);
  EXPECT_EQ(Answer(Starting(lines, "DATA ")[0]), "DATA QMTInstalledModules B 3 QMDVKX700|QMDVKX800|QMDVKX900");
  EXPECT_EQ(Calls("GetListOfModules"), (std::vector<Lines>{{"GetListOfModules", ""}}));

  Control("[Modules]\nList=\n");
  lines = Run(Steps({kStartAndInit, {"req:QMTInstalledModules"}, kTerminate}));
  EXPECT_EQ(Answer(Starting(lines, "DATA ")[0]), "DATA QMTInstalledModules C");
  // A failed list is answered as an empty one.
  Control("[Modules]\nList=A\n[Results]\nGetListOfModules=-2147467259\n");
  lines = Run(Steps({kStartAndInit, {"req:QMTInstalledModules"}, kTerminate}));
  EXPECT_EQ(Answer(Starting(lines, "DATA ")[0]), "DATA QMTInstalledModules C");
}

TEST_F(QmtStartProcessTest, CreateActsOnListedModulesWithoutRegardToCase) {
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTInstalledModules", "req:QMTCreateTerminal QmdVkx700 C:\\Projects\\Demo R1 x Relay one",
                            "req:QMTCreateTerminal OTHER C:\\Projects\\Demo R2 x Relay two"},
                           kTerminate}));
  EXPECT_EQ(Starting(lines, "DATA QMTCreateTerminal A").size(), 2u);
  const std::string id = RegValue(ObjectKey("R1"), "R1");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+"))) << id;
  EXPECT_EQ(RegValue(ObjectKey("R1"), "ObjectType"), "QmdVkx700");
  EXPECT_EQ(RegValue(ObjectKey("R1"), "ObjectName"), "Relay one");
  EXPECT_EQ(Calls("CreateInstance"), (std::vector<Lines>{{"CreateInstance", id, "Relay one", "QmdVkx700", "En"}}));
  EXPECT_NE(PrjFb().find("[R1]\r\nFBNUM=2\r\nFB=FB1;FB2\r\nObjectType=QmdVkx700\r\n"), std::string::npos) << PrjFb();
  EXPECT_FALSE(KeyExists(ObjectKey("R2")));
}

TEST_F(QmtStartProcessTest, ViewOfANewObjectAnswersFirstAndRefusesASecondView) {
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo R1 C:\\Projects\\Demo\\Relay one",
                            "wait-window:C:/Projects/Demo/Relay one - Qumetra",
                            "post:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo R2 Other", "sleep:1500",
                            "close:C:/Projects/Demo/Relay one - Qumetra"},
                           kTerminate}));
  EXPECT_EQ(Starting(lines, "DATA "), Lines{Starting(lines, "DATA QMTViewTerminal A")});
  ASSERT_EQ(Starting(lines, "DATA ").size(), 1u);
  EXPECT_EQ(lines.back(), "exit 0");
  const std::string id = RegValue(ObjectKey("R1"), "R1");
  EXPECT_EQ(RegValue(ObjectKey("R1"), "ObjectName"), "C:/Projects/Demo/Relay one");
  EXPECT_NE(PrjFb().find("[R1]\r\nFBNUM=2"), std::string::npos);
  // Key values, id and function block list come before Open; the window closes it.
  std::vector<Lines> calls = Calls();
  ASSERT_GE(calls.size(), 4u);
  Lines methods;
  for (auto& c : calls)
    if (c[0] != "ServerAddress") methods.push_back(c[0]);
  EXPECT_EQ(methods, (Lines{"CreateInstance", "GetListOfFBs", "Open", "Open-closed"}));
  EXPECT_EQ(Calls("Open")[0], (Lines{"Open", id, "<null>", "QMDVKX700", "C:/Projects/Demo/Relay one",
                                     Calls("Open")[0][5], "0"}));
  EXPECT_FALSE(KeyExists(ObjectKey("R2")));
  std::vector<Box> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), Box{"Warning", "QMT Already Open. Please close QMT and try again."}),
            boxes.end());
  // The view's splash wrote the missing SplashWait.
  CReg krtKey;
  DWORD splashWait = 0;
  ASSERT_EQ(krtKey.Open(krt::kKrtKey), ERROR_SUCCESS);
  EXPECT_EQ(krtKey.QueryDWORD(splashWait, "SplashWait"), ERROR_SUCCESS);
  EXPECT_EQ(splashWait, 45u);
  // The server name was written once for the client.
  EXPECT_NE(RegValue(krt::kKrtAppKey, "ServerName"), "<no value>");
}

// Two view requests posted back to back: the tool is open for the first
// from the moment its request is taken, so the second is refused with its
// box, never a second tool window beside the first.
TEST_F(QmtStartProcessTest, TwoViewsPostedBackToBackOpenOneTool) {
  Lines lines = Run(Steps({kStartAndInit,
                           {"post:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo R1 C:\\Projects\\Demo\\Relay one",
                            "post:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo R2 Other", "answers:1",
                            "wait-window:C:/Projects/Demo/Relay one - Qumetra",
                            "close:C:/Projects/Demo/Relay one - Qumetra"},
                           kTerminate}));
  EXPECT_EQ(Starting(lines, "DATA QMTViewTerminal").size(), 1u);
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_EQ(Calls("Open").size(), 1u);
  EXPECT_FALSE(KeyExists(ObjectKey("R2")));
  std::vector<Box> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), Box{"Warning", "QMT Already Open. Please close QMT and try again."}),
            boxes.end());
}

// The client refuses a view whose instance is open in a window on the
// machine already (another caller's, a window of the SCADA starter's): the
// person gets the starter's own "already open" box; any other failure of
// Open keeps its box.
TEST_F(QmtStartProcessTest, AViewTheClientRefusesAsOpenAlreadyShowsTheAlreadyOpenBox) {
  struct Case {
    const char* result;
    Box box;
  };
  const Case cases[] = {
      {"-99830", Box{"Warning", "QMT Already Open. Please close QMT and try again."}},  // QMT_E_INSTANCE_OPEN
      {"-2147467259", Box{"ERROR: CQMTStarterFrame::OnQMTViewTerminal", "Unable to Query pQMTClient->Open"}},
  };
  SetValues(krt::kKrtAppKey, {{"ServerName", tqv::process::ComputerName()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    tqv::testing::WriteFile(machine_.driveC() / "Temp" / "ui-answers.log", "");
    Control(std::string("[Modules]\nList=QMDVKX700\n[Results]\nOpen=") + c.result + "\n");
    Lines lines = Run(Steps(
        {kStartAndInit, {"req:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo R1 C:\\Projects\\Demo\\Relay one"}, kTerminate}));
    EXPECT_EQ(lines.back(), "exit 0");
    EXPECT_EQ(Calls("Open").size(), 1u);
    EXPECT_EQ(Boxes(), std::vector<Box>{c.box});
    std::filesystem::remove(machine_.driveC() / "qmtclient-fake" / "calls.txt");
  }
}

TEST_F(QmtStartProcessTest, KelcomIdLosesItsPrefixAndGetsAToolInstance) {
  const std::string kelcomId = "KELCOM_{12345678-ABCD-1234-ABCD-123456789012}";
  SetValues(ObjectKey("U1"), {{"U1", kelcomId}, {"ObjectName", "nn"}, {"ObjectType", "QMDVKX700"}});
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo U1 Unit 1", "close:Unit 1 - Qumetra"},
                           kTerminate}));
  const std::string id = kelcomId.substr(7);
  EXPECT_EQ(RegValue(ObjectKey("U1"), "U1"), id);
  EXPECT_EQ(Calls("CreateInstance"), (std::vector<Lines>{{"CreateInstance", id, "Unit 1", "QMDVKX700", "en"}}));
  EXPECT_EQ(Calls("Open")[0][1], id);
}

TEST_F(QmtStartProcessTest, FunctionBlocksComeFromTheCacheOrTheClient) {
  SetValues(ObjectKey("C1"), {{"C1", "1-2-3-4"}, {"ObjectType", "QMDVKX700"}, {"FB", "A;B;C"}});
  SetValues(ObjectKey("C2"), {{"C2", "5-6-7-8"}, {"ObjectType", "QMDVKX700"}});
  SetValues(ObjectKey("C3"), {{"C3", "9-9-9-9"}, {"ObjectType", "QMDVKX700"}, {"FB", ""}});
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTCheckFunctionblock C:\\Projects\\Demo QMDVKX700 C1",
                            "req:QMTCheckFunctionblock C:\\Projects\\Demo QMDVKX700 C2",
                            "req:QMTCheckFunctionblock C:\\Projects\\Demo QMDVKX700 C3"},
                           kTerminate}));
  Lines answers;
  for (auto& l : Starting(lines, "DATA ")) answers.push_back(Answer(l));
  EXPECT_EQ(answers, (Lines{"DATA QMTCheckFunctionblock B 3 A|B|C", "DATA QMTCheckFunctionblock B 2 FB1|FB2",
                            "DATA QMTCheckFunctionblock B 1 "}));
  EXPECT_EQ(Calls("GetListOfFBs"), (std::vector<Lines>{{"GetListOfFBs", "5-6-7-8", "QMDVKX700"}}));
  EXPECT_EQ(RegValue(ObjectKey("C2"), "FB"), "FB1;FB2");
}

TEST_F(QmtStartProcessTest, PrintIsAnsweredAfterPrintingOthersBefore) {
  SetValues(ObjectKey("P1"), {{"P1", "1-2-3-4"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "Relay"}});
  Control("[Modules]\nList=QMDVKX700\n[Delays]\nPrint=1500\nWriteToTerminal=1500\n");
  Lines lines = Run(Steps(
      {kStartAndInit, {"req:QMTPrintTerminal C:\\Projects\\Demo P1", "req:QMTDownload C:\\Projects\\Demo P1"}, kTerminate}));
  Lines print = Starting(lines, "DATA QMTPrintTerminal A");
  Lines download = Starting(lines, "DATA QMTDownload A");
  ASSERT_EQ(print.size(), 1u);
  ASSERT_EQ(download.size(), 1u);
  EXPECT_GE(AnswerMs(print[0]), 1500);
  EXPECT_LT(AnswerMs(download[0]), 1500);
  EXPECT_EQ(Calls("Print")[0], (Lines{"Print", "1-2-3-4", "QMDVKX700", "Not implemented yet", "0"}));
  EXPECT_EQ(Calls("WriteToTerminal")[0][1], "1-2-3-4");
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(QmtStartProcessTest, CopyCutAndPasteMoveAnObjectThroughTheCopyKey) {
  SetValues(ObjectKey("A1"), {{"A1", "a-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "First"}, {"Download", "SUCCESS"}});
  SetValues(ObjectKey("A2"), {{"A2", "a-2-2-2"}, {"ObjectType", "QMDVKX800"}, {"ObjectName", "Second"}, {"Download", "X"}});
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTCopyTerminal C:\\Projects\\Demo A1", "req:QMTPasteTerminal C:\\Projects\\Demo B1",
                            "req:QMTCutTerminal C:\\Projects\\Demo A2", "req:QMTPasteTerminal C:\\Projects\\Demo B2"},
                           kTerminate}));
  EXPECT_EQ(Starting(lines, "DATA ").size(), 4u);
  EXPECT_EQ(Calls("Copy"), (std::vector<Lines>{{"Copy", "a-1-1-1", "QMDVKX700"}}));
  EXPECT_EQ(Calls("Cut"), (std::vector<Lines>{{"Cut", "a-2-2-2", "QMDVKX800"}}));
  const std::string b1 = RegValue(ObjectKey("B1"), "B1");
  const std::string b2 = RegValue(ObjectKey("B2"), "B2");
  EXPECT_EQ(Calls("Paste"), (std::vector<Lines>{{"Paste", b1, "QMDVKX700"}, {"Paste", b2, "QMDVKX800"}}));
  EXPECT_EQ(RegValue(ObjectKey("B1"), "ObjectName"), "First");
  EXPECT_EQ(RegValue(ObjectKey("B1"), "Download"), "SUCCESS");
  EXPECT_EQ(RegValue(ObjectKey("B2"), "Download"), "X");
  EXPECT_FALSE(KeyExists(ObjectKey("A2")));
  EXPECT_TRUE(KeyExists(ObjectKey("A1")));
  EXPECT_NE(PrjFb().find("[A2]\r\nFBNUM=0\r\nFB=\r\nObjectType=QMDVKX800\r\n"), std::string::npos) << PrjFb();
  EXPECT_EQ(RegValue(krt::kCopyKey, "ObjectName"), "Second");
}

TEST_F(QmtStartProcessTest, FailedCutOrDeleteKeepsTheObject) {
  SetValues(ObjectKey("K1"), {{"K1", "k-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "Keep"}});
  Control("[Modules]\nList=qmdvkx700\n[Results]\nCut=-2147467259\nDeleteInstance=-2147467259\n");
  Run(Steps({kStartAndInit,
             {"req:QMTInstalledModules", "req:QMTCutTerminal C:\\Projects\\Demo K1",
              "req:QMTDeleteTerminal C:\\Projects\\Demo K1 x"},
             kTerminate}));
  EXPECT_EQ(Calls("Cut").size(), 1u);
  EXPECT_EQ(Calls("DeleteInstance").size(), 1u);
  EXPECT_EQ(RegValue(ObjectKey("K1"), "K1"), "k-1-1-1");
  EXPECT_EQ(PrjFb(), "");
  std::vector<Box> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      Box{"ERROR: CQMTStarterFrame::DeleteInstance", "Unable to Query pQMTConfig->DeleteInstance"}),
            boxes.end());
}

// A cut or delete the client refuses because a parameter window has the
// instance: the "already open" box for each, and the object stays.
TEST_F(QmtStartProcessTest, ACutOrDeleteTheClientRefusesAsOpenShowsTheAlreadyOpenBox) {
  SetValues(ObjectKey("K1"), {{"K1", "k-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "Keep"}});
  Control("[Modules]\nList=qmdvkx700\n[Results]\nCut=-99830\nDeleteInstance=-99830\n");  // QMT_E_INSTANCE_OPEN
  Run(Steps({kStartAndInit,
             {"req:QMTInstalledModules", "req:QMTCutTerminal C:\\Projects\\Demo K1",
              "req:QMTDeleteTerminal C:\\Projects\\Demo K1 x"},
             kTerminate}));
  EXPECT_EQ(Calls("Cut").size(), 1u);
  EXPECT_EQ(Calls("DeleteInstance").size(), 1u);
  EXPECT_EQ(RegValue(ObjectKey("K1"), "K1"), "k-1-1-1");
  const Box open{"Warning", "QMT Already Open. Please close QMT and try again."};
  const std::vector<Box> boxes = Boxes();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), open), 2);
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.text.find("Unable") == 0; }), 0);
}

TEST_F(QmtStartProcessTest, DeletingTheLastObjectPrunesTheProjectKey) {
  SetValues(ObjectKey("D1"), {{"D1", "d-1-1-1"}, {"ObjectType", "QMDVKX700"}});
  Run(Steps({kStartAndInit, {"req:QMTInstalledModules", "req:QMTDeleteTerminal C:\\Projects\\Demo D1 x"}, kTerminate}));
  EXPECT_EQ(Calls("DeleteInstance"), (std::vector<Lines>{{"DeleteInstance", "d-1-1-1", "QMDVKX700"}}));
  EXPECT_FALSE(KeyExists(kProjectKey));
  EXPECT_NE(PrjFb().find("[D1]\r\nFBNUM=0"), std::string::npos);
}

TEST_F(QmtStartProcessTest, SaveAsFromUntitledCopiesThenDeletesUntitled) {
  WriteProfileStringA("KRT731", "KRT731_DIRECTORY", "C:\\KRT731");
  const std::string untitled = std::string(krt::kProjectsKey) + "\\C:/KRT731/Untitled";
  SetValues(untitled + "\\O1", {{"O1", "u-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "One"}, {"Download", "SUCCESS"}});
  SetValues(untitled + "\\O2", {{"O2", "KELCOM_{1}"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "nn"}});
  SetValues(std::string(krt::kCommInstancesKey) + "\\KELCOM_{1}", {{"x", "y"}});
  Lines lines = Run(
      Steps({kStartAndInit, {"req:QMTSaveAs C:\\KRT731\\Untitled C:\\Projects\\Demo", "sleep:500"}, kTerminate}),
      "C:\\Elsewhere");
  EXPECT_EQ(Starting(lines, "DATA QMTSaveAs A").size(), 1u);
  const std::string copy = RegValue(ObjectKey("O1"), "O1");
  EXPECT_NE(copy, "u-1-1-1");
  EXPECT_EQ(RegValue(ObjectKey("O1"), "Download"), "SUCCESS");
  EXPECT_FALSE(KeyExists(ObjectKey("O2")));
  EXPECT_EQ(Calls("Copy"), (std::vector<Lines>{{"Copy", "u-1-1-1", "QMDVKX700"}}));
  EXPECT_EQ(Calls("Paste"), (std::vector<Lines>{{"Paste", copy, "QMDVKX700"}}));
  EXPECT_EQ(Calls("DeleteInstance"), (std::vector<Lines>{{"DeleteInstance", "u-1-1-1", "QMDVKX700"}}));
  EXPECT_FALSE(KeyExists(untitled));
  EXPECT_FALSE(KeyExists(std::string(krt::kCommInstancesKey) + "\\KELCOM_{1}"));
}

TEST_F(QmtStartProcessTest, StartForUntitledDeletesItsInstances) {
  WriteProfileStringA("KRT731", "KRT731_DIRECTORY", "C:\\KRT731");
  const std::string untitled = std::string(krt::kProjectsKey) + "\\C:/KRT731/Untitled";
  SetValues(untitled + "\\O1", {{"O1", "u-1-1-1"}, {"ObjectType", "QMDVKX700"}});
  Run(Steps({kStartAndInit, kTerminate}), "c:\\krt731\\UNTITLED");
  EXPECT_EQ(Calls("DeleteInstance"), (std::vector<Lines>{{"DeleteInstance", "u-1-1-1", "QMDVKX700"}}));
  EXPECT_FALSE(KeyExists(untitled));
}

TEST_F(QmtStartProcessTest, ProjectDeletionAndRefusedRequestsTouchOnlyWhatTheyName) {
  SetValues(ObjectKey("E1"), {{"E1", "e-1-1-1"}, {"ObjectType", "QMDVKX700"}});
  SetValues(std::string(krt::kProjectsKey) + "\\C:/Other\\F1", {{"F1", "f-1-1-1"}, {"ObjectType", "QMDVKX700"}});
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTDeleteTerminal C:\\Projects\\Demo  x", "req:QMTSaveAs C:\\Other c:\\other",
                            "req:QMTCopyTerminal", "other:QMTDeleteProject C:\\Other", "sleep:500",
                            "req:QMTDeleteProject C:\\Projects\\Demo"},
                           kTerminate}));
  // The request from another window got nothing and did nothing.
  EXPECT_EQ(Starting(lines, "DATA ").size(), 4u);
  EXPECT_FALSE(KeyExists(kProjectKey));
  EXPECT_EQ(RegValue(std::string(krt::kProjectsKey) + "\\C:/Other\\F1", "F1"), "f-1-1-1");
  EXPECT_EQ(Calls("DeleteInstance"), (std::vector<Lines>{{"DeleteInstance", "e-1-1-1", "QMDVKX700"}}));
  std::vector<Box> boxes = Boxes();
  for (const Box& b : {Box{"ERROR:OnQMTCreateTerminal", "Invalid object name in Request Message"},
                       Box{"ERROR: CQMTStarterFrame::QMTSaveAs", "The project cannot be saved as itself."},
                       Box{"ERROR:OnQMTCreateTerminal", "To few arguments in Request Message"}})
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), b), boxes.end()) << b.text;
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(QmtStartProcessTest, TerminateDuringAViewIsAcknowledgedAtOnceAndEndsAfterIt) {
  SetValues(ObjectKey("V1"), {{"V1", "v-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "View"}});
  Lines lines = Run({"wait-start", "init", "req:QMTViewObject C:\\Projects\\Demo V1 E7 x skipped C:\\Element path",
                     "wait-window:C:/Element path - Qumetra", "req:QMTTerminate", "sleep:1000",
                     "close:C:/Element path - Qumetra", "end"});
  auto ack = std::find(lines.begin(), lines.end(), "ACK 0 0");
  ASSERT_NE(ack, lines.end());
  // Acknowledged while the view was open; the program ended after it.
  EXPECT_LT(ack - lines.begin(), std::find(lines.begin(), lines.end(), "window \"C:/Element path - Qumetra\"") - lines.begin() + 2);
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_EQ(Calls("Open")[0], (Lines{"Open", "v-1-1-1", "E7", "QMDVKX700", "C:/Element path", Calls("Open")[0][5], "0"}));
  EXPECT_EQ(RegValue(ObjectKey("V1"), "ObjectName"), "View");
}

TEST_F(QmtStartProcessTest, SecondStartTakesOverTheCallerAndCancelsTermination) {
  SetValues(ObjectKey("V1"), {{"V1", "v-1-1-1"}, {"ObjectType", "QMDVKX700"}, {"ObjectName", "View"}});
  Lines lines = Run({"wait-start", "init", "req:QMTViewTerminal QMDVKX700 C:\\Projects\\Demo V1 View",
                     "wait-window:View - Qumetra", "req:QMTTerminate", "second", "sleep:500", "init",
                     "close:View - Qumetra", "sleep:1500", "req:QMTInstalledModules", "req:QMTTerminate", "end"});
  EXPECT_TRUE(Has(lines, "second exit 0"));
  EXPECT_EQ(Starting(lines, "WM_QMT_STARTED").size(), 2u);
  EXPECT_EQ(Starting(lines, "ACK WRAPPER QMT").size(), 2u);
  // The view's end did not end the program: termination was cancelled.
  EXPECT_EQ(Starting(lines, "DATA QMTInstalledModules B").size(), 1u);
  EXPECT_EQ(lines.back(), "exit 0");
}

// QmtStart's frame is found by its title, so any program of the session
// can reach it with the starters' own messages. A hand-over from a program
// that is no second start of QmtStart (here: the test) names no new caller
// and cannot end the program with a line it cannot use; a worker's report
// or a terminate request from outside ends nothing. Each is ignored, with a
// line in the trace; the caller's conversation goes on. (A real second
// start still hands over: SecondStartTakesOverTheCallerAndCancelsTermination.)
TEST_F(QmtStartProcessTest, AnotherProgramsHandOverReportOrTerminateIsIgnored) {
  SetValues(krt::kKrtKey, {{"Debug", "yes"}});
  const char* kStrangerDone = "Another program has posted";
  tqv::session::testing::Child driver;
  ASSERT_TRUE(driver.Start({(tqv::testing::BuildBin() / "qmtstart-driver").string(), "--start-text", kProject,
                            "wait-start", "init", std::string("wait-window:") + kStrangerDone,
                            "req:QMTInstalledModules", "req:QMTTerminate", "end"}));
  Lines lines;
  for (std::string line; !(line = driver.ReadLine(60000)).empty();) {
    lines.push_back(line);
    if (line == "ACK WRAPPER QMT") break;
  }
  ASSERT_FALSE(Starting(lines, "window ").empty());
  const std::string callerWindow = Starting(lines, "window ")[0].substr(7);
  HWND frame = FindWindowA(nullptr, starter::kQmtStartTitle);
  ASSERT_NE(frame, nullptr);
  const auto handOver = [&](const std::string& commandLine) {
    ATOM atom = GlobalAddAtomA(commandLine.c_str());
    return SendMessageA(frame, starter::WM_QMT_NEW_STARTER, 0, static_cast<LPARAM>(atom) << 16);
  };
  struct Case {
    const char* what;
    std::function<LRESULT()> deliver;
  };
  const Case cases[] = {
      {"a hand-over naming a caller", [&] { return handOver(callerWindow + " " + kProject); }},
      {"a hand-over without a caller", [&] { return handOver("nothing"); }},
      {"a worker's report", [&] { return SendMessageA(frame, starter::WM_QMT_CLIENT_READY, 0, 0); }},
      {"a terminate request", [&] { return SendMessageA(frame, starter::WM_QMT_TERMINATE, 0, 0); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.deliver(), 0) << c.what << " was taken";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "StrangerDone";
  RegisterClassA(&wc);
  HWND done = CreateWindowExA(0, "StrangerDone", kStrangerDone, WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(done, nullptr);
  for (std::string line; !(line = driver.ReadLine(120000)).empty();) lines.push_back(line);
  EXPECT_EQ(driver.Wait(30000), 0);
  DestroyWindow(done);
  EXPECT_EQ(Starting(lines, "WM_QMT_STARTED").size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(Starting(lines, "ACK 0 0").size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(Starting(lines, "DATA QMTInstalledModules B").size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "exit 0");
  for (const Box& box : Boxes()) EXPECT_NE(box.text, "To few arguments");
  const std::string trace = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "QMTStarterFrameDebug.txt");
  for (UINT msg : {starter::WM_QMT_NEW_STARTER, starter::WM_QMT_CLIENT_READY, starter::WM_QMT_TERMINATE}) {
    EXPECT_NE(trace.find("Ignored message " + std::to_string(msg) + " from process " + std::to_string(GetCurrentProcessId()) +
                         "\r\n"),
              std::string::npos)
        << msg << "\n" << trace;
  }
}

TEST_F(QmtStartProcessTest, TraceFilesWithDebugYes) {
  SetValues(krt::kKrtKey, {{"Debug", "yes"}});
  Run(Steps({kStartAndInit, {"req:QMTInstalledModules"}, kTerminate}));
  const std::string frame = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "QMTStarterFrameDebug.txt");
  const std::string handler = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "QMTClientHandler.txt");
  EXPECT_NE(frame.find("In CQMTStarterFrame::Init\r\nIn Initiate before sending WM_DDE_ACK\r\n"), std::string::npos)
      << frame;
  EXPECT_NE(frame.find("In OnTerminate():\r\nIn OnClientReady()\r\nIn OnClientReady(): Terminating\r\n"), std::string::npos) << frame;
  EXPECT_NE(handler.find("In Request(): Message= QMTInstalledModules\r\n"), std::string::npos) << handler;
  Run(Steps({kStartAndInit, kTerminate}));
  EXPECT_GT(tqv::testing::ReadFile(machine_.driveC() / "Temp" / "QMTStarterFrameDebug.txt").size(), frame.size());
}

TEST_F(QmtStartProcessTest, LatinLettersPassDdeRegistryAndTheList) {
  Control("[Modules]\nList=M\xC5\xC4\xD6\n[FBs]\nList=\xE5\xE4\xF6;B\n");
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTInstalledModules", "req:QMTCreateTerminal M\xE5\xE4\xF6 C:\\Projects\\Demo \xD6" "bj x Fl\xE4kt",
                            "req:QMTCheckFunctionblock C:\\Projects\\Demo M\xE5\xE4\xF6 \xD6" "bj"},
                           kTerminate}));
  Lines answers;
  for (auto& l : Starting(lines, "DATA ")) answers.push_back(Answer(l));
  EXPECT_EQ(answers, (Lines{"DATA QMTInstalledModules B 1 M\\xC5\\xC4\\xD6", "DATA QMTCreateTerminal A",
                            "DATA QMTCheckFunctionblock B 2 \\xE5\\xE4\\xF6|B"}));
  EXPECT_EQ(RegValue(ObjectKey("\xD6" "bj"), "ObjectName"), "Fl\xE4kt");
  EXPECT_EQ(Calls("CreateInstance")[0][2], "Fl\xE4kt");
  EXPECT_NE(PrjFb().find("[\xD6" "bj]\r\nFBNUM=2\r\nFB=\xE5\xE4\xF6;B\r\nObjectType=M\xE5\xE4\xF6\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qmtstart_process
