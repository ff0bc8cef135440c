// The upload program's print list handed to the evaluator's print run and
// to a second poll, all the real programs: Movan polls a direct station,
// then waits for the dialer of a modem station while its print list is
// still open; the evaluator's print run ("-p") meanwhile leaves that list
// to a later run, and once the poll has ended the next print run takes the
// whole list; a second poll meanwhile neither deletes nor writes it.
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
    // The modem station's dialer keeps dialling without an answer: the test
    // answers for it.
    p_.Station("S003", "Modem station", {"#INF-HDL 4"}, "PHONE_NO=0123456\r\n", spin);
    WriteText(p_.station("S003") / "DIALER.SCRIPT", "hold\n");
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

  // Starts a poll of every station and waits until it has uploaded the
  // direct station and dials the modem station, its print list open.
  void StartPollUntilItDials() {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Movan").string();
    info.args = {"POLL:"};
    poll_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(poll_);
    ASSERT_TRUE(
        tqv::testing::WaitUntil([&] { return ReadText(p_.station("S003") / "DIALER.LOG") == "D\n"; }, 60000))
        << ReadText(machine_.home() / "MVN-STS.LOG");
  }
  // The dialer connects; the poll uploads the modem station and ends.
  void ConnectAndEndPoll() {
    WriteText(p_.station("S003") / "MDM-RES.TMP", "0 CONNECT 9600\n");
    ASSERT_TRUE(poll_->Wait(120000));
    EXPECT_EQ(poll_->ExitCode(), 0u);
  }

  SimulatorRig rig_;
  std::optional<tqv::process::Process> poll_;
  const fs::path list_ = machine_.home() / "MVN-ZTX.001";
  // The lines of the poll's print list: the direct station's, then the
  // modem station's.
  const std::string direct_ =
      "-p -h C:\\Project\\S001\\O001\\U001\\24063011.ZTH\n-p -h C:\\Project\\S001\\O001\\U001\\24070102.ZTH\n";
  const std::string modem_ =
      "-p -h C:\\Project\\S003\\O001\\U001\\24063011.ZTH\n-p -h C:\\Project\\S003\\O001\\U001\\24070102.ZTH\n";
};

TEST_F(MovanPrintList, AListThePollStillWritesIsLeftToALaterPrintRunAndLosesNoLine) {
  ASSERT_NO_FATAL_FAILURE(StartPollUntilItDials());
  EXPECT_EQ(ReadText(list_), direct_);

  // The print run meanwhile: the list being written stays as it is.
  EXPECT_EQ(RunProgram("Zentrix", {"-p"}, 120, kEvaluator), 0);
  EXPECT_EQ(ReadText(list_), direct_);

  ASSERT_NO_FATAL_FAILURE(ConnectAndEndPoll());
  EXPECT_EQ(ReadText(list_), direct_ + modem_);

  // The next print run takes every line and deletes the list (the
  // simulator's recordings do not open, so it ends with a failure: see
  // below).
  EXPECT_EQ(RunProgram("Zentrix", {"-p"}, 120, kEvaluator), 2);
  EXPECT_FALSE(fs::exists(list_));
}

TEST_F(MovanPrintList, ASecondPollWithAFullFamilyDeletesTheOldestListNobodyHolds) {
  ASSERT_NO_FATAL_FAILURE(StartPollUntilItDials());
  // Four lists of earlier polls, newer than the one the poll still writes:
  // the family is full, and the poll's list is its oldest.
  for (const char* name : {"MVN-ZTX.008", "MVN-ZTX.009", "MVN-ZTX.010", "MVN-ZTX.011"})
    WriteText(machine_.home() / name, "-p C:\\Project\\S001\\O001\\U001\\24063011.ZTX\n");

  // A second poll of the direct station finds a new recording there.
  ASSERT_TRUE(rig_.Script("recording 1 9 date 24-07-02 time 09.15.00.300 seq 3 testtrig 0 trig Trip\n"
                          "recfile 1 9 random 200 5\n"))
      << rig_.error();
  EXPECT_EQ(RunProgram("Movan", {"ONE:"}), 0);
  // It deleted the oldest list nobody held, and the number after the
  // newest (011) being the first poll's list, it took the next one.
  EXPECT_FALSE(fs::exists(machine_.home() / "MVN-ZTX.008"));
  EXPECT_EQ(ReadText(list_), direct_);
  EXPECT_EQ(ReadText(machine_.home() / "MVN-ZTX.002"), "-p -h C:\\Project\\S001\\O001\\U001\\24070203.ZTH\n");

  // The first poll's list has every line it wrote, the new recording of
  // the modem station (the same simulated relay) among them.
  ASSERT_NO_FATAL_FAILURE(ConnectAndEndPoll());
  EXPECT_EQ(ReadText(list_), direct_ + modem_ + "-p -h C:\\Project\\S003\\O001\\U001\\24070203.ZTH\n");
}

// The simulator's recordings cannot be opened (their headers give more
// sample values than their sample files hold): the print run prints none
// of its header entries, says so for each, and ends with a failure; the
// list is done with all the same.
TEST_F(MovanPrintList, EntriesThatCannotBeOpenedAreSaidAndTheRunEndsWithAFailure) {
  ASSERT_EQ(RunProgram("Movan", {"ONE:"}), 0);
  ASSERT_EQ(ReadText(list_), direct_);
  EXPECT_EQ(RunProgram("Zentrix", {"-p"}, 120, kEvaluator), 2);
  EXPECT_FALSE(fs::exists(list_));
  EXPECT_TRUE(fs::is_empty(machine_.Native(tqv::print::SpoolDir())));
  const std::string log = ReadText(machine_.Native(std::string(kEvaluator) + "\\zentrix.log"));
  for (const char* entry : {"24063011.ZTH", "24070102.ZTH"}) {
    // The line names the entry and says why its recording does not open.
    const std::string said = std::string("ERROR: C:\\Project\\S001\\O001\\U001\\") + entry +
                             ": not printed: the recording cannot be opened: the ";
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  }
}

}  // namespace
