// The modem's command interpreter and call states, on a clock of the test's
// own: commands and their results, the number table, the "+++" escape with
// its guard time, and the three ways a call ends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/modemsim/modem_model.h"

namespace modemsim {
namespace {

// Records each Open and Close as "open DEVICE" or "close" in calls. Open fails only for
// "/nonexistent", so a connect entry naming it takes the path where the far line cannot open.
class RecordingLine : public FarLine {
 public:
  bool Open(const std::string& device) override {
    calls.push_back("open " + device);
    return device != "/nonexistent";
  }
  void Close() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

class ModemTest : public ::testing::Test {
 protected:
  // Stops once start reaches the end, so a trailing newline adds no empty line. The first line
  // ScriptLine rejects fails the test with its error.
  void Script(const std::string& lines) {
    size_t start = 0;
    while (start < lines.size()) {
      size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      std::string error;
      ASSERT_TRUE(modem.ScriptLine(lines.substr(start, end - start), &error)) << error;
      start = end + 1;
    }
  }
  // Sends bytes at the current time, then lets the time run on by ms.
  std::string Send(const std::string& bytes, int64_t ms = 0) {
    modem.FromDte(bytes, now);
    // The Tick at the sending time delivers anything due at once, such as a dial result with no
    // delay, before the clock moves.
    modem.Tick(now);
    Advance(ms);
    return modem.TakeToDte();
  }
  void Advance(int64_t ms) {
    // Steps of 10 ms, each followed by a Tick, so timed events come at most 10 ms late. A span
    // that is not a multiple rounds up: 15 gives two steps, or 20 ms.
    for (int64_t i = 0; i < ms; i += 10) {
      now += 10;
      modem.Tick(now);
    }
  }
  // Dials number with echo off and returns what the modem answered.
  std::string Dial(const std::string& number, int64_t ms = 0) {
    // The answer to ATE0 is thrown away, so the result holds only what the dial produced.
    Send("ATE0\r");
    return Send("ATD" + number + "\r", ms);
  }

