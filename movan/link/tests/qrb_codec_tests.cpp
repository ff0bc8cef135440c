// The QRB codecs: request framing, reply checksums, reply parts, the channel
// field and hex escapes.
#include <string>

#include <gtest/gtest.h>

#include "movan/link/qrb_codec.h"

namespace {

// The checksum is the XOR of the characters. For ">5R0F:": 3E^35^52^30^46^3A = 15. Lower-case "f"
// (66 instead of 46) flips bit 20, giving 35.
TEST(QrbCodec, RequestsCarryTheirChecksumInUpperCaseHexAndCr) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {">5R0F:", ">5R0F:15\r"},
      {">12W0M29:7:", ">12W0M29:7:2B\r"},   // "%02x" gives "2b", upper-cased after
      {">5R0f:", ">5R0F:35\r"},             // the checksum of the text as given
      {"&>5R0F:\n", "&>5R0F:\n15\r"},       // "&" and line ends count nothing
  };
  // "&" and "\n" are left out of the XOR but kept in the line, and the checksum follows them.
  for (const auto& c : cases) EXPECT_EQ(MVQrb_FormatRequest(c.text), c.line) << c.text;
}

// The checksum field must be exactly two characters after the data. The trailing CR and LF are
// optional, and an empty reply is not good.
TEST(QrbCodec, ReplyChecksumsAreComparedAsUpperCaseHex) {
  const struct {
    const char* reply;
    int good;
  } cases[] = {
      {"\n<5D:1.5:67\r\n", 1},
      {"\n<5D:1.5:67", 1},
      {"\n<5D:1.5:67A\r\n", 0},  // three digits are not the field
      {"\n<5D:1.5:XX\r\n", 0},   // no checksum is no good checksum
      {"\n<5D:1.5:6\r\n", 0},
      {"\n<12D:VKA701 1B:42\r\n", 1},
      {"\n<12D:VKA701 1B:43\r\n", 0},
      {"\n<5D:1:2:4E\r\n", 0},
      {"\n<5A:72\r\n", 1},
      {"\n<5A:72", 1},
      {"<5D:1.5", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MVQrb_CheckReplyChecksum(c.reply), c.good) << c.reply;
  EXPECT_EQ(MVQrb_CheckReplyChecksum("\n<5D:1.5/2:7A\r\n"), 1);
  // Lower-case hex is rejected because the computed checksum is written in upper case.
  EXPECT_EQ(MVQrb_CheckReplyChecksum("\n<5D:1.5/2:7a\r\n"), 0);  // compared case-sensitively
}

// GetAckKind gives 1 for A, 0 for N and 2 otherwise, including empty. The data is the text between
// the type's colon and the last colon, so "a:b:c" keeps its inner colons.
TEST(QrbCodec, AcknowledgementsTypesAndData) {
  const struct {
    const char* reply;
    int ack;
    bool data, refusal;
    const char* between;
  } cases[] = {
      {"\n<5A:72\r\n", 1, false, false, ""},
      {"\n<5N:2:75\r\n", 0, false, true, "2"},
      {"\n<5D:1.5/2:XX\r\n", 2, true, false, "1.5/2"},
      {"\n<5D::XX\r\n", 2, true, false, ""},
      {"\n<5D:a:b:c:XX\r\n", 2, true, false, "a:b:c"},
      {"", 2, false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MVQrb_GetAckKind(c.reply), c.ack) << c.reply;
    EXPECT_EQ(MVQrb_HasType(c.reply, 'D'), c.data) << c.reply;
    EXPECT_EQ(MVQrb_HasType(c.reply, 'N'), c.refusal) << c.reply;
    EXPECT_EQ(MVQrb_GetReplyData(c.reply), c.between) << c.reply;
  }
}

TEST(QrbCodec, ChannelFieldsBothWays) {
  const struct {
    int number;
    const char* field;
  } cases[] = {{0, "00"}, {7, "07"}, {99, "99"}, {100, "A0"}, {125, "C5"}, {199, "J9"}, {259, "P9"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MVQrb_FormatChannel(c.number), c.field) << c.number;
    EXPECT_EQ(MVQrb_ParseChannel(c.field), c.number) << c.field;
  }
  // Three plain digits parse as decimal, and an empty field gives 0.
  EXPECT_EQ(MVQrb_ParseChannel("123"), 123);
  EXPECT_EQ(MVQrb_ParseChannel(""), 0);
}

// "$" plus two hex digits becomes that byte. In "$$41" the first "$" has no two hex digits after
// it and stays, and "$41" becomes "A".
TEST(QrbCodec, HexEscapesAreDecodedWhereTwoHexDigitsFollow) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"Start$2FL1", "Start/L1"}, {"a$3ab", "a:b"}, {"$$41", "$A"}, {"$4", "$4"},
      {"$zz", "$zz"},             {"end$", "end$"}, {"$2", "$2"},  {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    MVQrb_DecodeHexEscapes(text);
    EXPECT_EQ(text, c.decoded) << c.text;
  }
}

}  // namespace
