#include "outside/telvix/telvix.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/serial/serial.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace telvix {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& path) {
  std::string text;
  std::vector<std::string> out;
  if (!tqv::fs::ReadFileBytes(path, text)) return out;
  std::string line;
  for (char c : text + "\n") {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r' && c != ' ' && c != '\t') {
      line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

bool Value(const std::string& line, const char* key, std::string& value) {
  const std::string k(key);
  if (line.compare(0, k.size(), k) != 0) return false;
  value = line.substr(k.size());
  return true;
}

void Send(tqv::serial::Port& port, const std::string& text) {
  DWORD written = 0;
  port.Write(text.data(), static_cast<DWORD>(text.size()), &written);
}

// The next non-empty line from the modem that is not the echo of a command;
// "" when none came within the time.
std::string ReadLine(tqv::serial::Port& port, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (Clock::now() < end) {
    char c = 0;
    DWORD got = 0;
    if (!port.ReadAvailable(&c, 1, &got) || got == 0) {
      port.Idle(20);
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.compare(0, 2, "AT") != 0 && line != "+++") return line;
      line.clear();
      continue;
    }
    line += c;
  }
  return "";
}

bool Command(tqv::serial::Port& port, const std::string& command, const Timing& timing, std::string& answer) {
  Send(port, command + "\r");
  answer = ReadLine(port, timing.commandMs);
  return answer == "OK";
}

std::string Failure(const std::string& answer) {
  static const struct {
    const char* text;
    int code;
  } kAnswers[] = {{"BUSY", 1}, {"NO CARRIER", 2}, {"NO DIALTONE", 3}, {"NO DIAL TONE", 3}, {"NO ANSWER", 4},
                  {"ERROR", 5}};
  if (answer.empty()) return "6 NO REPLY";
  for (const auto& a : kAnswers) {
    if (answer.rfind(a.text, 0) == 0) return std::to_string(a.code) + " " + answer;
  }
  return "5 " + answer;
}

void Pause(tqv::serial::Port& port, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buffer[64];
  while (Clock::now() < end) {
    DWORD got = 0;
    port.ReadAvailable(buffer, sizeof buffer, &got);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool ReadStation(const std::string& folder, Station& station) {
  const std::vector<std::string> phone = Lines(tqv::fs::Join(folder, "PHN-STN.DAT"));
  if (phone.empty()) return false;
  std::string v;
  for (const std::string& line : phone) {
    if (Value(line, "PHONE_NO=", v)) station.phone = v.substr(0, 30);
  }
  for (const std::string& line : Lines(tqv::fs::Join(folder, "SPIN.CNF"))) {
    if (Value(line, "DEVICE=", v)) {
      const size_t digit = v.find_first_of("0123456789");
      station.port = digit == std::string::npos ? 0 : tqv::text::AtoI(v.substr(digit));
    } else if (Value(line, "BAUD_RATE=", v)) {
      station.baud = static_cast<unsigned long>(tqv::text::AtoI(v));
    } else if (Value(line, "PARITY=", v) && !v.empty()) {
      station.parity = v[0];
    } else if (Value(line, "WORD_LENGTH=", v)) {
      station.dataBits = tqv::text::AtoI(v);
    } else if (Value(line, "STOP_BITS=", v)) {
      station.stopBits = tqv::text::AtoI(v);
    }
  }
  return true;
}

std::string Dial(tqv::serial::Port& port, const std::string& phone, const Timing& timing) {
  std::string answer;
  if (!Command(port, "ATZ", timing, answer)) return Failure(answer);
  if (!Command(port, "AT&D0", timing, answer)) return Failure(answer);
  Send(port, "ATDT" + phone + "\r");
  answer = ReadLine(port, timing.answerMs);
  if (answer.rfind("CONNECT", 0) == 0) return "0 " + answer;
  return Failure(answer);
}

// After "+++": the modem answers "OK" once it has heard a guard time of
// silence, counted from when it read the "+"s, which on a busy machine is
// later than they were written. Waits at least the guard time and then for
// that "OK", at most a command's time more: a command sent before the modem
// has left the connection would go to the far end as data.
void AwaitEscape(tqv::serial::Port& port, const Timing& timing) {
  const auto start = Clock::now();
  const auto guardEnd = start + std::chrono::milliseconds(timing.guardMs);
  const auto end = guardEnd + std::chrono::milliseconds(timing.commandMs);
  bool escaped = false;
  while (!escaped && Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    escaped = ReadLine(port, static_cast<int>(std::max<long long>(left, 1))) == "OK";
  }
  const auto now = Clock::now();
  if (now < guardEnd) {
    Pause(port, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(guardEnd - now).count()));
  }
}

std::string HangUp(tqv::serial::Port& port, const Timing& timing) {
  Pause(port, timing.guardMs);
  Send(port, "+++");
  AwaitEscape(port, timing);
  std::string answer;
  if (!Command(port, "ATH0", timing, answer)) return Failure(answer);
  return "0 OK";
}

std::string Run(const std::string& request, const std::string& folder, const Timing& timing) {
  std::string result;
  Station station;
  if (request != "D" && request != "H") {
    result = "9 UNKNOWN REQUEST";
  } else if (!ReadStation(folder, station)) {
    result = "8 NO STATION FILES";
  } else if (auto port = tqv::serial::Port::Open("COM" + std::to_string(station.port)); !port) {
    result = "7 CANNOT OPEN COM" + std::to_string(station.port);
  } else {
    tqv::serial::LineSettings settings;
    port->GetSettings(&settings);
    settings.bitRate = static_cast<DWORD>(station.baud);
    settings.dataBits = static_cast<BYTE>(station.dataBits == 7 ? 7 : 8);
    settings.stopBits = station.stopBits == 2 ? tqv::serial::StopBits::kTwo : tqv::serial::StopBits::kOne;
    const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(station.parity)));
    settings.parity = p == 'E' ? tqv::serial::Parity::kEven : p == 'O' ? tqv::serial::Parity::kOdd
                                                                         : tqv::serial::Parity::kNone;
    port->Configure(settings);
    result = request == "D" ? Dial(*port, station.phone, timing) : HangUp(*port, timing);
  }
  tqv::fs::WriteFileAtomic(tqv::fs::Join(folder, "MDM-RES.TMP"), result + "\r\n");
  return result;
}

}  // namespace telvix
