// The string table and the one logging function: codes by severity, the
// display switches, the event log in service mode.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qrbbus/app/qrb_log.h"
#include "qrbbus/app/qrb_texts.h"

namespace qrbbus {
namespace {

TEST(QrbTexts, NumberedTextsAndTheirCodes) {
  EXPECT_STREQ(LoadQrbString(13211), "BaudRate");
  EXPECT_STREQ(LoadQrbString(13322), ".\\\\EVENT.LOG");
  EXPECT_STREQ(LoadQrbString(16002), "QRBBUS");
  EXPECT_STREQ(LoadQrbString(15244), "Update Interval must be 50 - 86400000 ms (86400000 ms = 24 h)");
  EXPECT_STREQ(LoadQrbString(10942), "%s: Bad checksum in response from slave:%d(?), expecting:%02X, got:%s");
  EXPECT_EQ(LoadQrbString(0), nullptr);
  EXPECT_EQ(LoadQrbString(12345), nullptr);
  EXPECT_EQ(LogCode(txt::kConnectionEstablished), 10962);  // information
  EXPECT_EQ(LogCode(txt::kInvalidParameters), 30920);      // warning
  EXPECT_EQ(LogCode(txt::kConnectionLost), 50963);         // error
  EXPECT_EQ(LogCode(txt::kCannotConnectPort), 40001);      // error without a number
  EXPECT_EQ(LogCode(txt::kReadOnlyPoke), 0);               // the toolkit's log only
}

TEST(QrbLog, SwitchesDecideAndServiceModeAddsTheEventLog) {
  QrbLog log;
  std::vector<std::string> toolkit;
  std::vector<std::pair<int, std::string>> events;
  log.SetToolkitLog([&](std::string_view t) { toolkit.emplace_back(t); });
  log.Log<txt::kConnectionLost>(Display::kErrors, std::string("COM1"), 5);
  log.Log<txt::kConnectionEstablished>(Display::kEvents, std::string("COM1"), 5);  // events are off
  ASSERT_EQ(toolkit.size(), 1u);
  EXPECT_EQ(toolkit[0], "COM1: Connection lost with slave:5");

  log.SetEventLog([&](int code, std::string_view t) { events.emplace_back(code, t); });
  log.switches().showEvents = true;
  log.switches().showErrors = false;
  log.Log<txt::kConnectionLost>(Display::kErrors, std::string("COM1"), 5);
  log.Log<txt::kReceivedEvent>(Display::kEvents, std::string("COM1"), 5, std::string("12.345 0E54"));
  log.Log<txt::kEventWriteError>(Display::kEventsOrErrors);
  log.Log<txt::kReadOnlyPoke>(Display::kAlways, std::string("COM1"), 5, 0, 'F', 0);
  ASSERT_EQ(toolkit.size(), 4u);
  EXPECT_EQ(toolkit[3], "COM1: Slave:5, point:0F0, is read-only, poke rejected");
  ASSERT_EQ(events.size(), 2u);  // code 0 stays out of the event log
  EXPECT_EQ(events[0], std::make_pair(10960, std::string("COM1: Slave:5, received event:'12.345 0E54'")));
  EXPECT_EQ(events[1].first, 20001);
}

}  // namespace
}  // namespace qrbbus
