// The S-record dump of a DOLV recorder: record checks, gaps, repeats and
// bad lines as they reach "dist.dat", and the interpolation into "new.dat".
#include "movan/dolv/dolv_srecord.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A data line of type t at address a whose ten channels hold v, v+1 ...
// and whose status group is s, with its right checksum (or a wrong one).
std::string DataLine(int type, int address, unsigned v, unsigned s = 0x00FF, bool goodSum = true) {
  char buffer[80];
  std::string body;
  std::snprintf(buffer, sizeof buffer, "%04X", address);
  body += buffer;
  for (unsigned n = 0; n < 10; ++n) {
    std::snprintf(buffer, sizeof buffer, "%04X", (v + n) & 0xFFFF);
    body += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%04X", s);
  body += buffer;
  unsigned sum = 0x19;
  for (size_t i = 0; i < body.size(); i += 2) sum += static_cast<unsigned>(std::stoi(body.substr(i, 2), nullptr, 16));
  std::snprintf(buffer, sizeof buffer, "%02X", (~sum + (goodSum ? 0 : 1)) & 0xFF);
  return "S" + std::to_string(type) + "19" + body + buffer;
}

TEST(DolvSRecord, ParsesAndChecksRecords) {
  const std::string good = DataLine(1, 7, 0x1234);
  ASSERT_EQ(good.size(), 54u);
  auto r = MVDolv_ParseSRecord(good);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, 1);
  EXPECT_EQ(r->address, 7);
  EXPECT_EQ(r->data.size(), 22u);
  EXPECT_EQ(r->data[0], 0x12);
  EXPECT_TRUE(r->checksumOk);
  r = MVDolv_ParseSRecord(kMVDolvEndLine);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, 9);
  EXPECT_TRUE(r->checksumOk);
  EXPECT_FALSE(MVDolv_ParseSRecord(DataLine(1, 7, 0x1234, 0xFF, false))->checksumOk);
  for (const std::string& bad : {std::string("S1"), std::string("X") + good.substr(1), good.substr(0, 53),
                                 std::string("S120") + good.substr(4), good.substr(0, 20) + "G" + good.substr(21)})
    EXPECT_FALSE(MVDolv_ParseSRecord(bad)) << bad;
  EXPECT_EQ(MVDolv_FillerLine(), "S119" + std::string(50, '0'));
}

TEST(DolvDump, GapsRepeatsAndBadLines) {
  using A = MVDolvDump::Answer;
  MVDolvDump dump;
  const std::string l1 = DataLine(1, 1, 10), l4 = DataLine(1, 4, 40), l5 = DataLine(1, 5, 50);
  const struct {
    std::string line;
    A answer;
  } steps[] = {
      {l1, A::kAck},
      {l4, A::kAck},                            // lines 2 and 3 become fillers
      {l4, A::kAck},                            // a repeat: acknowledged, not written again
      {DataLine(1, 5, 50, 0xFF, false), A::kNak},  // bad checksum: not written
      {l5, A::kAck},
      {kMVDolvEndLine, A::kEnd},
  };
  for (const auto& s : steps) EXPECT_EQ(dump.Take(s.line), s.answer) << s.line;
  const std::string filler = MVDolv_FillerLine() + "\r\n";
  EXPECT_EQ(dump.text(), l1 + "\r\n" + filler + filler + l4 + "\r\n" + l5 + "\r\n" + kMVDolvEndLine + "\r\n");

  MVDolvDump failing;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failing.Take("S1XX"), A::kNak);
  EXPECT_EQ(failing.Take(l1), A::kAck);  // a good line resets the count
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failing.Take("garbage"), A::kNak);
  EXPECT_EQ(failing.Take("garbage"), A::kFailed);  // the fifth in a row
}

