#pragma once
// Movan's process tests with a terminal whose recordings lie zipped on an
// FTP server: the IEC 61850 bridge and the zip control registered from the
// build, the relay's archive (movan/tests/relay_archive.h) served, and
// MOVAN.INI naming the terminal station S001 on a direct line (COM3) with
// its bay O001 and the unit U001 (slave 5), whose Tml.txt fetches by FTP.
// Header only: the caller links stationsrv_testing, bundlex_fixtures and
// zipcontrol_core.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "movan/tests/relay_archive.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/testing/machine_folder.h"
#include "tests/integration/movan/movan_process_test.h"
#include "tools/stationsrv/ftp_test_server.h"

namespace movan::testing {

class MovanFtpUnitTest : public MovanProcessTest {
 protected:
  void ServeFtpUnit() {
    ASSERT_EQ(tqv::iec61850bridge::RegisterBridge(
                  (tqv::testing::BuildBin() / tqv::iec61850bridge::kServerLibrary).string()),
              S_OK);
    ASSERT_EQ(
        tqv::zipcontrol::RegisterZipControl((tqv::testing::BuildBin() / tqv::zipcontrol::kServerLibrary).string()),
        S_OK);
    const std::filesystem::path served = machine_.Native("C:\\FtpRoot");
    ASSERT_TRUE(ZipRelayArchive(machine_.Native("C:\\Relay"), served));
    ftp_.emplace(served, "rec", "pw 5");
    ASSERT_TRUE(ftp_->ok());
    WriteMovanIni("windelaydirect=400\r\nwindelaymodem=400\r\n", "S001");
    p_.Station("S001", "Terminal station", {"#INF-HDL 4"}, "CONNECTION=DIRECT\r\n",
               "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n");
    p_.Object("S001", "O001", "Bay");
    p_.Unit("S001", "O001", "U001", "Busbar relay", "MOVAN VKX7XXV1", 5);
    WriteText(p_.unit("S001", "O001", "U001") / "Tml.txt",
              "Protocol=QRB\r\nFTP=1\r\nServerName=" + ftp_->address() + "\r\nUserName=rec\r\nLo=pw 5\r\n");
  }

  std::optional<stationsrv::FtpTestServer> ftp_;
};

}  // namespace movan::testing
