// Poked values through QRBBus to the slave simulator. A real point keeps
// single precision and writes its value with its decimal count, rounded as
// the format rounds; an integer point takes every 32-bit number; a message
// is written whole or not at all. A poke is refused (a negative
// acknowledgement, nothing on the line) only when its text is no number,
// not finite, or beyond its point's range; every value acknowledged reaches
// the slave as the format writes it, and reads back from there as itself.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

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

TEST_F(PokedValues, EveryValueInItsPointsRangeIsAcknowledgedAndArrivesAsTheFormatWritesIt) {
  StartSimulator("COM1", kPokeSlave);
  StartServer(kPokeConfig);
  const std::vector<Case> cases{
      // A real point writes its float with 4 decimals, trailing zeros off.
      {"SR1.5", "3.14159", "3.1416"},
      {"SR1.5", "0.33333", "0.3333"},
      {"SR1.5", "2.71828", "2.7183"},
      {"SR1.5", "1e-5", "0"},
      {"SR1.5", "16777217", "16777216"},  // single precision
      {"SR1.5", "1.00000001", "1"},
      {"SR1.5", "1234.56", "1234.5601"},  // the float is 1234.5600586
      {"SR1.5", "-2.5e-3", "-0.0025"},
      {"SR1.5", " 100.0 ", "100"},
      {"SR1.5", "1e20", "100000002004087734272"},
      {"SR1.5", "99999999999999999999", "100000002004087734272"},
      {"SR1.5", "3.4e38", "339999995214436424907732413799364296704"},
      {"SR1.5", "1e39", std::nullopt},  // beyond single precision
      {"SR1.5", "nan", std::nullopt},
      {"SR1.5", "abc", std::nullopt},
      // An integer point holds every 32-bit number, and no other.
      {"SI.2", "16777217", "16777217"},
      {"SI.2", "-2147483648", "-2147483648"},
      {"SI.2", "3000000000", std::nullopt},
      {"SI.2", "99999999999999999999", std::nullopt},
      // A message is written whole or not at all: 80 characters fit, and an
      // escape begun at the 80th is written whole.
      {"SM3.9", std::string(81, 'x'), std::nullopt},
      {"SM3.9", std::string(80, 'y'), std::string(80, 'y')},
      {"SM3.9", std::string(79, 'z') + ":", std::string(79, 'z') + "$3A"},
  };
  std::vector<std::string> steps{"init:QRBBUS:T1", "advise:SR1.5", "advise:SI.2", "advise:SM3.9", "wait:SR1.5=1.5",
                                 "wait:SI.2=2", "wait:SM3.9=abc"};
  for (const Case& c : cases) steps.push_back("poke:" + c.item + "=" + c.value);
  // Large reals read back from the slave as the float that was poked; a
  // last value of each point read back: every write before it went out.
  for (const char* last : {"SR1.5=1e+20", "SR1.5=3.4e+38", "SR1.5=-7.25", "SI.2=-7", "SM3.9=end"}) {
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
  ASSERT_EQ(acks.size(), cases.size() + 5) << out;
  std::string transcript = Transcript("COM1");
  int writes = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string shown = c.item + "=" + c.value;
    EXPECT_EQ(acks[i], (c.written ? "ACK+ POKE " : "ACK- POKE ") + c.item) << shown;
    if (!c.written) continue;
    ++writes;
    EXPECT_GE(Count(transcript, ">5W" + CodeOf(c.item) + ":" + *c.written + ":"), 1) << shown << "\n" << transcript;
  }
  EXPECT_EQ(Count(transcript, ">5W1S5:100000002004087734272:"), 3) << transcript;
  // Nothing else was written: the refused values never reached the slave.
  EXPECT_EQ(Count(transcript, ">5W"), writes + 5) << transcript;
  std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "Poke of '1e39' to T1!SR1.5 refused: not a value the point holds")) << log;
  EXPECT_TRUE(Has(log, "Poke of '3000000000' to T1!SI.2 refused: not a value the point holds")) << log;
  // Only the message too long for a write was refused by the engine.
  EXPECT_EQ(Count(log, "would be written as"), 1) << log;
  EXPECT_TRUE(Has(log, "COM1: Slave:5, point:3S9, value 'xxx")) << log;
}

// The bus format's own example: 3.1 with 4 decimals is sent as 3.1; the
// slave's NAK 8 takes a decimal off and the same write goes out again at
// once; later writes keep the 3 decimals.
TEST_F(PokedValues, NakEightTakesADecimalOffAndTheWriteGoesOutAgainAtOnce) {
  StartSimulator("COM1", std::string(kPokeSlave) + "rule 5 write 1S5 nak 8 times 1\n");
  StartServer(kPokeConfig);
  int code = 0;
  std::string out = Client({"init:QRBBUS:T1", "advise:SR1.5", "wait:SR1.5=1.5", "poke:SR1.5=3.1",
                            "wait:SR1.5=3.1:30000", "poke:SR1.5=2.71828", "wait:SR1.5=2.718:30000"},
                           &code);
  ASSERT_EQ(code, 0) << out << Transcript("COM1");
  EXPECT_EQ(Count(out, "ACK+ POKE SR1.5"), 2) << out;
  std::string transcript = Transcript("COM1");
  EXPECT_EQ(Count(transcript, ">5W1S5:3.1:"), 2) << transcript;
  EXPECT_EQ(Count(transcript, ">5W1S5:2.718:"), 1) << transcript;
  EXPECT_EQ(Count(transcript, ">5W"), 3) << transcript;
}

