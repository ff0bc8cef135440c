#pragma once
// Script commands of the simulator, one per line ("#" starts a comment line;
// TEXT may use \r, \n, \\ and \xHH):
//
//   slave ADDR [id TEXT]           a slave, with its identification text
//   point ADDR CODE [VALUE]        a point value, CODE "0S1", "2M29", "C" ...
//   decimals ADDR CODE N           the point takes at most N decimals; a
//                                  write with more gets NAK 8, nothing stored
//   event ADDR TEXT                queues an event text ("12.345 0E54")
//   silent ADDR on|off             the slave answers nothing
//   rule ADDR read|write|any CODE|* ACTION [ARG] [times N]
//                                  ACTION ack | nak CODE | data TEXT | silent
//                                  | badsum | raw TEXT | lost (acted on, the
//                                  answer never sent) | late MS (the usual
//                                  answer, MS later); the first matching
//                                  rule decides the answer (N times, else always)
//   norules ADDR                   forgets the slave's rules
//   baud RATE                      paces bytes at RATE bit/s (0: no pacing)
//   checksum on|off                "XX" in replies when off
//   noise TEXT                     bytes before every reply ("" none)
//   echo on|off                    the request is echoed before every reply
//   amp on|off                     an "&" inside every reply
//   continuation on|off            replies continued over two lines
//   split BYTES MS                 replies written in two parts, MS apart
//   delay MS                       pause before answering
//
// Relay terminals with recordings have commands of their own
// (terminal_script.h).
#include <string>
#include <string_view>
#include <vector>

namespace qrbsim {

struct SimState;

bool RunScript(SimState& state, std::string_view script, std::string* error);
// The TEXT escapes.
std::string UnescapeScriptText(std::string_view text);
// The blank-separated words of a script line, and the text after its first
// n words.
std::vector<std::string> ScriptWords(std::string_view line);
std::string ScriptRest(std::string_view line, size_t n);
// A whole decimal number that is the whole word.
bool ScriptNumber(const std::string& word, long& out);

}  // namespace qrbsim
