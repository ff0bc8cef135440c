#pragma once
// Relay terminals of the simulator: disturbance recorders and protection
// terminals that keep a list of recordings, as the upload program meets
// them on the bus. A terminal answers, before the plain points of its slave:
//
// - "0F" with its type text and "3V11" with its recorder type (empty: none);
// - the entry of the selected recording: states 1 to 3 "61O1" number,
//   "61O2" date, "61O4" time, "61O3" sequence number, "61O8" trigger text,
//   "61O10" test trigger; states 4 and 5 "7I505", "7I506", "7I508", "7I507",
//   "7I513", "7I515"; state 0 "0M28" with the whole entry ("number,date
//   time,sequence,text,test trigger"); past the last recording the end entry
//   (-1, "00-00-00");
// - writes "0V20:1:" (first recording), "0V18:1:" (next), "0M29:n:"
//   (recording n; an unknown number selects none) and, in states 0 to 4,
//   "0M30:b:" (next block b);
// - states 0 to 4: "0M31" reads the next block of the selected recording's
//   file (empty data after the last); state 5: its zipped recording's size,
//   packets ("NN" packet number and data) and the repeat of the last packet,
//   by codes "0M30", "0M31", "0M32" when its recorder type is "KALMIT 5A",
//   else "0M33", "0M34", "0M35" (the other set is refused);
// - "1V117" (1 when the recording has events) and "62M<i>" its event texts
//   (empty after the last);
// - any other read with the selected recording's own value of that code
//   (and, with defaults on, a value made from the code where the slave has
//   no point of that code).
//
// Bytes go out in groups of three characters carrying 6 bits each in their
// low bits (0x40 set); a packet's odd last byte as a group of two.
//
// Faults: a step to the next entry that does nothing (the list repeats an
// entry), a packet that goes out once under the next packet number, an
// announced size that differs from the zipped recording's.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrbsim/slave_model.h"

namespace qrbsim {

struct SimRecording {
  int number = 0;
  std::string date = "00-00-00";      // "YY-MM-DD"
  std::string time = "00.00.00.000";  // "hh.mm.ss.mmm"
  int sequence = 0;
  std::string trig;
  std::string testTrig = "0";
  std::map<std::string, std::string> points;  // the recording's own values by code
  std::vector<std::string> events;
  std::string file;    // served in blocks
  std::string zipped;  // served in packets
};

struct SimTerminal {
  int state = 1;
  std::string type;
  std::string recorder;  // 3V11; empty: the terminal has no recorder type
  std::vector<SimRecording> recordings;
  size_t blockBytes = 160;
  size_t packetBytes = 160;
  int firstPacket = 0;
  // Reads of codes no recording and no point answers get a value made from
  // the code (DefaultValue), so that a test needs no script for every code.
  bool defaults = false;
  // Faults.
  int repeatEntry = 0;   // steps to the next entry that do nothing
  long skipPacket = -1;  // index of a packet that goes out once under the next number
  long sizeDelta = 0;    // added to the announced size
  // The relay's own state.
  long selected = -1;    // index of the selected recording; -1 none
  size_t nextBlock = 0;
  size_t nextPacket = 0;
  long lastPacket = -1;
};

class TerminalBank {
 public:
  SimTerminal& Add(int address) { return terminals_[address]; }
  SimTerminal* Find(int address);
  SimRecording* FindRecording(int address, int number);

  // The answer of a terminal (an empty inner optional: silence), or
  // nothing when the slave is no terminal or the code is not its own.
  std::optional<std::optional<SimReply>> Answer(Slave& slave, const SimRequest& request);

  // The characters of bytes in groups of three (6 bits each), the odd last
  // byte as a group of two.
  static std::string Encode(const std::string& bytes);
  // A whole number from 0 to 996 made from the code's characters.
  static std::string DefaultValue(const std::string& code);

 private:
  std::optional<SimReply> Read(Slave& slave, SimTerminal& t, const SimRequest& r);
  std::optional<SimReply> Write(Slave& slave, SimTerminal& t, const SimRequest& r);
  std::optional<SimReply> Packet(Slave& slave, SimTerminal& t, long index, bool wrongNumber);

  std::map<int, SimTerminal> terminals_;
};

// The bank of a simulator's state, made (and hooked into its model) on
// first use.
TerminalBank& Terminals(struct SimState& state);

}  // namespace qrbsim
