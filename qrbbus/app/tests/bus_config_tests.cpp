// The configuration: where the file is found, its defaults, interface
// sections and strings, topics, server parameters, sections by prefix.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/file_api.h"
#include "platform/profile/profile.h"
#include "platform/serial/port_map.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "qrbbus/app/bus_config.h"

namespace qrbbus {
namespace {

class BusConfigTest : public ::testing::Test {
 protected:
  BusConfigTest() {
    std::filesystem::create_directories(machine_.driveC() / "Qrb Data");
    log_.SetToolkitLog([this](std::string_view t) { logged_.emplace_back(t); });
  }
  void Put(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, config_.configurationFile().c_str()));
  }

  tqv::testing::FreshMachine machine_;
  QrbLog log_;
  BusConfig config_{log_};
  std::vector<std::string> logged_;
};

TEST_F(BusConfigTest, WithoutPointerFileTheCurrentFolderIsUsedAndWrittenBack) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Qrb Data"));
  config_.Load("");
  EXPECT_EQ(config_.pointerFile(), "C:\\WINDOWS\\QRBBUS.ini");
  EXPECT_EQ(config_.configurationFile(), "C:\\Qrb Data\\QRBBUS.ini");
  char stored[260];
  GetPrivateProfileStringA("QRBBUS", "ConfigurationFile", "", stored, sizeof stored, "C:\\WINDOWS\\QRBBUS.ini");
  // Kept in the long form, so that the folder's name survives as it is.
  EXPECT_STREQ(stored, "C:\\Qrb Data\\QRBBUS.ini");

  // The next start reads it from the pointer file.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  BusConfig again(log_);
  again.Load("");
  EXPECT_EQ(again.configurationFile(), "C:\\Qrb Data\\QRBBUS.ini");
}

TEST_F(BusConfigTest, CommandLinePathWinsAndIsRebuiltWithTheRealNames) {
  config_.Load("/d:c:\\qrb data\\other.ini");
  EXPECT_EQ(config_.configurationFile(), "C:\\Qrb Data\\OTHER.INI");
  // A folder that does not exist: QRBBUS.ini after the last one that does.
  config_.Load("/D:C:\\Qrb Data\\missing\\deeper\\x.ini");
  EXPECT_EQ(config_.configurationFile(), "C:\\Qrb Data\\QRBBUS.ini");
  // Nothing is written to the pointer file for a command-line path.
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "WINDOWS" / "QRBBUS.ini"));
}

TEST_F(BusConfigTest, ServerParametersDebugSwitchesAndWindowDefaults) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  ServerParameters p = config_.ReadServerParameters();
  EXPECT_EQ(p.protocolTimer, 50);
  EXPECT_EQ(p.validDataTimeout, 60000);
  EXPECT_EQ(p.requestTimer, 1000);
  EXPECT_EQ(p.ddeBlockSize, 4096);
  EXPECT_EQ(p.writeRetryIndefinately, 0);
  EXPECT_EQ(p.screenDumpRate, 2000);
  EXPECT_EQ(config_.DriverName(), "QRBBUS");
  DisplaySwitches d = config_.ReadDebugSwitches();
  EXPECT_TRUE(d.showErrors);
  EXPECT_FALSE(d.showEvents || d.showSend || d.showReceive || d.debugMenu);
  WindowPlacement w = config_.ReadWindowPlacement(1024, 768);
  EXPECT_EQ(w.top, 192);
  EXPECT_EQ(w.left, 256);
  EXPECT_EQ(w.right, 768);
  EXPECT_EQ(w.bottom, 576);

  Put("QRBBUS", "ValidDataTimeout", "0");
  EXPECT_EQ(config_.ReadServerParameters().validDataTimeout, 60000);
  p.protocolTimer = 20;
  p.writeRetryIndefinately = 1;
  ASSERT_TRUE(config_.WriteServerParameters(p));
  d.showSend = true;
  ASSERT_TRUE(config_.WriteDebugSwitches(d));
  EXPECT_EQ(config_.ReadServerParameters().protocolTimer, 20);
  EXPECT_EQ(config_.ReadServerParameters().writeRetryIndefinately, 1);
  EXPECT_TRUE(config_.ReadDebugSwitches().showSend);
  std::string text = tqv::testing::ReadFile(machine_.driveC() / "Qrb Data" / "QRBBUS.INI");
  EXPECT_NE(text.find("WriteRetryIndefinately=1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Debug]"), std::string::npos);
}

TEST_F(BusConfigTest, TheLogIsBoundedByMaxLogSizeKbWithAFewMegabytesByDefault) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  EXPECT_EQ(config_.ReadLogLimit(), 4096u * 1024u);
  Put("QRBBUS", "MaxLogSizeKB", "0");
  EXPECT_EQ(config_.ReadLogLimit(), 4096u * 1024u);
  Put("QRBBUS", "MaxLogSizeKB", "256");
  EXPECT_EQ(config_.ReadLogLimit(), 256u * 1024u);
}

