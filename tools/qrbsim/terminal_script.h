#pragma once
// Script commands of the simulator's relay terminals (terminal_model.h),
// one per line like the others (sim_script.h):
//
//   terminal ADDR state N type TEXT     a terminal of state 0 to 5 and its
//                                       type text (the slave is made too;
//                                       a terminal there before is replaced)
//   terminal ADDR recorder TEXT         its recorder type (3V11; "" none)
//   terminal ADDR defaults [off]        codes without a value get one made from the code
//   terminal ADDR block BYTES           bytes per block of a recording file
//   terminal ADDR packet BYTES [first N]  bytes per packet, first packet number
//   terminal ADDR fault repeatentry [N] the next N steps to the next entry do nothing
//   terminal ADDR fault skippacket K    packet K (from 0) goes out once under the next number
//   terminal ADDR fault sizedelta D     the announced size is D bytes off
//   recording ADDR NUMBER date YY-MM-DD time hh.mm.ss.mmm seq N testtrig V [trig TEXT]
//   recpoint ADDR NUMBER CODE [VALUE]   a value of that recording ("61O7", "61M101")
//   recevent ADDR NUMBER TEXT           an event text of that recording
//   recfile ADDR NUMBER PATH | random SIZE SEED   its recording file
//   reczip ADDR NUMBER PATH | random SIZE SEED    its zipped recording
#include <string>
#include <string_view>

namespace qrbsim {

struct SimState;

// Runs the line when it is a terminal command: true when handled (why empty)
// or refused (why set); false when the command is none of these.
bool RunTerminalLine(SimState& state, std::string_view line, std::string& why);

// Bytes of a deterministic pseudo-random sequence.
std::string RandomBytes(size_t size, unsigned seed);

}  // namespace qrbsim