// A whole number beyond 32 bits that a slave holds is a real: it reaches a
// real item as that real and a message item as its text. An integer item
// cannot hold it and gets the integer nearest to it, the bound on its side
// (the log says so), as a real item gets the largest real for a number
// beyond single precision: a request for it is answered at once, never left to
// time out, and an advised item shows the change instead of keeping its
// earlier value.
TEST_F(PokedValues, AWholeNumberBeyond32BitsReachesEveryItemAndEveryRequestForItIsAnswered) {
  Child& sim = StartSimulator("COM1", std::string(kPokeSlave) +
                                          "point 5 0S7 10000000000\npoint 5 0S8 7\npoint 5 0S9 -3000000000\n"
                                          "point 5 0S10 -" + std::string(40, '9') + "\n");
  StartServer(kPokeConfig);
  // Once the advised integer item has its first value, the slave's value
  // grows beyond 32 bits.
  std::thread grow([&] {
    for (int i = 0; i < 3000; ++i) {
      if (Has(ReadFile(dir_ / "client1.out"), "DATA SI.8 7 ")) {
        sim.Say("point 5 0S8 3000000000");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  int code = 0;
  // A client waits 10 s at most for an answer (the toolkit would wait 20 s
  // for a first value here).
  std::string out = Client({"init:QRBBUS:T1", "request:SI.7:10000", "request:SI.9:10000", "advise:SR.7",
                            "advise:SM.7", "wait:SR.7=1e+10", "wait:SM.7=10000000000.000000", "advise:SI.8",
                            "wait:SI.8=7", "wait:SI.8=2147483647:10000", "request:SI.8:10000", "request:SR.10:10000",
                            "request:SI.10:10000"},
                           &code);
  grow.join();
  ASSERT_EQ(code, 0) << out << Transcript("COM1") << ServerLog();
  EXPECT_TRUE(Has(out, "REPLY SI.7 2147483647")) << out;
  EXPECT_TRUE(Has(out, "REPLY SI.9 -2147483648")) << out;
  EXPECT_TRUE(Has(out, "REPLY SI.8 2147483647")) << out;
  // The largest real, as the log says it was delivered (7 digits would read
  // back as another value).
  EXPECT_TRUE(Has(out, "REPLY SR.10 -3.4028235e+38 ")) << out;
  EXPECT_TRUE(Has(out, "REPLY SI.10 -2147483648")) << out;
  EXPECT_FALSE(Has(out, "ACK- REQUEST")) << out;
  const std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "COM1: Slave:5, point:0S7, value 1e+10 does not fit an integer item, delivered as 2147483647"))
      << log;
  EXPECT_TRUE(Has(log, "COM1: Slave:5, point:0S9, value -3e+09 does not fit an integer item, delivered as -2147483648"))
      << log;
  EXPECT_TRUE(Has(log, "COM1: Slave:5, point:0S10, value -" + std::string(40, '9') +
                           " is beyond the range of a real, delivered as -3.4028235e+38"))
      << log;
}

// A real the slave gives reaches a real item as the slave gave it wherever
// single precision holds it: digits that 7 significant ones would round
// away (a whole number of 8 digits, 8 decimals) are kept, and a value that
// 7 digits hold is shown as before.
TEST_F(PokedValues, ARealItemShowsTheSlavesValueWithEveryDigitSinglePrecisionHolds) {
  struct Read {
    const char* code;   // in the slave
    const char* given;  // the slave's value
    const char* item;
    const char* shown;  // what the client gets
  } reads[] = {
      {"0S11", "12345678", "SR.11", "12345678"},      {"0S12", "-16777215", "SR.12", "-16777215"},
      {"0S13", "1234.5677", "SR.13", "1234.5677"},    {"0S14", "0.12345678", "SR.14", "0.12345678"},
      {"0S15", "98765.432", "SR.15", "98765.43"},     {"0S16", "1.5", "SR.16", "1.5"},
      {"0S17", "10000000", "SR.17", "1e+07"},         {"0S18", "-0.001", "SR.18", "-0.001"},
  };
  std::string slave = kPokeSlave;
  std::vector<std::string> steps = {"init:QRBBUS:T1"};
  for (const Read& r : reads) {
    slave += std::string("point 5 ") + r.code + " " + r.given + "\n";
    steps.push_back(std::string("request:") + r.item + ":10000");
  }
  StartSimulator("COM1", slave);
  StartServer(kPokeConfig);
  int code = 0;
  std::string out = Client(steps, &code);
  ASSERT_EQ(code, 0) << out << ServerLog();
  for (const Read& r : reads)
    EXPECT_TRUE(Has(out, std::string("REPLY ") + r.item + " " + r.shown + " ")) << r.given << "\n" << out;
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
