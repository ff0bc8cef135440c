// The upload program's print list handed to the evaluator's print run, both
// the real programs: Movan polls a direct station, then waits for the
// dialer of a modem station while its print list is still open; the
// evaluator's print run ("-p") meanwhile leaves that list to a later run,
// and once the poll has ended the next print run takes the whole list.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/print/print.h"
#include "platform/process/process.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/movan/movan_process_test.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanProcessTest;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

// The evaluator's start folder: its "..\MOVAN" is Movan's home.
constexpr char kEvaluator[] = "C:\\Tqv\\TQV\\ZENTRIX";

class MovanPrintList : public MovanProcessTest {
 protected:
  void SetUp() override {
    MovanProcessTest::SetUp();
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    WriteMovanIni("windelaydirect=400\r\nwindelaymodem=400\r\n", "S001");
    InstallDialer(tqv::testing::TestProgramsDir() / "movan-fake-telvix");
    const std::string spin = "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n";
    p_.Station("S001", "Direct station", {"#INF-HDL 4"}, "CONNECTION=DIRECT\r\n", spin);
    p_.Object("S001", "O001", "Bay one");
    p_.Unit("S001", "O001", "U001", "Relay one", "MOVAN VKX7XXV1", 1);
    // The modem station's dialer answers nothing: the test answers for it.
    p_.Station("S003", "Modem station", {"#INF-HDL 4"}, "PHONE_NO=0123456\r\n", spin);
    WriteText(p_.station("S003") / "DIALER.SCRIPT", "none\n");
    p_.Object("S003", "O001", "Remote bay");
    p_.Unit("S003", "O001", "U001", "Remote relay", "MOVAN VKX7XXV1", 1);
    ASSERT_TRUE(rig_.Script("terminal 1 state 1 type VKA701 1B\nterminal 1 defaults\n"
                            "recording 1 7 date 24-06-30 time 10.00.00.100 seq 11 testtrig 0 trig Trip\n"
                            "recfile 1 7 random 200 1\n"
                            "recording 1 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start\n"
                            "recfile 1 8 random 200 11\n"))
        << rig_.error();
    // The evaluator has an automatic printer (printing into files): its
    // print run deletes the lists it went through.
    ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
    const std::string spool = tqv::print::SpoolDir();
    ASSERT_TRUE(CreateDirectoryA(spool.substr(0, spool.rfind('\\')).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(spool.c_str(), nullptr));
    fs::create_directories(machine_.Native(kEvaluator));
  }

  SimulatorRig rig_;
};

TEST_F(MovanPrintList, AListThePollStillWritesIsLeftToALaterPrintRunAndLosesNoLine) {
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "Movan").string();
  info.args = {"POLL:"};
  std::optional<tqv::process::Process> movan = tqv::process::Process::Start(info);
  ASSERT_TRUE(movan);
  // The direct station is uploaded; the poll dials the modem station and
  // waits for the dialer's answer with its print list open.
  const fs::path list = machine_.home() / "MVN-ZTX.001";
  const std::string direct =
      "-p -h C:\\Project\\S001\\O001\\U001\\24063011.ZTH\n-p -h C:\\Project\\S001\\O001\\U001\\24070102.ZTH\n";
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return ReadText(p_.station("S003") / "DIALER.LOG") == "D\n"; }, 60000))
      << ReadText(machine_.home() / "MVN-STS.LOG");
  EXPECT_EQ(ReadText(list), direct);

  // The print run meanwhile: the list being written stays as it is.
  EXPECT_EQ(RunProgram("Zentrix", {"-p"}, 120, kEvaluator), 0);
  EXPECT_EQ(ReadText(list), direct);

  // The dialer connects; the poll uploads the modem station and ends.
  WriteText(p_.station("S003") / "MDM-RES.TMP", "0 CONNECT 9600\n");
  ASSERT_TRUE(movan->Wait(120000));
  EXPECT_EQ(movan->ExitCode(), 0u);
  EXPECT_EQ(ReadText(list), direct +
                                "-p -h C:\\Project\\S003\\O001\\U001\\24063011.ZTH\n"
                                "-p -h C:\\Project\\S003\\O001\\U001\\24070102.ZTH\n");

  // The next print run takes every line and deletes the list.
  EXPECT_EQ(RunProgram("Zentrix", {"-p"}, 120, kEvaluator), 0);
  EXPECT_FALSE(fs::exists(list));
}

}  // namespace
