// The transfer status and the file transfer base classes.
#include <string>

#include <gtest/gtest.h>

#include "movan/comlink/movan_port.h"
#include "movan/comlink/tests/line_rig.h"
#include "movan/transfer/file_transfer.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"

namespace movan {
namespace {

// Reset takes the direction and clears the counts, the result and the name; m_fileTime starts at
// -1 and Reset puts it back to -1 after it was set to 1000.
TEST(TransferStatus, ResetClearsTheCountsAndNamesNoFile) {
  CTransferStatus s;
  EXPECT_EQ(s.m_setting, 27);
  EXPECT_EQ(s.m_fileTime, -1);
  s.m_fileName = "x";
  s.m_packetCount = 5;
  s.m_result = -908;
  s.m_totalErrors = 3;
  s.m_fileTime = 1000;
  s.Reset(1);
  EXPECT_EQ(s.m_direction, 1);
  EXPECT_EQ(s.m_fileName, "<None>");
  EXPECT_EQ(s.m_packetCount, 0);
  EXPECT_EQ(s.m_result, 0);
  EXPECT_EQ(s.m_totalErrors, 0);
  EXPECT_EQ(s.m_fileTime, -1);
  // Update hands back the code it was given, and the base status never asks to abort (0).
  EXPECT_EQ(s.Update(-925), -925);
  EXPECT_EQ(s.CheckAbort(), 0);
  // CheckName is indexed by m_checkKind; the loop covers kinds 0 through 4 only.
  const char* names[] = {"Not Determined", "1 Byte Checksum", "2 Byte Checksum", "16 bit CRC", "32 bit CRC"};
  for (int k = 0; k < 5; ++k) {
    s.m_checkKind = k;
    EXPECT_STREQ(s.CheckName(), names[k]);
  }
}

class TransferBaseTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(rig_.ok()) << rig_.error(); }
  testing::LineRig rig_;
};

TEST_F(TransferBaseTest, ZmodemSetsItsProtocolAndUsesTheCallersEngineAndStatus) {
  CMovanPort port(rig_.portIndex());
  CComChannel channel(&port);
  {
    // With a null status the transfer makes a status of its own; the engine appears only once
    // AllocateBuffers returns 1.
    CZmodemTransfer own(&channel, nullptr);
    ASSERT_NE(own.Status(), nullptr);
    EXPECT_EQ(own.Status()->m_protocol, 7);
    EXPECT_EQ(own.Status()->m_checkKind, 4);
    EXPECT_EQ(own.Engine(), nullptr);
    EXPECT_EQ(own.AllocateBuffers(), 1);
    EXPECT_NE(own.Engine(), nullptr);  // an engine of its own
  }
  CTransferStatus status;
  CWin32FileEngine engine;
  CZmodemTransfer z(&channel, &status);
  EXPECT_EQ(z.Status(), &status);
  // A null engine is refused with 0, and the caller's engine stays in place through
  // AllocateBuffers.
  EXPECT_EQ(z.SetFileEngine(nullptr), 0);
  EXPECT_EQ(z.SetFileEngine(&engine), 1);
  EXPECT_EQ(z.Engine(), &engine);
  EXPECT_EQ(z.AllocateBuffers(), 1);
  EXPECT_EQ(z.Engine(), &engine);
}

TEST(FileTransferDeathTest, AbstractSendAndReceiveEndTheProgram) {
  // In the fast style the child is forked at each EXPECT_EXIT and inherits the machine, rig and
  // transfer set up before it.
  GTEST_FLAG_SET(death_test_style, "fast");
  tqv::testing::FreshMachine machine;
  testing::LineRig rig;
  ASSERT_TRUE(rig.ok());
  CMovanPort port(rig.portIndex());
  CComChannel channel(&port);
  CFileTransfer transfer(&channel, nullptr);
  // The base class's Send and Receive each end the program with exit code 1.
  EXPECT_EXIT(transfer.Send("x"), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(transfer.Receive("x"), ::testing::ExitedWithCode(1), "");
  std::string log;
  // The child's message is read back from the answers log under Temp on the fresh machine's drive
  // C.
  ASSERT_TRUE(tqv::fs::ReadFileBytes((machine.driveC() / "Temp" / "ui-answers.log").string(), log));
  EXPECT_NE(log.find("Pure Virtual function called @TRANSFER,"), std::string::npos) << log;
}

}  // namespace
}  // namespace movan