TEST_F(BusConfigTest, InterfaceSectionsReadWithTheirDefaults) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  InterfaceSettings s;
  EXPECT_FALSE(config_.ReadInterface("COM1", s));
  EXPECT_EQ(s.bitRate, 9600u);
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, 0);
  EXPECT_EQ(s.parity, kParityEven);
  EXPECT_EQ(s.rtsMode, 1u);
  EXPECT_EQ(s.checksum, 1);
  EXPECT_EQ(s.replyTimeout, 500u);
  EXPECT_EQ(s.retries, 2);
  EXPECT_EQ(s.timeSyncRate, 60);
  EXPECT_EQ(s.syncOnTimechange, 1);
  EXPECT_EQ(s.alwaysReadEvents, 0);
  EXPECT_EQ(s.eventFile, ".\\\\EVENT.LOG");
  EXPECT_EQ(s.eventUpdateRate, 1000);

  // Parity alone: odd, the default bit rate, and not configured.
  Put("COM2:", "Parity", "odd");
  InterfaceSettings odd;
  EXPECT_FALSE(config_.ReadInterface("COM2", odd));
  EXPECT_EQ(odd.parity, kParityOdd);
  EXPECT_EQ(odd.bitRate, 9600u);

  struct Case {
    const char* value;
    BYTE parity;
  } letters[] = {{"None", kParityNone}, {"Mark", kParityMark}, {"space", kParitySpace}, {"E", kParityEven}, {"X", kParityEven}};
  for (const auto& c : letters) {
    Put("COM3:", "Parity", c.value);
    InterfaceSettings x;
    config_.ReadInterface("COM3", x);
    EXPECT_EQ(x.parity, c.parity) << c.value;
  }

  // A reply time-out above 16 bits stays whole.
  Put("COM4:", "BaudRate", "19200");
  Put("COM4:", "ReplyTimeout", "70000");
  InterfaceSettings big;
  EXPECT_TRUE(config_.ReadInterface("COM4", big));
  EXPECT_EQ(big.replyTimeout, 70000u);
  EXPECT_EQ(big.bitRate, 19200u);

  // Every name that is not a COM port reads the "TAPI:" section.
  Put("TAPI:", "Retries", "5");
  InterfaceSettings tapi;
  config_.ReadInterface("5551234", tapi);
  EXPECT_EQ(tapi.retries, 5);
}

TEST_F(BusConfigTest, InterfaceSectionsWriteEveryKey) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  InterfaceSettings s;
  s.bitRate = 19200;
  s.parity = kParityMark;
  s.stopBits = 2;
  s.replyTimeout = 70000;
  s.eventFile = "C:\\events.log";
  ASSERT_TRUE(config_.WriteInterface("COM5", s));
  std::string text = tqv::testing::ReadFile(machine_.driveC() / "Qrb Data" / "QRBBUS.INI");
  for (const char* line : {"[COM5:]", "BaudRate=19200", "DataBits=7", "StopBits=2", "Parity=Mark", "ControlRTS=1",
                           "Checksum=1", "ReplyTimeout=70000", "Retries=2", "TimeSyncRate=60", "SyncOnTimechange=1",
                           "AlwaysReadEvents=0", "EventFile=C:\\events.log", "EventUpdateRate=1000"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  InterfaceSettings back;
  EXPECT_TRUE(config_.ReadInterface("COM5", back));
  EXPECT_EQ(back.parity, kParityMark);
  EXPECT_EQ(back.replyTimeout, 70000u);
}

TEST_F(BusConfigTest, InterfaceStringsOverTheDefaults) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  struct Case {
    const char* text;
    int result;
    const char* port;
    int slave;
    DWORD bitRate;
    BYTE stopBits;
    BYTE parity;
  } cases[] = {
      {"PORT=COM1 SLAVE=5", 2, "COM1", 5, 9600, 0, kParityEven},
      {"PORT=COM1;SLAVE=5", 2, "COM1", 5, 9600, 0, kParityEven},
      {"port=com2 bitrate=38400 stopbits=2 parity=m", 4, "com2", 0, 38400, 2, kParityMark},
      {"PORT=COM1 STOPBITS=1 PARITY=N", 3, "COM1", 0, 9600, 0, kParityNone},
      {"PORT=COM1 STOPBITS=3", -2, "COM1", 0, 9600, 0, kParityEven},
      {"PORT=COM1 BITRATE=1234", -2, "COM1", 0, 9600, 0, kParityEven},
      {"PORT=COM1 DATABITS=9 RTS=4 PARITY=Q", -4, "COM1", 0, 9600, 0, kParityEven},
      {"TIMEOUT=70000 RETRIES=4 TIMESYNC=0", 3, "", 0, 9600, 0, kParityEven},
      {"nothing here", 0, "", 0, 9600, 0, kParityEven},
  };
  for (const auto& c : cases) {
    logged_.clear();
    InterfaceSettings s = config_.defaults();
    EXPECT_EQ(config_.ParseInterfaceString(c.text, s), c.result) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
    EXPECT_EQ(s.slave, c.slave) << c.text;
    EXPECT_EQ(s.bitRate, c.bitRate) << c.text;
    EXPECT_EQ(s.stopBits, c.stopBits) << c.text;
    EXPECT_EQ(s.parity, c.parity) << c.text;
    bool reported = !logged_.empty() &&
                    logged_[0] == std::string("One or more invalid parameters found in: '") + c.text + "'";
    EXPECT_EQ(reported, c.result < 0) << c.text;
  }
  InterfaceSettings s = config_.defaults();
  config_.ParseInterfaceString("TIMEOUT=70000", s);
  EXPECT_EQ(s.replyTimeout, 70000u);
  InterfaceSettings longName = config_.defaults();
  config_.ParseInterfaceString("PORT=" + std::string(40, 'C'), longName);
  EXPECT_EQ(longName.port, "");
  config_.ParseInterfaceString("PORT=" + std::string(39, 'C'), longName);
  EXPECT_EQ(longName.port, std::string(39, 'C'));
}

