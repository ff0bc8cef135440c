/*
 * Carries out one modem request for a station folder. Run first checks the request, then
 * ReadStation parses PHN-STN.DAT and SPIN.CNF through Lines and Value. Next the numbered COM port
 * is opened and given the station's line settings, and Dial or HangUp runs the AT dialogue over
 * it. Every outcome, including the early failures, becomes a numbered result line. Failure maps
 * modem answers to these lines, and Run writes the line to MDM-RES.TMP in the folder and returns
 * it.
 */
#include "outside/telvix/telvix.h"

#include <cctype>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/serial/serial.h"
#include "platform/telephony/at_dialogue.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace telvix {
namespace {

// Splits a file into lines, uppercasing the text and dropping every carriage return, space and
// tab, so "PHONE_NO = 0123 456" becomes "PHONE_NO=0123456". The appended newline flushes a last
// line that has none. A readable file always yields at least one line, so an empty result means
// only that reading failed.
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

// True when the line starts with key, giving the rest as value; keys must be uppercase because
// Lines uppercased the text.
bool Value(const std::string& line, const char* key, std::string& value) {
  const std::string k(key);
  if (line.compare(0, k.size(), k) != 0) return false;
  value = line.substr(k.size());
  return true;
}

namespace at = tqv::telephony::at;

bool Command(tqv::serial::Port& port, const std::string& command, const Timing& timing, std::string& answer) {
  return at::Command(port, command, timing.commandMs, answer);
}

// Maps a modem answer to a numbered result line; answers not listed, such as ERROR, become 5, and
// a missing reply drops the answer text.
std::string Failure(const std::string& answer) {
  switch (at::OutcomeOf(answer)) {
    case at::DialOutcome::kBusy: return "1 " + answer;
    case at::DialOutcome::kNoCarrier: return "2 " + answer;
    case at::DialOutcome::kNoDialtone: return "3 " + answer;
    case at::DialOutcome::kNoAnswer: return "4 " + answer;
    case at::DialOutcome::kNoReply: return "6 NO REPLY";
    default: return "5 " + answer;
  }
}

}  // namespace

bool ReadStation(const std::string& folder, Station& station) {
  const std::vector<std::string> phone = Lines(tqv::fs::Join(folder, "PHN-STN.DAT"));
  if (phone.empty()) return false;
  std::string v;
  for (const std::string& line : phone) {
    // The last PHONE_NO line wins, cut to 30 characters.
    if (Value(line, "PHONE_NO=", v)) station.phone = v.substr(0, 30);
  }
  for (const std::string& line : Lines(tqv::fs::Join(folder, "SPIN.CNF"))) {
    if (Value(line, "DEVICE=", v)) {
      // The port number is read from the first digit on, so "COM3" gives 3 and "COM12" gives 12;
      // with no digit the port becomes 0.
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
  // Each AT command must be answered before the next is sent; a failed command ends the dialogue
  // with its mapped failure line.
  if (!Command(port, "ATZ", timing, answer)) return Failure(answer);
  if (!Command(port, "AT&D0", timing, answer)) return Failure(answer);
  // The dial command is sent without the command wait, because the modem answers only after the
  // call attempt; that answer is read with the longer answerMs.
  at::Send(port, "ATDT" + phone + "\r");
  answer = at::ReadLine(port, timing.answerMs);
  // Only an answer starting with CONNECT counts as success: "CONNECT 9600" gives "0 CONNECT 9600".
  if (answer.rfind("CONNECT", 0) == 0) return "0 " + answer;
  return Failure(answer);
}

std::string HangUp(tqv::serial::Port& port, const Timing& timing) {
  // The escape must come between guard silences before ATH0 is sent, so the modem takes ATH0 as a
  // command.
  at::Escape(port, timing.guardMs, timing.commandMs);
  std::string answer;
  if (!Command(port, "ATH0", timing, answer)) return Failure(answer);
  return "0 OK";
}

std::string Run(const std::string& request, const std::string& folder, const Timing& timing) {
  std::string result;
  Station station;
  // The request is checked before any file or port is touched, so an unknown request needs no
  // station files.
  if (request != "D" && request != "H") {
    result = "9 UNKNOWN REQUEST";
  } else if (!ReadStation(folder, station)) {
    result = "8 NO STATION FILES";
  } else if (auto port = tqv::serial::Port::Open("COM" + std::to_string(station.port)); !port) {
    result = "7 CANNOT OPEN COM" + std::to_string(station.port);
  } else {
    tqv::serial::LineSettings settings;
    // Starting from the port's current settings keeps every field the station files do not set.
    port->GetSettings(&settings);
    settings.bitRate = static_cast<DWORD>(station.baud);
    // Only exactly 7 data bits or 2 stop bits are kept; any other value means 8 bits or one stop
    // bit, and a parity other than E or O means none.
    settings.dataBits = static_cast<BYTE>(station.dataBits == 7 ? 7 : 8);
    settings.stopBits = station.stopBits == 2 ? tqv::serial::StopBits::kTwo : tqv::serial::StopBits::kOne;
    const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(station.parity)));
    settings.parity = p == 'E' ? tqv::serial::Parity::kEven : p == 'O' ? tqv::serial::Parity::kOdd
                                                                         : tqv::serial::Parity::kNone;
    port->Configure(settings);
    result = request == "D" ? Dial(*port, station.phone, timing) : HangUp(*port, timing);
  }
  // The result file is written on every path, including the early failures above.
  tqv::fs::WriteFileAtomic(tqv::fs::Join(folder, "MDM-RES.TMP"), result + "\r\n");
  return result;
}

}  // namespace telvix
