// The pseudo-terminal pair carries bytes both ways, no faster than its bit
// rate, spoils them as its script says, and keeps a side's line up while
// nobody has it open; programs run with their streams on its far side.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/ptypair/byte_script.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/line_program.h"
#include "tools/ptypair/pty_pair.h"

namespace ptypair {
namespace {

// A flipping filter: what a later script does to bytes on the way.
class Upper : public ByteFilter {
 public:
  void Apply(std::string& bytes) override {
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
};

TEST(PtyPair, CarriesBytesBothWaysThroughItsFilters) {
  PtyPair pair;
  ASSERT_TRUE(pair.ok());
  pair.SetFilter(false, std::make_unique<Upper>());
  PairThread run(pair);
  auto a = std::make_unique<FarEnd>(pair.a());
  FarEnd b(pair.b());
  ASSERT_TRUE(a->Send(">5RF:25\r"));
  EXPECT_EQ(b.Receive(8), ">5RF:25\r");
  ASSERT_TRUE(b.Send("<5a:72\r\n"));
  EXPECT_EQ(a->Receive(8), "<5A:72\r\n");
  // A side nobody has open keeps what arrives for its next user.
  a.reset();
  ASSERT_TRUE(b.Send("later"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  a = std::make_unique<FarEnd>(pair.a());
  EXPECT_EQ(a->Receive(5), "LATER");
}

TEST(PtyPair, ThrottlesToItsBitRate) {
  PtyPair pair;
  pair.SetBitRate(2400);  // 240 bytes a second
  PairThread run(pair);
  FarEnd a(pair.a());
  FarEnd b(pair.b());
  std::string block(60, 'x');
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(a.Send(block));
  EXPECT_EQ(b.Receive(block.size()), block);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 230.0);  // 60 bytes take 250 ms
}

// What a script does to a stream of the bytes 0, 1, 2, ... (as characters).
std::string Spoiled(const std::string& script, size_t length, bool aToB = true) {
  ByteScript parsed;
  std::string error;
  EXPECT_TRUE(ParseByteScript(script, &parsed, &error)) << error;
  auto filter = MakeScriptFilter(aToB ? parsed.aToB : parsed.bToA);
  std::string out;
  // In pieces, as the pair reads them: positions count across pieces.
  for (size_t start = 0; start < length; start += 7) {
    std::string piece;
    for (size_t i = start; i < std::min(length, start + 7); ++i) piece.push_back(static_cast<char>('a' + i % 26));
    filter->Apply(piece);
    out += piece;
  }
  return out;
}

TEST(ByteScript, DropsAndFlipsWhereItsRulesSay) {
  struct Case {
    const char* script;
    size_t length;
    const char* expected;
  };
  const Case cases[] = {
      {"", 6, "abcdef"},
      {"a>b drop at 0", 4, "bcd"},
      {"a>b drop at 9", 12, "abcdefghikl"},
      {"a>b flip at 2 mask 0x20", 4, "abCd"},
      {"a>b flip at 1", 3, "acc"},  // mask 0x01: 'b' ^ 1 = 'c'
      {"a>b drop every 3", 9, "bcefhi"},
      {"a>b drop every 4 from 2 times 2", 14, "abdefhijklmn"},
      {"# comment\n\n a>b flip every 5 from 1 mask 0x20 # trailing\n", 12, "aBcdefGhijkL"},
      {"b>a drop at 0", 3, "abc"},  // the other direction's rule
      {"a>b drop at 1\na>b flip at 1", 3, "ac"},
  };
  for (const Case& c : cases) EXPECT_EQ(Spoiled(c.script, c.length), c.expected) << c.script;
  EXPECT_EQ(Spoiled("b>a drop at 0", 3, false), "bc");
}

TEST(ByteScript, RefusesLinesThatAreNoRules) {
  for (const char* bad : {"a>b drop", "a<b drop at 1", "a>b cut at 1", "a>b drop at x", "a>b drop every 0",
                          "a>b drop at 1 times 3", "a>b drop every 2 mask 3", "a>b flip at 1 mask 0x100",
                          "a>b drop every 2 from"}) {
    ByteScript s;
    std::string error;
    EXPECT_FALSE(ParseByteScript(std::string("# fine\n") + bad, &s, &error)) << bad;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

TEST(PtyPair, ScriptFiltersSpoilTheLine) {
  PtyPair pair;
  ByteScript script;
  ASSERT_TRUE(ParseByteScript("a>b drop at 3\nb>a flip at 0 mask 0x20", &script, nullptr));
  pair.SetFilter(true, MakeScriptFilter(script.aToB));
  pair.SetFilter(false, MakeScriptFilter(script.bToA));
  PairThread run(pair);
  FarEnd a(pair.a());
  FarEnd b(pair.b());
  ASSERT_TRUE(a.Send("abcdef"));
  EXPECT_EQ(b.Receive(5), "abcef");
  ASSERT_TRUE(b.Send("xyz"));
  EXPECT_EQ(a.Receive(3), "Xyz");
}

TEST(LineProgram, RunsWithItsStandardStreamsOnTheFarSide) {
  PtyPair pair;
  PairThread run(pair);
  FarEnd a(pair.a());
  // A program that answers each line with itself, upper-cased.
  auto program = LineProgram::Start({"tr", "a-z", "A-Z"}, pair.b(), "/", "");
  ASSERT_TRUE(program);
  ASSERT_TRUE(a.Send("hello\n"));
  std::string got = a.Receive(5);
  EXPECT_EQ(got.substr(0, 5), "HELLO");
  EXPECT_FALSE(program->Wait(0));
  program->Signal(tqv::testing::kTerminateSignal);
  ASSERT_TRUE(program->Wait(10000));
  EXPECT_EQ(program->ExitCode(), 128 + tqv::testing::kTerminateSignal);
  EXPECT_FALSE(LineProgram::Start({"no-such-program-here"}, pair.b(), "/", ""));
}

}  // namespace
}  // namespace ptypair
