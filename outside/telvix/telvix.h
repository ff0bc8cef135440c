#pragma once
// Telvix, the stand-in for the station monitoring installation's modem
// dialer. Started in a station folder with "D" it reads PHN-STN.DAT and
// SPIN.CNF there, opens the station's port, sends "ATZ", "AT&D0" (the modem
// keeps the call when the port is closed) and "ATDT" + the number, writes
// the result file MDM-RES.TMP (replaced whole) and closes the port without
// ending the call; with "H" it sends "+++" between guard times and "ATH0".
//
// Result lines: "0 CONNECT <rate>" / "0 OK" for success, else a number and
// the modem's answer: 1 BUSY, 2 NO CARRIER, 3 NO DIALTONE, 4 NO ANSWER,
// 5 ERROR, 6 no reply, 7 the port cannot be opened, 8 the station files
// cannot be read, 9 an unknown request.
#include <string>

namespace tqv::serial {
class Port;
}

namespace telvix {

struct Station {
  std::string phone;
  int port = 1;
  unsigned long baud = 1200;
  char parity = 'E';
  int dataBits = 7;
  int stopBits = 2;
};

struct Timing {
  int commandMs = 3000;   // reply to an AT command
  int answerMs = 60000;   // reply to the dial command
  int guardMs = 1000;     // silence around "+++"
};

// The station's telephone number and port settings from the folder's files;
// false when PHN-STN.DAT cannot be read.
bool ReadStation(const std::string& folder, Station& station);
// The dialogue over an open port; the result line.
std::string Dial(tqv::serial::Port& port, const std::string& phone, const Timing& timing);
std::string HangUp(tqv::serial::Port& port, const Timing& timing);
// The whole request ("D" or "H") in the folder: the result line written to
// MDM-RES.TMP there; returns it.
std::string Run(const std::string& request, const std::string& folder, const Timing& timing = {});

}  // namespace telvix
