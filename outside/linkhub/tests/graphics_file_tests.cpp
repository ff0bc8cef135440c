// The configuration tool's graphics file at the simulated terminal: writes
// of V5/M5 packets, the length and the 48-byte read packets, and the
// scripted faults.
#include <gtest/gtest.h>

#include "outside/linkhub/graphics_file.h"
#include "platform/base/win_errors.h"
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

// Converts UTF-8 test text to the UTF-16 the streams hold.
std::u16string W(const std::string& s) { return tqv::text::Utf8ToWide(s); }

// A write of the file as the tool sends it: count, packets of 33 bytes, end.
Items WriteOf(const std::string& bytes, char firstDigit = '1') {
  // For 40 bytes this gives V51 announcing "40", then M52 with bytes 0–32 and digit 1, M53 with
  // bytes 33–39 and digit 2, and the end item V54 with "0". The names count on from the item
  // number, and the digit wraps from 9 to 0.
  Items items{{u"V51", W("V5\n0\n" + std::to_string(bytes.size()))}};
  char digit = firstDigit;
  for (std::size_t at = 0; at < bytes.size(); at += 33) {
    std::u16string n = W("M5" + std::to_string(items.size() + 1));
    items.emplace_back(n, W(std::string("M5\n0\n") + digit + GraphicsGroups(std::string_view(bytes).substr(at, 33))));
    digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
  }
  items.emplace_back(W("V5" + std::to_string(items.size() + 1)), u"V5\n0\n0");
  return items;
}

Items ReadOf(const char* code, int count) {
  Items items;
  // ReadOf("0M5", 3) gives items 0M51, 0M52 and 0M53, each asking "0M5\n0\n".
  for (int i = 1; i <= count; ++i) items.emplace_back(W(code + std::to_string(i)), W(std::string(code) + "\n0\n"));
  return items;
}

class GraphicsTerminalTest : public tqv::testing::MachineTest {
 protected:
  Outcome Send(SimulatedTerminal& t, bool read, const Items& items, ComPtr<IStorage>* answer = nullptr) {
    auto request = MakeRequest(items);
    // Announces exactly as many packets as there are items before each transfer.
    t.SetAnnouncedPackets(static_cast<long>(items.size()));
    return t.Transfer(read, 0, request.Get(), answer);
  }
  std::vector<std::u16string> Answer(SimulatedTerminal& t, const Items& items) {
    ComPtr<IStorage> answer;
    EXPECT_EQ(Send(t, true, items, &answer).hr, S_OK);
    std::vector<std::u16string> names, texts;
    // Returns the answer texts in the order of the names the answer lists.
    auto values = ReadAnswer(answer.Get(), &names);
    for (const auto& n : names) texts.push_back(values[n]);
    return texts;
  }
  std::filesystem::path File() { return tqv::fs::JoinNative(TerminalFolder("K1"), "graphics.zip"); }
};

TEST(GraphicsForm, GroupsRoundTripAndBrokenGroupsAreRefused) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Lengths 0 to 4 and 256 cover short groups and every byte value.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 256u}) {
    std::string back;
    ASSERT_TRUE(GraphicsBytes(GraphicsGroups(all.substr(0, n)), &back)) << n;
    EXPECT_EQ(back, all.substr(0, n)) << n;
  }
  EXPECT_EQ(GraphicsGroups("\xFF"), "\x70\x7F");
  std::string out;
  EXPECT_FALSE(GraphicsBytes("@", &out));          // a header without a byte
  EXPECT_FALSE(GraphicsBytes("@A\x10", &out));     // a character below 64
}

// The 100-byte file reads back as 48 + 48 + 4 bytes, so packets carry digits 1 to 3 and a fourth
// request gets an empty answer. Before any write, the length answer is 0.
TEST_F(GraphicsTerminalTest, AWrittenFileIsReadBackIn48BytePackets) {
  std::string file;
  for (int i = 0; i < 100; ++i) file.push_back(static_cast<char>(i * 7));
  SimulatedTerminal t("K1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  EXPECT_EQ(Answer(t, ReadOf("0V6", 1)), std::vector<std::u16string>{u"0"});  // nothing kept yet
  ASSERT_EQ(Send(t, false, WriteOf(file)).hr, S_OK);
  EXPECT_EQ(tqv::testing::ReadFile(File()), file);
  EXPECT_EQ(Answer(t, ReadOf("0V6", 1)), std::vector<std::u16string>{u"100"});
  auto texts = Answer(t, ReadOf("0M5", 4));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], W("1" + GraphicsGroups(file.substr(0, 48))));
  EXPECT_EQ(texts[1], W("2" + GraphicsGroups(file.substr(48, 48))));
  EXPECT_EQ(texts[2], W("3" + GraphicsGroups(file.substr(96))));
  EXPECT_EQ(texts[3], u"");

  // Scripted faults.
  tqv::testing::WriteFile(tqv::fs::JoinNative(TerminalFolder("K1"), "control.txt"),
                          "GraphicsWrongDigit=2\nGraphicsShortBy=60\n");
  // control.txt is read again per operation, so no reconnect is needed. Leaving out 60 bytes
  // leaves 40, which fit in one packet.
  texts = Answer(t, ReadOf("0M5", 3));
  EXPECT_EQ(texts[0], W("1" + GraphicsGroups(file.substr(0, 40))));
  EXPECT_EQ(texts[1], u"");  // the wrong digit would be on the second packet, which is gone
  tqv::testing::WriteFile(tqv::fs::JoinNative(TerminalFolder("K1"), "control.txt"),
                          "GraphicsWrongDigit=2\nGraphicsLength=12x\n");
  // Here the whole file is back, and the second packet carries digit 3 where 2 belongs.
  EXPECT_EQ(Answer(t, ReadOf("0M5", 3))[1], W("3" + GraphicsGroups(file.substr(48, 48))));
  // The announced length is the control text verbatim, even though it is not a number.
  EXPECT_EQ(Answer(t, ReadOf("0V6", 1)), std::vector<std::u16string>{u"12x"});
}

TEST_F(GraphicsTerminalTest, AnIncompleteWriteKeepsThePreviousFile) {
  SimulatedTerminal t("K1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  ASSERT_EQ(Send(t, false, WriteOf("kept")).hr, S_OK);
  const std::string file(40, 'x');
  Items wrongCount = WriteOf(file);
  wrongCount[0].second = u"V5\n0\n41";
  Items noEnd = WriteOf(file);
  noEnd.pop_back();
  Items lostPacket = WriteOf(file);
  lostPacket.erase(lostPacket.begin() + 1);
  // Starting the digits at 2, announcing 41 for 40 bytes, dropping the end item, and dropping the
  // first of the two data packets each make the write incomplete.
  const std::pair<const char*, Items> cases[] = {
      {"packets out of order", WriteOf(file, '2')},
      {"a count the packets do not hold", wrongCount},
      {"no end packet", noEnd},
      {"a lost packet", lostPacket},
  };
  for (const auto& [what, items] : cases) {
    Outcome o = Send(t, false, items);
    EXPECT_EQ(o.hr, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << what;
    // rfind at position 0 returning 0 checks that the description starts with this prefix.
    EXPECT_EQ(o.description.rfind("The graphics file is not complete", 0), 0u) << what << o.description;
    EXPECT_EQ(tqv::testing::ReadFile(File()), "kept") << what;
  }
  // A mixed read is no graphics read: the codes answer as values.
  EXPECT_EQ(GraphicsRequestOf(true, {{u"0M51", "0M5", {}, {}}, {u"10V1", "10V1", {}, {}}}), GraphicsRequest::kNone);
}

}  // namespace
