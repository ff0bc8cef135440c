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

TEST(QrbLog, BytesOutsidePrintableTextAreWrittenEscaped) {
  struct Case {
    std::string text;
    const char* logged;
  } cases[] = {
      {"COM1: plain text ~", "COM1: plain text ~"},
      {"a\r\nb", "a\\x0d\\x0ab"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"\xe4\xff\t", "\\xe4\\xff\\x09"},
  };
  QrbLog log;
  std::vector<std::string> toolkit;
  std::vector<std::string> events;
  log.SetToolkitLog([&](std::string_view t) { toolkit.emplace_back(t); });
  log.SetEventLog([&](int, std::string_view t) { events.emplace_back(t); });
  for (const Case& c : cases) {
    toolkit.clear();
    events.clear();
    log.Write(Display::kAlways, 10960, c.text);
    ASSERT_EQ(toolkit.size(), 1u) << c.logged;
    EXPECT_EQ(toolkit[0], c.logged);
    ASSERT_EQ(events.size(), 1u) << c.logged;
    EXPECT_EQ(events[0], c.logged);
  }
}

TEST(QrbLog, RepeatedTextsAreRateLimitedAndTheirCountFollows) {
  QrbLog log;
  DWORD now = 5000;
  log.SetClock([&] { return now; });
  std::vector<std::string> toolkit;
  std::vector<int> codes;
  log.SetToolkitLog([&](std::string_view t) { toolkit.emplace_back(t); });
  log.SetEventLog([&](int code, std::string_view) { codes.push_back(code); });
  auto count = [&](const std::string& text) {
    int n = 0;
    for (const auto& l : toolkit) n += l == text;
    return n;
  };
  const std::string flood = "COM1: Unexpected message received from slave:5";
  for (int i = 0; i < 1000; ++i) {
    log.Log<txt::kUnexpectedMessage>(Display::kErrors, std::string("COM1"), 5);
    now += 5;  // 200 a second
  }
  // Other texts, and the traces a user asked for, are not held back by it.
  log.Log<txt::kUnexpectedMessage>(Display::kErrors, std::string("COM2"), 5);
  log.switches().showReceive = true;
  for (int i = 0; i < 20; ++i) log.Write(Display::kReceive, 0, "COM1: R(9) <5D:7XX CR LF");
  EXPECT_EQ(count("COM2: Unexpected message received from slave:5"), 1);
  EXPECT_EQ(count("COM1: R(9) <5D:7XX CR LF"), 20);
  // 5 s of the flood: its first lines, then nothing more of it.
  EXPECT_EQ(count(flood), LogLimiter::kLinesPerWindow);
  // Once its window is over, the count of the suppressed lines follows.
  now += LogLimiter::kWindowMs;
  log.Flush();
  EXPECT_EQ(count(flood + " (" + std::to_string(1000 - LogLimiter::kLinesPerWindow) + " more suppressed)"), 1);
  EXPECT_EQ(codes.back(), LogCode(txt::kUnexpectedMessage));
  // A new window lets the text out again.
  log.Log<txt::kUnexpectedMessage>(Display::kErrors, std::string("COM1"), 5);
  EXPECT_EQ(count(flood), LogLimiter::kLinesPerWindow + 1);
}

}  // namespace
}  // namespace qrbbus
