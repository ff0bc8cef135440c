// The configuration tool's code requests at the simulated terminal.
#include <gtest/gtest.h>

#include "outside/linkhub/code_requests.h"
#include "outside/linkhub/simulated_terminal.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/linkhub/tests/request_builder.h"
#include "platform/fs/native_files.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"

namespace {

using namespace tqv::linkhub;
using namespace tqv::linkhub::testing;
using tqv::com::ComPtr;

// Turns each (name, text) pair into a RequestItem: the first line converted to UTF-8, and the
// second and third lines kept as UTF-16, with missing lines empty. For example, u"10V1\n190\n0"
// gives {u"10V1", "10V1", u"190", u"0"}.
std::vector<RequestItem> ItemsOf(const Items& items) {
  std::vector<RequestItem> out;
  for (const auto& [name, text] : items) {
    auto lines = SplitTextLines(text);
    RequestItem item{name, lines.empty() ? "" : tqv::text::WideToUtf8(lines[0]), lines.size() > 1 ? lines[1] : u"",
                     lines.size() > 2 ? lines[2] : u""};
    out.push_back(item);
  }
  return out;
}

// A stream counts as a code item when it is named by its code, possibly followed by a number
// ("V51" for V5), and its second line is a number. Only a set made entirely of such items is a
// code request, and an empty set is not one.
TEST(CodeRequests, OnlyStreamsNamedByTheirCodeWithANumberLineAreCodeRequests) {
  struct Case {
    Items items;
    bool code;
  };
  for (const Case& c : {
           Case{{{u"10V1", u"10V1\n190\n0"}, {u"57S2", u"57S2\n45\n0"}}, true},
           Case{{{u"V51", u"V5\n0\n33"}, {u"M52", u"M5\n0\n1AB"}}, true},
           Case{{{u"0M51", u"0M5\n0\n"}}, true},
           Case{{{u"2101", u"S2101\n1\n7\n"}}, false},                     // a module item: named by its id
           Case{{{u"Update", u"G001\n5\n\n"}, {u"Check", u"G010\n5\n\n"}}, false},
           Case{{{u"OPT_ZONE5", u"O015\n0\n"}}, false},
           Case{{{u"10V1", u"10V1\nx\n5"}}, false},                        // no number line
           Case{{{u"10V1", u"10V1\n0\n5"}, {u"2101", u"S2101\n1\n7"}}, false},  // mixed
           Case{{}, false},
       }) {
    // Only the item count is printed, which is enough to tell the failing case apart.
    EXPECT_EQ(IsCodeRequest(ItemsOf(c.items)), c.code) << ::testing::PrintToString(c.items.size());
  }
}

class CodeTerminalTest : public tqv::testing::MachineTest {
 protected:
  Outcome Send(SimulatedTerminal& t, bool read, const Items& items, ComPtr<IStorage>* answer = nullptr) {
    auto request = MakeRequest(items);
    return t.Transfer(read, 0, request.Get(), answer);
  }
  std::string Transcript() {
    return tqv::testing::ReadFile(tqv::fs::JoinNative(TerminalFolder("K1"), "transcript.txt"));
  }
};

// Of the three writes, only 21V1 and 21S1 are kept as values, in codes.txt with the tab escaped
// and 21S1 listed first. The writes carrying 57S2 and 10V1 show up only as Command(...) lines in
// the transcript.
TEST_F(CodeTerminalTest, ValuesAreKeptPerCodeAndCommandsOnlyRecorded) {
  {
    SimulatedTerminal t("K1");
    ASSERT_EQ(t.Connect({}).hr, S_OK);
    t.SetAnnouncedPackets(4);
    ASSERT_EQ(Send(t, false, {{u"57S2", u"57S2\n45\n1"}}).hr, S_OK);
    ASSERT_EQ(Send(t, false, {{u"21V1", u"21V1\n0\n2.50"}, {u"21S1", u"21S1\n0\nwith\ttab"}}).hr, S_OK);
    ASSERT_EQ(Send(t, false, {{u"10V1", u"10V1\n190\n0"}}).hr, S_OK);
    // Closing this scope destroys the terminal, so the next one has to load the values from disk.
    t.Disconnect();
  }
  EXPECT_EQ(tqv::testing::ReadFile(tqv::fs::JoinNative(TerminalFolder("K1"), "codes.txt")),
            "21S1\twith\\ttab\n21V1\t2.50\n");
  SimulatedTerminal t("K1");  // a new run reads the values again
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  t.SetAnnouncedPackets(3);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, {{u"21V1", u"21V1\n0\n"}, {u"21S1", u"21S1\n0\n"}, {u"99V9", u"99V9\n0\n"}}, &answer).hr,
            S_OK);
  std::vector<std::u16string> names;
  auto values = ReadAnswer(answer.Get(), &names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"21V1", u"21S1", u"99V9"}));
  EXPECT_EQ(values[u"21V1"], u"2.50");
  EXPECT_EQ(values[u"21S1"], u"with\ttab");
  // A code that was never written reads as "0".
  EXPECT_EQ(values[u"99V9"], u"0");  // never written
  // Numbered streams answer under their own names with the code's value.
  ASSERT_EQ(Send(t, true, {{u"21V11", u"21V1\n0\n"}, {u"21V12", u"21V1\n0\n"}}, &answer).hr, S_OK);
  values = ReadAnswer(answer.Get(), &names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"21V11", u"21V12"}));
  // 21V12 is a numbered stream of code 21V1, so it answers that code's value "2.50".
  EXPECT_EQ(values[u"21V12"], u"2.50");
  // Writes list their stream names or a command, reads list the requested names, and each line
  // carries the packet count announced before it.
  EXPECT_EQ(Transcript(),
            "Connect\n"
            "Write codes (packets 4): Command(57S2 45 1)\n"
            "Write codes (packets 4): 21V1, 21S1\n"
            "Write codes (packets 4): Command(10V1 190 0)\n"
            "DisConnect\n"
            "Connect\n"
            "Read codes (packets 3): 21V1, 21S1, 99V9\n"
            "Read codes (packets 3): 21V11, 21V12\n");
}

// With FailAfter=1 the first transfer succeeds and the second reports the lost line. The failed
// write stores nothing, so 21V2 has no value while 21V1 persisted.
TEST_F(CodeTerminalTest, TheScriptingAppliesToCodeRequests) {
  tqv::testing::WriteFile(tqv::fs::JoinNative(TerminalFolder("K1"), "control.txt"), "FailAfter=1\n");
  SimulatedTerminal t("K1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  EXPECT_EQ(Send(t, false, {{u"21V1", u"21V1\n0\n1"}}).hr, S_OK);
  Outcome lost = Send(t, false, {{u"21V2", u"21V2\n0\n2"}});
  EXPECT_EQ(lost.hr, LineLostResult());
  CodeValues values(TerminalFolder("K1"));
  std::u16string v;
  EXPECT_TRUE(values.Value("21V1", &v));
  EXPECT_FALSE(values.Value("21V2", &v));
}

}  // namespace
