// The reply scanner: replies found behind noise and echoes, "&" and line
// continuations left out, checksums checked, full buffers never jamming.
#include <string>

#include <gtest/gtest.h>

#include "qrbbus/app/reply_scanner.h"

namespace qrbbus {
namespace {

// Each call scans a fresh ScannedReply over the whole string, offered as a buffer of
// kReceiveBufferSize bytes, so no case sees the state of another.
ScannedReply Scan(const std::string& buffer) {
  ScannedReply r;
  ScanReply(buffer.data(), buffer.size(), kReceiveBufferSize, r);
  return r;
}

// The consumed counts include the CR LF and whatever came before the reply. In the echo case that
// is the 8 bytes of ">5RF:25\r" plus the 8 of the reply, 16. Ampersands and the line continuation
// are left out of the text but still counted, giving 19 and 20.
TEST(ReplyScanner, FindsCompleteRepliesAndChecksThem) {
  struct Case {
    const char* name;
    std::string buffer;
    const char* text;
    int address;
    bool ok;
    size_t consumed;
  } cases[] = {
      {"acknowledge", "<5A:72\r\n", "<5A:", 5, true, 8},
      {"data", "<12D:1.5/2/0:53\r\n", "<12D:1.5/2/0:", 12, true, 17},
      {"refusal", "<5N:3:74\r\n", "<5N:3:", 5, true, 10},
      {"three-digit address", "<123A:XX\r\n", "<123A:", 123, true, 10},
      {"no checksum", "<5D:anything:XX\r\n", "<5D:anything:", 5, true, 17},
      {"bad checksum", "<5A:73\r\n", "<5A:", 5, false, 8},
      {"noise before", "zz\x01\x7f<5A:72\r\n", "<5A:", 5, true, 12},
      {"echo before", ">5RF:25\r<5A:72\r\n", "<5A:", 5, true, 16},
      {"an earlier half reply", "<5D:1<5A:72\r\n", "<5A:", 5, true, 13},
      {"ampersands", "<1&2D:1.&5/2/0:53\r\n", "<12D:1.5/2/0:", 12, true, 19},
      {"continued over lines", "<12D:1.5/&\r\n2/0:53\r\n", "<12D:1.5/2/0:", 12, true, 20},
      {"colons after the checksum colon", "<5N:3:74:\r\n", "<5N:3:", 5, true, 11},
      {"two replies", "<5A:72\r\n<6A:71\r\n", "<5A:", 5, true, 8},
  };
  for (const auto& c : cases) {
    ScannedReply r = Scan(c.buffer);
    ASSERT_EQ(r.kind, ScannedReply::Kind::kReply) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.address, c.address) << c.name;
    EXPECT_EQ(r.checksumOk, c.ok) << c.name;
    EXPECT_EQ(r.consumed, c.consumed) << c.name;
  }
  // On a bad checksum, expected holds the value the test expects from the text and received holds
  // the two characters as they came. firstColon is the index of the colon after the command
  // letter, 4 in "<12D:".
  ScannedReply bad = Scan("<5A:73\r\n");
  EXPECT_EQ(bad.expected, 0x72);
  EXPECT_EQ(bad.received, "73");
  EXPECT_EQ(Scan("<12D:1.5/2/0:53\r\n").firstColon, 4u);
  EXPECT_FALSE(Scan("<12D:1.5/2/0:5b\r\n").checksumOk);
}

TEST(ReplyScanner, WaitsForMoreUntilTheBufferIsLong) {
  // Nothing is consumed while a reply is incomplete: a data reply without its closing colon, or a
  // line ending in LF without the CR, still waits.
  for (std::string partial : {"", "<5A", "<5A:7", "<5A:72", "<5A:72\r", "<5D:1/2\r\n", "noise<5A:72\n"}) {
    ScannedReply r = Scan(partial);
    EXPECT_EQ(r.kind, ScannedReply::Kind::kNeedMore) << partial;
    EXPECT_EQ(r.consumed, 0u) << partial;
  }
  // More than 256 bytes: without "<" everything goes, with one what comes before it.
  std::string junk(257, 'x');
  // 257 bytes are past the limit and 256 are not. With a "<" behind the noise, only the 257 bytes
  // before it go, so "<5D:1/2" stays for the next scan.
  EXPECT_EQ(Scan(junk).kind, ScannedReply::Kind::kDrop);
  EXPECT_EQ(Scan(junk).consumed, 257u);
  EXPECT_EQ(Scan(std::string(256, 'x')).kind, ScannedReply::Kind::kNeedMore);
  ScannedReply tail = Scan(junk + "<5D:1/2");
  EXPECT_EQ(tail.kind, ScannedReply::Kind::kDrop);
  EXPECT_EQ(tail.consumed, 257u);
  // An unfinished reply from the first byte is kept while there is room,
  // and dropped once it fills the buffer.
  EXPECT_EQ(Scan("<5D:" + std::string(400, '1')).kind, ScannedReply::Kind::kNeedMore);
  ScannedReply full = Scan("<5D:" + std::string(kReceiveBufferSize - 4, '1'));
  EXPECT_EQ(full.kind, ScannedReply::Kind::kDrop);
  EXPECT_EQ(full.consumed, kReceiveBufferSize);
}

}  // namespace
}  // namespace qrbbus
