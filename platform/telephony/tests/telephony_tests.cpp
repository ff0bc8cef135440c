// The telephony layer against the simulated modem on a pseudo-terminal
// mapped as COM7, configured as the machine's one modem; the far line of a
// call is a pseudo-terminal pair whose other side the test plays. Replies
// and call states are taken through the thread's message loop.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"
#include "platform/serial/serial.h"
#include "platform/session/session.h"
#include "platform/telephony/telephony.h"
#include "platform/testing/machine_folder.h"
#include "tools/modemsim/modem_line.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/pty_pair.h"

namespace tqv::telephony {
namespace {

// Holds one callback message as the test checks it; param3 is not kept, since no test here looks
// at it.
struct Message {
  DWORD device, msg;
  DWORD_PTR instance, param1, param2;
};
// Every message the callback got, in arrival order. SetUp clears it, and
// DialsThatFailEndDisconnected clears it again for each case, so that CallStates and Await see
// only that case's call.
std::vector<Message> g_messages;

// Runs only inside ServeLineMessages on the test's own thread, the one that called lineInitialize,
// so g_messages needs no lock.
void Callback(DWORD device, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  g_messages.push_back({device, msg, instance, p1, p2});
}

// Writes subkey 0000, which makes this the machine's first and only modem. MaxRate is 9600 rather
// than the default 115200, so the test of dwMaxRate shows that the value came from this key.
void ConfigureModem(const std::string& name, const std::string& port) {
  HKEY key = nullptr;
  std::string path = std::string(ModemsKey()) + "\\0000";
  // An ASSERT here ends only ConfigureModem, not the test that called it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  // The sizes count the terminating zero, as REG_SZ values need.
  RegSetValueExA(key, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>(name.size() + 1));
  RegSetValueExA(key, "AttachedTo", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                 static_cast<DWORD>(port.size() + 1));
  DWORD rate = 9600;
  RegSetValueExA(key, "MaxRate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rate), sizeof rate);
  RegCloseKey(key);
}

class Telephony : public ::testing::Test {
 protected:
  // The script gives three outcomes. 5551234 connects to far_'s a side after 200 ms and answers
  // "CONNECT 9600". 666 answers busy. Any other number, such as 777, gets "NO CARRIER". The port
  // is mapped as COM7 to match the AttachedTo value that ConfigureModem writes.
  void SetUp() override {
    session::UseInProcessBroker(true);
    g_messages.clear();
    ASSERT_TRUE(far_.ok());
    ASSERT_TRUE(modem_.ok());
    std::string error;
    ASSERT_TRUE(modem_.ScriptLine("number 5551234 connect " + far_.a() + " delay 200 text CONNECT 9600", &error));
    ASSERT_TRUE(modem_.ScriptLine("number 666 busy", &error));
    ASSERT_TRUE(modem_.ScriptLine("default nocarrier", &error));
    ASSERT_TRUE(serial::MapPort(modem_.devicePath(), "COM7"));
    // The simulated modem serves COM7 on its own thread until stop_ is set.
    carrier_ = std::thread([this] { modem_.Run(stop_); });
  }
  void TearDown() override {
    // stop_ has to be set before the join, or the join waits on a modem that is still running.
    stop_ = true;
    carrier_.join();
    session::ResetForTests();
  }

  // Opens the first line device.
  HLINE OpenLine() {
    // These are EXPECTs, not ASSERTs, because gtest's ASSERT can only be used in a function that
    // returns void.
    DWORD devices = 0, version = 0;
    EXPECT_EQ(lineInitialize(&app_, &Callback, "test", &devices), 0);
    EXPECT_EQ(devices, 1u);
    // The asked range 0x00010004 to 0x00020001 overlaps this layer's range 0x00010004 to
    // 0x00020000. The highest version both accept is 0x00020000, which is kHighestVersion.
    EXPECT_EQ(lineNegotiateAPIVersion(app_, 0, 0x00010004, 0x00020001, &version), 0);
    EXPECT_EQ(version, kHighestVersion);
    HLINE line = 0;
    // The callback instance 77 must come back in every message (checked in ACallConnects...).
    EXPECT_EQ(lineOpen(app_, 0, &line, version, 77, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM), 0);
    EXPECT_EQ(lineSetStatusMessages(line, LINEDEVSTATE_ALL, 0), 0);
    return line;
  }
  // Serves the loop until the message came (at most 20 s).
  bool Await(DWORD msg, DWORD_PTR param1) {
    // Each pass scans every message since the last clear. A matching message that arrived earlier
    // therefore ends the wait at once. The limit is 4000 × 5 ms = 20 s.
    for (int i = 0; i < 4000; ++i) {
      for (const Message& m : g_messages)
        if (m.msg == msg && m.param1 == param1) return true;
      // Returns as soon as one message is served, so the new message is checked on the next pass.
      ServeLineMessages(5);
    }
    return false;
  }
  // The param1 of each LINE_CALLSTATE, in order, for all calls since the last clear.
  std::vector<DWORD_PTR> CallStates() {
    std::vector<DWORD_PTR> states;
    for (const Message& m : g_messages)
      if (m.msg == LINE_CALLSTATE) states.push_back(m.param1);
    return states;
  }
  DWORD_PTR LastState() {
    std::vector<DWORD_PTR> states = CallStates();
    // 0 means no state yet; no call-state constant is 0 (IDLE is 1).
    return states.empty() ? 0 : states.back();
  }
  bool ModemSaw(const std::string& event) {
    // Gathers the modem's events into events_, which is kept across calls, so each check searches
    // everything gathered in this test. It gives up after 500 × 10 ms = 5 s.
    for (int i = 0; i < 500; ++i) {
      for (const std::string& e : events_)
        if (e == event) return true;
      for (const std::string& e : modem_.Events()) events_.push_back(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  testing::FreshMachine machine_;
  ptypair::PtyPair far_;
  ptypair::PairThread carry_{far_};
  modemsim::ModemLine modem_;
  volatile bool stop_ = false;
  std::thread carrier_;
  std::vector<std::string> events_;
  HLINEAPP app_ = 0;
};

TEST_F(Telephony, DeviceCapsGrowFromTheFixedPartToTheName) {
  ConfigureModem("Bench modem", "COM7");
  OpenLine();
  LINEDEVCAPS small;
  // One byte short of the fixed part, so not even the fixed part can be filled.
  small.dwTotalSize = sizeof(LINEDEVCAPS) - 1;
  EXPECT_EQ(lineGetDevCaps(app_, 0, kHighestVersion, &small), LINEERR_STRUCTURETOOSMALL);
  LINEDEVCAPS fixed;
  fixed.dwTotalSize = sizeof(LINEDEVCAPS);
  ASSERT_EQ(lineGetDevCaps(app_, 0, kHighestVersion, &fixed), 0);
  // The fixed part plus "Bench modem": 11 characters and a terminating zero is 12 bytes.
  EXPECT_EQ(fixed.dwNeededSize, sizeof(LINEDEVCAPS) + 12);
  // The record was too small for the name, so it is left out and its size stays 0.
  EXPECT_EQ(fixed.dwLineNameSize, 0u);
  EXPECT_EQ(fixed.dwMaxRate, 9600u);
  EXPECT_EQ(fixed.dwMediaModes & LINEMEDIAMODE_DATAMODEM, LINEMEDIAMODE_DATAMODEM);
  std::vector<char> buffer(fixed.dwNeededSize);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = fixed.dwNeededSize;
  ASSERT_EQ(lineGetDevCaps(app_, 0, kHighestVersion, caps), 0);
  // dwLineNameOffset counts from the start of the record, which is also the start of buffer.
  EXPECT_EQ(std::string(buffer.data() + caps->dwLineNameOffset), "Bench modem");
  // Only device 0 exists.
  EXPECT_EQ(lineGetDevCaps(app_, 1, kHighestVersion, caps), LINEERR_BADDEVICEID);
  DWORD version = 0;
  // 0x00030000 and up lies wholly above kHighestVersion (0x00020000), so no version is shared.
  EXPECT_EQ(lineNegotiateAPIVersion(app_, 0, 0x00030000, 0x00030001, &version), LINEERR_INCOMPATIBLEAPIVERSION);
  EXPECT_EQ(lineShutdown(app_), 0);
}

TEST_F(Telephony, ACallConnectsLendsItsPortAndIsDroppedWithTheEscapeAndATH) {
  ConfigureModem("Bench modem", "COM7");
  HLINE line = OpenLine();
  HCALL call = 0;
  // Default params: voice bearer mode, data-modem media mode.
  LINECALLPARAMS params;
  LONG request = lineMakeCall(line, &call, "5551234", 0, &params);
  ASSERT_GT(request, 0);
  ASSERT_TRUE(Await(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));
  ASSERT_TRUE(Await(LINE_REPLY, static_cast<DWORD_PTR>(request)));
  // Exactly DIALING then CONNECTED; no DIALTONE state is reported.
  EXPECT_EQ(CallStates(), (std::vector<DWORD_PTR>{LINECALLSTATE_DIALING, LINECALLSTATE_CONNECTED}));
  for (const Message& m : g_messages) {
    EXPECT_EQ(m.instance, 77u);
    if (m.msg == LINE_REPLY) { EXPECT_EQ(m.param2, 0u); }
    if (m.msg == LINE_CALLSTATE) { EXPECT_EQ(m.device, call); }
  }
  // Confirms that the modem was sent "ATD" followed by the number.
  EXPECT_TRUE(ModemSaw("cmd ATD5551234"));

  DataModem* modem = nullptr;
  // A wrong device class is refused, and no handle is given out.
  EXPECT_EQ(lineGetID(line, 0, call, LINECALLSELECT_CALL, &modem, "comm/other"), LINEERR_INVALDEVICECLASS);
  ASSERT_EQ(lineGetID(line, 0, call, LINECALLSELECT_CALL, &modem, "comm/datamodem"), 0);
  ptypair::FarEnd relay(far_.b());
  DWORD written = 0;
  // Bytes written to the lent port reach the far side of the pair, which the test reads as relay.
  ASSERT_TRUE(modem->port().Write(">5RF:\r", 6, &written));
  EXPECT_EQ(relay.Receive(6), ">5RF:\r");
  ASSERT_TRUE(relay.Send("<5F:X\r\n"));
  std::string got;
  // Reads for up to 500 × 10 ms until all 7 bytes are in. Each chunk is also passed to Received,
  // as the holder must do. With no "NO CARRIER" line in the data, the call stays CONNECTED
  // (checked below).
  for (int i = 0; i < 500 && got.size() < 7; ++i) {
    char buffer[16];
    DWORD n = 0;
    modem->port().ReadAvailable(buffer, sizeof buffer, &n);
    got.append(buffer, n);
    modem->Received(std::string_view(buffer, n));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, "<5F:X\r\n");
  // The handle must be closed before the call is dropped.
  modem->Close();

  LINECALLSTATUS status;
  ASSERT_EQ(lineGetCallStatus(call, &status), 0);
  EXPECT_EQ(status.dwCallState, LINECALLSTATE_CONNECTED);
  // The far end is still up, so the drop sends "+++" and then "ATH0"; the modem logs these as
  // escape and hangup command.
  LONG drop = lineDrop(call, nullptr, 0);
  ASSERT_GT(drop, 0);
  ASSERT_TRUE(Await(LINE_REPLY, static_cast<DWORD_PTR>(drop)));
  EXPECT_TRUE(Await(LINE_CALLSTATE, LINECALLSTATE_IDLE));
  EXPECT_TRUE(ModemSaw("escape"));
  EXPECT_TRUE(ModemSaw("hangup command"));
  ASSERT_EQ(lineGetCallStatus(call, &status), 0);
  EXPECT_EQ(status.dwCallState, LINECALLSTATE_IDLE);
  EXPECT_EQ(lineClose(line), 0);
  // lineClose forgets the call, so its handle is no longer valid.
  EXPECT_EQ(lineGetCallStatus(call, &status), LINEERR_INVALCALLHANDLE);
  EXPECT_EQ(lineShutdown(app_), 0);
}

TEST_F(Telephony, TheFarEndsDropIsSeenInWhatTheHolderReads) {
  ConfigureModem("Bench modem", "COM7");
  HLINE line = OpenLine();
  HCALL call = 0;
  ASSERT_GT(lineMakeCall(line, &call, "5551234", 0, nullptr), 0);
  ASSERT_TRUE(Await(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));
  DataModem* modem = nullptr;
  ASSERT_EQ(lineGetID(line, 0, call, LINECALLSELECT_CALL, &modem, "comm/datamodem"), 0);
  std::string error;
  // The simulated modem drops the far end and reports "NO CARRIER" on the port. The only way the
  // layer learns of it is through Received.
  ASSERT_TRUE(modem_.ScriptLine("hangup", &error));
  // Read a byte at a time: the modem's line may come in pieces.
  for (int i = 0; i < 2000 && LastState() != LINECALLSTATE_DISCONNECTED; ++i) {
    char c = 0;
    DWORD n = 0;
    modem->port().ReadAvailable(&c, 1, &n);
    if (n) modem->Received(std::string_view(&c, 1));
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Delivers the DISCONNECTED message without blocking, so LastState can end the loop.
    ServeLineMessages(0);
  }
  EXPECT_EQ(LastState(), LINECALLSTATE_DISCONNECTED);
  modem->Close();
  // Even after the far end has gone, a drop is still needed; here only "ATH0" is sent. It still
  // replies and moves the call to IDLE.
  LONG drop = lineDrop(call, nullptr, 0);
  ASSERT_GT(drop, 0);
  ASSERT_TRUE(Await(LINE_REPLY, static_cast<DWORD_PTR>(drop)));
  EXPECT_TRUE(Await(LINE_CALLSTATE, LINECALLSTATE_IDLE));
  EXPECT_EQ(lineClose(line), 0);
  lineShutdown(app_);
}

TEST_F(Telephony, DialsThatFailEndDisconnected) {
  ConfigureModem("Bench modem", "COM7");
  struct Case {
    const char* number;
    std::vector<DWORD_PTR> states;
  } cases[] = {
      {"666", {LINECALLSTATE_DIALING, LINECALLSTATE_BUSY, LINECALLSTATE_DISCONNECTED}},
      {"777", {LINECALLSTATE_DIALING, LINECALLSTATE_DISCONNECTED}},
  };
  HLINE line = OpenLine();
  for (const Case& c : cases) {
    g_messages.clear();
    HCALL call = 0;
    ASSERT_GT(lineMakeCall(line, &call, c.number, 0, nullptr), 0) << c.number;
    ASSERT_TRUE(Await(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED)) << c.number;
    EXPECT_EQ(CallStates(), c.states) << c.number;
    DataModem* modem = nullptr;
    // A disconnected call has no port to lend.
    EXPECT_EQ(lineGetID(line, 0, call, LINECALLSELECT_CALL, &modem, "comm/datamodem"), LINEERR_INVALCALLSTATE);
    // A second call on the line waits until the first one is closed.
    HCALL other = 0;
    // The disconnected call still occupies the line until the line is closed.
    EXPECT_EQ(lineMakeCall(line, &other, "5551234", 0, nullptr), LINEERR_CALLUNAVAIL);
    EXPECT_EQ(lineClose(line), 0);
    DWORD version = kHighestVersion;
    // Reopens into the same line variable, so the next case dials on a fresh line.
    ASSERT_EQ(lineOpen(app_, 0, &line, version, 77, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM), 0);
    // The closed line's call hangs up by itself and lets the modem's port go.
    bool free = false;
    // Polls up to 500 × 10 ms = 5 s until COM7 can be opened again.
    for (int i = 0; i < 500 && !free; ++i) {
      free = serial::Port::Open("COM7") != nullptr;
      if (!free) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(free) << c.number;
  }
  lineShutdown(app_);
}

TEST_F(Telephony, NoModemOrABusyPortRefusesTheCallAtOnce) {
  // Preset to 5 so the check below shows that lineInitialize wrote 0, since no modem is configured
  // yet.
  DWORD devices = 5;
  ASSERT_EQ(lineInitialize(&app_, &Callback, "test", &devices), 0);
  EXPECT_EQ(devices, 0u);
  HLINE line = 0;
  EXPECT_EQ(lineOpen(app_, 0, &line, kHighestVersion, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM),
            LINEERR_BADDEVICEID);
  lineShutdown(app_);

  ConfigureModem("Bench modem", "COM7");
  line = OpenLine();
  // Holds COM7 open, so the call cannot open the modem's port. It is refused at once with an error
  // instead of a request identifier.
  auto holder = serial::Port::Open("COM7");
  ASSERT_TRUE(holder);
  HCALL call = 0;
  EXPECT_EQ(lineMakeCall(line, &call, "5551234", 0, nullptr), LINEERR_RESOURCEUNAVAIL);
  lineShutdown(app_);
}

}  // namespace
}  // namespace tqv::telephony