  RecordingLine line;
  ModemModel modem{line};
  int64_t now = 5000;
};

// Shows the answer forms. Verbose results are framed as "\r\nOK\r\n", V0 gives bare codes ended by
// "\r" (0 OK, 4 ERROR) and Q1 gives none. Z and &F restore echo, as the echoed "AT" after them
// shows. S7? answers three digits, "045".
TEST_F(ModemTest, AnswersCommandsWithEchoAndResultForms) {
  struct Case {
    const char* input;
    const char* answer;
  } cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"at\r", "at\r\r\nOK\r\n"},
      {"ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
      {"ATE0V0\rAT\rATK\r", "ATE0V0\r0\r0\r4\r"},
      {"ATE0Q1\rAT\rATK\r", "ATE0Q1\r"},
      {"ATE0\rATZ\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n"},
      {"ATE0V0\rAT&F\rAT\r", "ATE0V0\r0\r\r\nOK\r\nAT\r\r\nOK\r\n"},
      {"ATE0\rAT&C1&D2 X4 M0 S0=0\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
      {"ATE0\rATS7=45S7?\r", "ATE0\r\r\nOK\r\n\r\n045\r\n\r\nOK\r\n"},
      {"ATE0\rATK\rATH1\rATD\rATS\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n\r\nERROR\r\n\r\nERROR\r\n\r\nERROR\r\n"},
      {"ATE0\rATH\rATH0\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n"},
      {"ATE0\rATO\r", "ATE0\r\r\nOK\r\n\r\nNO CARRIER\r\n"},
      // Lines without AT are ignored; noise before AT is skipped; backspace edits.
      {"ATE0\rhello\r\nxxAT\rAX\bT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n"},
  };
  // A fresh model for each case keeps E0, V0 or Q1 from one case out of the next.
  for (const Case& c : cases) {
    RecordingLine fresh;
    ModemModel m(fresh);
    m.FromDte(c.input, 0);
    EXPECT_EQ(m.TakeToDte(), c.answer) << c.input;
  }
}

// "T555-1234" and "P555 1234" match 5551234 because only digits count, and "W*31#,0;" becomes
// "*31#0". A failing Open still shows its call but gives NO CARRIER and no online state.
TEST_F(ModemTest, DialGivesTheResultOfTheNumberTable) {
  struct Case {
    const char* script;
    const char* dial;
    const char* answer;
    const char* lineCall;
  } cases[] = {
      {"number 5551234 connect /dev/pts/7 text CONNECT 9600", "T555-1234", "\r\nCONNECT 9600\r\n", "open /dev/pts/7"},
      {"number 5551234 connect /dev/pts/7", "5551234", "\r\nCONNECT\r\n", "open /dev/pts/7"},
      {"number 5551234 busy", "P555 1234", "\r\nBUSY\r\n", ""},
      {"number 5551234 noanswer", "5551234", "\r\nNO ANSWER\r\n", ""},
      {"number 5551234 nodialtone", "5551234", "\r\nNO DIALTONE\r\n", ""},
      {"number 5551234 connect /dev/pts/7", "999", "\r\nNO CARRIER\r\n", ""},
      {"default busy", "999", "\r\nBUSY\r\n", ""},
      {"number 5551234 connect /dev/pts/7\ndialtone off", "5551234", "\r\nNO DIALTONE\r\n", ""},
      {"number 5551234 connect /nonexistent", "5551234", "\r\nNO CARRIER\r\n", "open /nonexistent"},
      {"number *31#0 connect /dev/pts/2", "W*31#,0;", "\r\nCONNECT\r\n", "open /dev/pts/2"},
  };
  for (const Case& c : cases) {
    RecordingLine fresh;
    ModemModel m(fresh);
    std::string script = c.script, error;
    for (size_t start = 0, end; start < script.size(); start = end + 1) {
      end = script.find('\n', start);
      if (end == std::string::npos) end = script.size();
      ASSERT_TRUE(m.ScriptLine(script.substr(start, end - start), &error)) << error;
    }
    m.FromDte(std::string("ATE0\rATD") + c.dial + "\r", 0);
    // A single Tick at time 0 delivers results that carry no delay.
    m.Tick(0);
    std::string answer = m.TakeToDte();
    // With echo off, the dial's result is whatever follows the OK of ATE0.
    EXPECT_EQ(answer.substr(answer.find("OK\r\n") + 4), c.answer) << c.script;
    std::string calls;
    for (const auto& call : fresh.calls) calls += call;
    EXPECT_EQ(calls, c.lineCall) << c.script;
    EXPECT_EQ(m.state() == ModemModel::State::kOnline, std::string(c.answer).find("CONNECT") != std::string::npos);
  }
}

TEST_F(ModemTest, ResultComesAfterTheNumbersDelayUnlessAKeyAbortsTheDial) {
  Script("number 1 connect /dev/pts/7 delay 500\nnumber 2 busy delay 300");
  // The dial starts at 5000 and its result is due at 5500. After 400 ms the clock is 5400, so 100
  // ms remain.
  EXPECT_EQ(Dial("1", 400), "");
  EXPECT_EQ(modem.state(), ModemModel::State::kDialling);
  EXPECT_EQ(modem.NextTickIn(now), 100);
  Advance(100);
  EXPECT_EQ(modem.TakeToDte(), "\r\nCONNECT\r\n");

  RecordingLine other;
  ModemModel busy(other);
  std::string error;
  ASSERT_TRUE(busy.ScriptLine("number 2 busy delay 300", &error));
  busy.FromDte("ATE0\rATD2\r", 0);
  busy.TakeToDte();
  // Any byte during the dial aborts it. The Tick at 400, past the 300 ms delay, then gives
  // nothing, because the aborted dial's result is dropped.
  busy.FromDte("x", 100);
  EXPECT_EQ(busy.TakeToDte(), "\r\nNO CARRIER\r\n");
  busy.Tick(400);
  EXPECT_EQ(busy.TakeToDte(), "");
  EXPECT_EQ(busy.state(), ModemModel::State::kCommand);
}

TEST_F(ModemTest, OnlineBytesPassBothWays) {
  Script("number 1 connect /dev/pts/7");
  Dial("1");
  Send(">5RF:25\r");
  EXPECT_EQ(modem.TakeToLine(), ">5RF:25\r");
  modem.FromLine("<5F:VKX720:1C\r\n");
  EXPECT_EQ(modem.TakeToDte(), "<5F:VKX720:1C\r\n");
  // Commands are data now.
  Send("ATH\r");
  // Online, the whole of "ATH\r" goes to the line as data, and the call stays up.
  EXPECT_EQ(modem.TakeToLine(), "ATH\r");
  EXPECT_EQ(modem.state(), ModemModel::State::kOnline);
}

TEST_F(ModemTest, EscapeNeedsTheGuardTimeOnBothSides) {
  Script("number 1 connect /dev/pts/7\nguard 200");
  Dial("1");
  struct Case {
    int64_t before;  // silence before the pluses
    const char* bytes;
    int64_t after;
    const char* toLine;
    bool escaped;
  } cases[] = {
      {300, "+++", 300, "", true},
      {100, "+++", 300, "+++", false},   // too soon after data
      {300, "+++x", 300, "+++x", false},  // data follows at once
      {300, "++", 300, "++", false},      // two are no escape
      {300, "++++", 300, "++++", false},
  };
  // The cases run one after another on the same call. After each escape, ATO goes back online so
  // that the next case starts online.
  for (const Case& c : cases) {
    // "d" is the last data byte, so "before" is the silence ahead of the pluses. With guard 200,
    // 300 ms qualifies and 100 ms does not.
    Send("d", c.before);
    // Discards the "d" so that the check sees only this case's bytes.
    modem.TakeToLine();
    std::string answer = Send(c.bytes, c.after);
    // A failed escape releases the held pluses to the line together with anything that followed
    // them.
    EXPECT_EQ(modem.TakeToLine(), c.toLine) << c.bytes << " after " << c.before;
    EXPECT_EQ(modem.state() == ModemModel::State::kOnlineCommand, c.escaped) << c.bytes;
    if (modem.state() == ModemModel::State::kOnlineCommand) {
      EXPECT_EQ(answer, "\r\nOK\r\n");
      EXPECT_EQ(Send("ATO\r"), "\r\nCONNECT\r\n");
    }
  }
}

// The cause is kept in the events: "hangup command" for ATH, "hangup dtr" for a drop that sends
// nothing to the computer, and "hangup far" with NO CARRIER.
TEST_F(ModemTest, CallEndsByAthDtrDropOrFarEnd) {
  Script("number 1 connect /dev/pts/7\nguard 100");
  // ATH after the escape.
  Dial("1", 200);
  // Dial waited 200 ms after CONNECT, longer than the 100 ms guard, so these pluses count as an
  // escape.
  EXPECT_EQ(Send("+++", 200), "\r\nOK\r\n");
  EXPECT_EQ(Send("ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(line.calls.back(), "close");
  EXPECT_EQ(modem.state(), ModemModel::State::kCommand);
  // DTR drop: the call ends silently; the modem keeps its settings.
  Send("ATD1\r");
  EXPECT_EQ(modem.state(), ModemModel::State::kOnline);
  modem.DteDropped();
  EXPECT_EQ(modem.state(), ModemModel::State::kCommand);
  EXPECT_EQ(line.calls.back(), "close");
  EXPECT_EQ(modem.TakeToDte(), "");
  // The far end drops: NO CARRIER.
  Send("ATD1\r");
  modem.TakeToDte();
  std::string error;
  ASSERT_TRUE(modem.ScriptLine("hangup", &error));
  EXPECT_EQ(modem.TakeToDte(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.state(), ModemModel::State::kCommand);
  std::vector<std::string> hangups;
  for (const auto& e : modem.TakeEvents())
    if (e.rfind("hangup", 0) == 0) hangups.push_back(e);
  EXPECT_EQ(hangups, (std::vector<std::string>{"hangup command", "hangup dtr", "hangup far"}));
  // Dialling again while the escaped call is up is refused.
  Send("ATD1\r", 200);
  // The call dialled above is up but escaped; ATD then answers ERROR instead of dialling.
  EXPECT_EQ(Send("+++", 200), "\r\nOK\r\n");
  EXPECT_EQ(Send("ATD1\r"), "\r\nERROR\r\n");
}

TEST_F(ModemTest, AmpersandD0KeepsTheCallWhenDtrDrops) {
  Script("number 1 connect /dev/pts/7\nguard 100");
  struct Case {
    const char* setup;  // echoed  // sent before the dial
    bool callStays;
  };
  // &D0 holds only if nothing after it resets DTR handling. A later &D1 or &D2, &F or Z in the
  // same line cancels it, while &C1 before it does not.
  const Case cases[] = {
      {"AT&D0\r", true},     {"AT&D2\r", false}, {"AT&D0&D1\r", false},
      {"AT&D0&F\r", false},  {"AT&D0Z\r", false}, {"AT&C1&D0\r", true},
  };
  for (const Case& c : cases) {
    // The setup is echoed because each earlier case ended with AT&F, which turns echo back on.
    EXPECT_EQ(Send(c.setup), std::string(c.setup) + "\r\nOK\r\n") << c.setup;
    Send("ATD1\r");
    ASSERT_EQ(modem.state(), ModemModel::State::kOnline) << c.setup;
    // Cleared so that the check sees only what DteDropped itself did to the far line.
    line.calls.clear();
    modem.DteDropped();
    if (c.callStays) {
      EXPECT_EQ(modem.state(), ModemModel::State::kOnline) << c.setup;
      EXPECT_TRUE(line.calls.empty()) << c.setup;
      // Bytes still pass once the computer is back.
      modem.FromDte(">5RF:25\r", 0);
      EXPECT_EQ(modem.TakeToLine(), ">5RF:25\r") << c.setup;
      std::string error;
      // The far hangup ends the kept call, so every case starts its dial from command mode.
      ASSERT_TRUE(modem.ScriptLine("hangup", &error));
    } else {
      EXPECT_EQ(modem.state(), ModemModel::State::kCommand) << c.setup;
      EXPECT_EQ(line.calls, std::vector<std::string>{"close"}) << c.setup;
    }
    modem.TakeToDte();
    // AT&F returns the settings to their defaults, &D included, before the next case.
    Send("AT&F\r");
  }
  // Only &D0 to &D3 exist.
  EXPECT_EQ(Send("AT&D4\r"), "AT&D4\r\r\nERROR\r\n");
}

// Each rejected line must appear in its error text. Blank lines and indented comment lines are
// accepted.
TEST_F(ModemTest, ScriptErrorsNameTheLine) {
  const char* bad[] = {"number", "number 1", "number x busy", "number 1 connect", "number 1 ring",
                       "number 1 busy delay x", "number 1 busy later", "default connect", "dialtone maybe",
                       "guard", "frobnicate"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(modem.ScriptLine(text, &error)) << text;
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(modem.ScriptLine("  # a comment", &error));
  EXPECT_TRUE(modem.ScriptLine("", &error));
}

}  // namespace
}  // namespace modemsim