TEST_F(BusConfigTest, DefaultSettingsComeFromTapiAndTheCommandLine) {
  ASSERT_TRUE(WritePrivateProfileStringA("TAPI:", "BaudRate", "2400", "C:\\Qrb Data\\QRBBUS.INI"));
  ASSERT_TRUE(WritePrivateProfileStringA("TAPI:", "Retries", "7", "C:\\Qrb Data\\QRBBUS.INI"));
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  EXPECT_EQ(config_.defaults().bitRate, 2400u);
  EXPECT_EQ(config_.defaults().retries, 7);
  EXPECT_EQ(config_.defaults().port, "");
  // Tokens on the server's command line go over them.
  BusConfig withTokens(log_);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Qrb Data"));
  withTokens.Load("PORT=COM3 BITRATE=19200 SLAVE=9");
  EXPECT_EQ(withTokens.defaults().bitRate, 19200u);
  EXPECT_EQ(withTokens.defaults().retries, 7);
  EXPECT_EQ(withTokens.defaults().port, "COM3");
  EXPECT_EQ(withTokens.defaults().slave, 9);
}

TEST_F(BusConfigTest, TopicsAndSectionsByPrefix) {
  config_.Load("/D:C:\\Qrb Data\\QRBBUS.INI");
  TopicSettings t;
  t.interface = "COM2";
  t.slave = 12;
  t.updateInterval = 86400000;
  ASSERT_TRUE(config_.WriteTopic("Line1", t));
  Put("Topic Second", "Interface", "2");
  Put("Topic Second", "Node", "44");
  Put("Topic Second", "UpdateInterval", "500");
  Put("Topic Dial", "Interface", "TAPI");
  Put("Topic Dial", "TelephoneNo", "5551234");
  Put("COM2:", "BaudRate", "9600");

  TopicSettings a = config_.ReadTopic("Line1");
  EXPECT_EQ(a.interface, "COM2");
  EXPECT_EQ(a.telephoneNo, "");  // " " read back without its trailing blank
  EXPECT_EQ(a.slave, 12);
  EXPECT_EQ(a.updateInterval, 86400000);
  TopicSettings b = config_.ReadTopic("Second");
  EXPECT_EQ(b.interface, "COM2");
  EXPECT_EQ(b.slave, 44);
  TopicSettings d = config_.ReadTopic("Dial");
  EXPECT_EQ(d.interface, "TAPI");
  EXPECT_EQ(d.telephoneNo, "5551234");
  EXPECT_EQ(d.updateInterval, 0);  // unknown topic

  auto topics = BusConfig::SectionsWithPrefix(config_.configurationFile(), "Topic ");
  EXPECT_EQ(topics, (std::vector<std::string>{"Topic Line1", "Topic Second", "Topic Dial"}));
  ASSERT_TRUE(WritePrivateProfileStringA("Slave VKX720", "Events", "1", "C:\\WINDOWS\\QRBBUS.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("slave other", "Events", "0", "C:\\WINDOWS\\QRBBUS.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Slaves", "x", "0", "C:\\WINDOWS\\QRBBUS.ini"));
  EXPECT_EQ(BusConfig::SectionsWithPrefix("C:\\WINDOWS\\QRBBUS.ini", "Slave "),
            (std::vector<std::string>{"Slave VKX720", "slave other"}));
  EXPECT_TRUE(BusConfig::SectionsWithPrefix("C:\\nowhere.ini", "Topic ").empty());
}

TEST_F(BusConfigTest, InterfaceListIsThePortMapThenTapi) {
  EXPECT_EQ(BusConfig::InterfaceList(), std::vector<std::string>{"TAPI"});
  ASSERT_TRUE(tqv::serial::MapPort("/dev/ttyS1", "COM2"));
  ASSERT_TRUE(tqv::serial::MapPort("/dev/ttyUSB0", "COM5"));
  EXPECT_EQ(BusConfig::InterfaceList(), (std::vector<std::string>{"COM2", "COM5", "TAPI"}));
}

}  // namespace
}  // namespace qrbbus