// A recorder that does not stop: lines jumping between addresses 1 and
// 65535 (every jump up would add 65533 fillers), or one line repeated
// without end. The dump is over-run at the first line past one
// recording's 65536 lines, or at the tenth repeat in a row, and grows no
// further; a whole recording of the highest line number still passes.
TEST(DolvDump, ADumpPastOneRecordingIsOverrun) {
  using A = MVDolvDump::Answer;
  MVDolvDump jumping;
  const std::string low = DataLine(1, 1, 10), high = DataLine(1, 0xFFFF, 20);
  EXPECT_EQ(jumping.Take(low), A::kAck);
  EXPECT_EQ(jumping.Take(high), A::kAck);  // lines 2 to 65534 as fillers: 65535 lines
  EXPECT_EQ(jumping.Take(low), A::kAck);   // the 65536th line
  const size_t size = jumping.text().size();
  EXPECT_EQ(jumping.Take(high), A::kOverrun);
  EXPECT_EQ(jumping.Take(low), A::kOverrun);
  EXPECT_EQ(jumping.text().size(), size);

  MVDolvDump stuck;
  EXPECT_EQ(stuck.Take(low), A::kAck);
  for (int i = 0; i < kMVDolvMaxRepeats; ++i) EXPECT_EQ(stuck.Take(low), A::kAck) << i;
  EXPECT_EQ(stuck.Take(low), A::kOverrun);
  MVDolvDump repeatsApart;  // repeats of different lines are no run
  for (int line = 1; line <= 3; ++line)
    for (int i = 0; i <= kMVDolvMaxRepeats; ++i) EXPECT_EQ(repeatsApart.Take(DataLine(1, line, 5)), A::kAck);

  MVDolvDump whole;
  for (int line = 0; line <= 0xFFFF; line += 0x1000) EXPECT_EQ(whole.Take(DataLine(1, line, 7)), A::kAck);
  EXPECT_EQ(whole.Take(high), A::kAck);
  EXPECT_EQ(whole.Take(kMVDolvEndLine), A::kEnd);
}

TEST(DolvInterpolation, SectionsAfterTwoS2LinesGetAveragedLines) {
  const std::string a = DataLine(1, 1, 0x0010), b = DataLine(2, 2, 0x0020), c = DataLine(2, 3, 0x0030);
  const std::string d = DataLine(1, 4, 0x0041, 0x0A0B), e = DataLine(1, 5, 0x0050, 0x0C0D), f = DataLine(1, 6, 0x60);
  const std::string dist = a + "\r\n" + b + "\r\n" + c + "\r\n" + d + "\r\n" + e + "\r\n" + f + "\r\n" +
                           kMVDolvEndLine + "\r\n";
  // Halves added: 0x30 / 2 + 0x41 / 2 = 0x38 for the first channel; the
  // status group is the later line's.
  auto averaged = [](unsigned before, unsigned after, unsigned status) {
    char buffer[80];
    std::string line = "S1190000";
    for (unsigned n = 0; n < 10; ++n) {
      std::snprintf(buffer, sizeof buffer, "%04X", (before + n) / 2 + (after + n) / 2);
      line += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%04X", status);
    return line + buffer + "CC";
  };
  const std::string cd = averaged(0x30, 0x41, 0x0A0B);  // c and d: not both S1
  const std::string de = averaged(0x41, 0x50, 0x0C0D);  // d and e: both S1, the section ends
  EXPECT_EQ(cd.substr(8, 4), "0038");
  EXPECT_EQ(MVDolv_Interpolate(dist), a + "\r\n" + b + "\r\n" + c + "\r\n" + cd + "\r\n" + d + "\r\n" + de + "\r\n" +
                                          e + "\r\n" + f + "\r\n" + kMVDolvEndLine + "\r\n");
  // Without two S2 lines in a row nothing is inserted.
  const std::string plain = a + "\r\n" + b + "\r\n" + d + "\r\n" + kMVDolvEndLine + "\r\n";
  EXPECT_EQ(MVDolv_Interpolate(plain), plain);
}

}  // namespace
