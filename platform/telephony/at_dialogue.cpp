// The AT command dialogue over a serial port.
#include "platform/telephony/at_dialogue.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/serial/serial.h"

namespace tqv::telephony::at {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // Never negative: an end already passed gives 0.
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

void Send(serial::Port& port, const std::string& text) {
  DWORD written = 0;
  port.Write(text.data(), static_cast<DWORD>(text.size()), &written);
}

std::string ReadLine(serial::Port& port, int timeoutMs, const std::atomic<bool>* cancel) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (Clock::now() < end && !(cancel && cancel->load())) {
    char c = 0;
    DWORD got = 0;
    // Reads one byte at a time, so nothing after the line's LF is taken from the port.
    if (!port.ReadAvailable(&c, 1, &got) || got == 0) {
      port.Idle(20);
      continue;
    }
    // Verbose results end with CR LF: the line is taken whole, so that the
    // LF of a CONNECT does not stay behind as the call's first byte.
    if (c == '\r') continue;
    if (c == '\n') {
      // Drops empty lines, lines starting with "AT" and a lone "+++", which are echoes of what was
      // sent.
      if (!line.empty() && line.compare(0, 2, "AT") != 0 && line != "+++") return line;
      line.clear();
      continue;
    }
    line += c;
  }
  // A partial line at the deadline is discarded.
  return "";
}

bool Command(serial::Port& port, const std::string& command, int timeoutMs, std::string& answer) {
  Send(port, command + "\r");
  answer = ReadLine(port, timeoutMs);
  // Only an exact "OK" counts; "ERROR" or silence give false, with the line still in answer.
  return answer == "OK";
}

void Pause(serial::Port& port, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buffer[64];
  while (Clock::now() < end) {
    DWORD got = 0;
    port.ReadAvailable(buffer, sizeof buffer, &got);
    // Sleeps 1 to 10 ms between reads: with 25 ms left it sleeps 10, with 3 left it sleeps 3, and
    // with none left still 1, so the loop ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, std::max(MsLeft(end), 1))));
  }
}

bool AwaitEscape(serial::Port& port, int guardMs, int commandMs) {
  const auto guardEnd = Clock::now() + std::chrono::milliseconds(guardMs);
  const auto end = guardEnd + std::chrono::milliseconds(commandMs);
  bool escaped = false;
  while (!escaped && Clock::now() < end) escaped = ReadLine(port, std::max(MsLeft(end), 1)) == "OK";
  if (Clock::now() < guardEnd) Pause(port, MsLeft(guardEnd));
  return escaped;
}

bool Escape(serial::Port& port, int guardMs, int commandMs) {
  Pause(port, guardMs);
  Send(port, "+++");
  return AwaitEscape(port, guardMs, commandMs);
}

DialOutcome OutcomeOf(const std::string& answer) {
  static const struct {
    const char* text;
    DialOutcome outcome;
  } kAnswers[] = {{"CONNECT", DialOutcome::kConnect},         {"BUSY", DialOutcome::kBusy},
                  {"NO CARRIER", DialOutcome::kNoCarrier},    {"NO DIALTONE", DialOutcome::kNoDialtone},
                  {"NO DIAL TONE", DialOutcome::kNoDialtone}, {"NO ANSWER", DialOutcome::kNoAnswer}};
  // Matches by prefix in table order, so "CONNECT 9600" gives kConnect. An empty answer gives
  // kNoReply, and any other line, "OK" and "ERROR" included, gives kError.
  if (answer.empty()) return DialOutcome::kNoReply;
  for (const auto& a : kAnswers)
    if (answer.rfind(a.text, 0) == 0) return a.outcome;
  return DialOutcome::kError;
}

}  // namespace tqv::telephony::at
