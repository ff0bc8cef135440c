// Poked values through QRBBus to the slave simulator: a value the write's
// number format would carry as another number (too small or too precise
// for the point's decimals, more digits than a real point holds, a text
// longer than a write takes) gets a negative acknowledgement and nothing on
// the line; every value acknowledged reaches the slave as it was poked.
// Only where the format rounds by itself (a point whose slave refused every
// decimal) is the nearest whole number written.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <optional>

namespace {

using namespace qrbbus_test;

class PokedValues : public ServerProcess {};

constexpr const char* kPokeConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=300\n";

constexpr const char* kPokeSlave = "slave 5 id VKX720\npoint 5 1S5 1.5\npoint 5 0S2 2\npoint 5 3S9 abc\n";

struct Case {
  std::string item;
  std::string value;
  std::optional<std::string> written;  // the value's text on the line; none: refused
};

// The point's code in the slave's transcript.
std::string CodeOf(const std::string& item) { return item == "SR1.5" ? "1S5" : item == "SI.2" ? "0S2" : "3S9"; }

TEST_F(PokedValues, AValueTheWriteWouldCarryAsAnotherIsRefusedAndEveryAcknowledgedOneArrivesAsPoked) {
  StartSimulator("COM1", kPokeSlave);
  StartServer(kPokeConfig);
  const std::vector<Case> cases{
      // A real point writes 4 decimals.
      {"SR1.5", "1e-5", std::nullopt},        // would be 0
      {"SR1.5", "0.00005", std::nullopt},     // would be 0.0001
      {"SR1.5", "3.14159", std::nullopt},     // would be 3.1416
      {"SR1.5", "16777217", std::nullopt},    // single precision makes it 16777216
      {"SR1.5", "1.00000001", std::nullopt},  // ... and this 1
      {"SR1.5", "1234.56", "1234.56"},        // not the float's 1234.5601
      {"SR1.5", "0.1", "0.1"},
      {"SR1.5", "-2.5e-3", "-0.0025"},
      {"SR1.5", "12.3456", "12.3456"},
      {"SR1.5", "16777216", "16777216"},
      {"SR1.5", " 100.0 ", "100"},
      // An integer point holds every 32-bit number.
      {"SI.2", "16777217", "16777217"},
      // A message is written whole or not at all: 80 characters fit, and an
      // escape begun at the 80th is written whole.
      {"SM3.9", std::string(81, 'x'), std::nullopt},
      {"SM3.9", std::string(80, 'y'), std::string(80, 'y')},
      {"SM3.9", std::string(79, 'z') + ":", std::string(79, 'z') + "$3A"},
  };
  std::vector<std::string> steps{"init:QRBBUS:T1", "advise:SR1.5", "advise:SI.2", "advise:SM3.9", "wait:SR1.5=1.5",
                                 "wait:SI.2=2", "wait:SM3.9=abc"};
  for (const Case& c : cases) steps.push_back("poke:" + c.item + "=" + c.value);
  // A last value of each point read back: every write before it went out.
  for (const char* last : {"SR1.5=-7.25", "SI.2=-7", "SM3.9=end"}) {
    steps.push_back(std::string("poke:") + last);
    steps.push_back(std::string("wait:") + last + ":30000");
  }
  int code = 0;
  std::string out = Client(steps, &code);
  ASSERT_EQ(code, 0) << out << Transcript("COM1");
  // The acknowledgements come in the order of the pokes.
  std::vector<std::string> acks;
  for (const std::string& line : Lines(out))
    if (line.rfind("ACK+ POKE ", 0) == 0 || line.rfind("ACK- POKE ", 0) == 0) acks.push_back(line);
  ASSERT_EQ(acks.size(), cases.size() + 3) << out;
  std::string transcript = Transcript("COM1");
  int writes = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string shown = c.item + "=" + c.value;
    EXPECT_EQ(acks[i], (c.written ? "ACK+ POKE " : "ACK- POKE ") + c.item) << shown;
    if (!c.written) continue;
    ++writes;
    EXPECT_EQ(Count(transcript, ">5W" + CodeOf(c.item) + ":" + *c.written + ":"), 1) << shown << "\n" << transcript;
  }
  // Nothing else was written: the refused values never reached the slave.
  EXPECT_EQ(Count(transcript, ">5W"), writes + 3) << transcript;
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "COM1: Slave:5, point:1S5, value 1e-05 would be written as '0', poke rejected")) << log;
  EXPECT_TRUE(Has(log, "Poke of '16777217' to T1!SR1.5 refused: not a value the point holds")) << log;
}

// A slave that refuses every decimal (NAK 8) leaves its point with none:
// from then on a real is written as the nearest whole number, as the
// format does without decimals, and acknowledged.
TEST_F(PokedValues, WithoutDecimalsARealIsWrittenAsTheNearestWholeNumber) {
  StartSimulator("COM1", std::string(kPokeSlave) + "rule 5 write 1S5 nak 8 times 4\n");
  StartServer(kPokeConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:SR1.5", "wait:SR1.5=1.5", "poke:SR1.5=2.5", "wait:SR1.5=2:30000",
                            "poke:SR1.5=7.4", "wait:SR1.5=7:30000", "poke:SR1.5=1e-5", "wait:SR1.5=0:30000"},
                           &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(Count(out, "ACK+ POKE SR1.5"), 3) << out;
  std::string transcript = Transcript("COM1");
  // Four decimals, three, two, one refused; then none.
  EXPECT_EQ(Count(transcript, ">5W1S5:2.5:"), 4) << transcript;
  EXPECT_EQ(Count(transcript, ">5W1S5:2:"), 1) << transcript;
  EXPECT_EQ(Count(transcript, ">5W1S5:7:"), 1) << transcript;
  EXPECT_EQ(Count(transcript, ">5W1S5:0:"), 1) << transcript;
}

}  // namespace
