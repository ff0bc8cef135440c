// The ZMODEM wire format: headers as an outside implementation writes them,
// escaping, subpackets, the file information and received names.
#include <string>

#include <gtest/gtest.h>

#include "movan/transfer/zmodem_frames.h"

namespace movan::zmodem {
namespace {

// Headers as the Debian lrzsz programs send them (their line ends with CR
// and LF with the high bit set; ours with a plain LF).
TEST(ZmodemFrames, HexHeadersMatchAnOutsideImplementation) {
  EXPECT_EQ(HexHeader(FlagsHeader(kRInit, kCanFullDuplex | kCanOverlapIo | kCanCrc32)),
            "**\x18" "B0100000023be50\r\n\x11");
  EXPECT_EQ(HexHeader(PositionHeader(kRqInit, 0)), "**\x18" "B00000000000000\r\n\x11");
  // No XON after ZFIN and ZACK.
  std::string fin = HexHeader(PositionHeader(kFin, 0));
  EXPECT_EQ(fin.substr(fin.size() - 2), "\r\n");
  std::string ack = HexHeader(PositionHeader(kAck, 0x12345678));
  EXPECT_EQ(ack.substr(4, 10), "0378563412");
  EXPECT_EQ(ack.back(), '\n');
}

TEST(ZmodemFrames, OnlyTheNineControlCharactersAreEscaped) {
  const std::string escaped = std::string("\x0d\x10\x11\x13\x18\x8d\x90\x91\x93", 9);
  for (int b = 0; b < 256; ++b) {
    std::string out;
    AppendEscaped(out, static_cast<std::uint8_t>(b));
    bool expect = escaped.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(NeedsEscape(static_cast<std::uint8_t>(b)), expect) << b;
    if (expect) EXPECT_EQ(out, (std::string{'\x18', static_cast<char>(b ^ 0x40)})) << b;
    else EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
  }
}

TEST(ZmodemFrames, BinaryHeadersAndSubpacketsCarryTheirCrc) {
  Header h = PositionHeader(kData, 0x00131811);  // bytes that need escaping
  std::string b16 = BinaryHeader(h, false);
  std::string b32 = BinaryHeader(h, true);
  EXPECT_EQ(b16.substr(0, 3), "*\x18" "A");
  EXPECT_EQ(b32.substr(0, 3), "*\x18" "C");
  EXPECT_EQ(b32.substr(3, 8), std::string("\x0a\x18Q\x18X\x18S\x00", 8));
  EXPECT_EQ(PositionOf(h), 0x00131811);
  EXPECT_EQ(PositionOf(PositionHeader(kRPos, 10485760)), 10485760);

  // A subpacket's CRC covers the data and the frame end.
  const std::uint8_t data[] = {'a', 0x18, 0x7F, 0xFF};
  std::string sub;
  AppendSubpacket(sub, data, 4, kCrcW, true);
  EXPECT_EQ(sub.substr(0, 7), std::string("a\x18X\x7F\xFF\x18k"));
  std::uint8_t crc[4];
  size_t at = 7;
  for (std::uint8_t& c : crc) {
    if (static_cast<std::uint8_t>(sub[at]) == 0x18) c = static_cast<std::uint8_t>(sub[at + 1] ^ 0x40), at += 2;
    else c = static_cast<std::uint8_t>(sub[at++]);
  }
  EXPECT_EQ(at, sub.size());
  EXPECT_TRUE(SubpacketCrcOk(data, 4, kCrcW, crc, true));
  EXPECT_FALSE(SubpacketCrcOk(data, 4, kCrcQ, crc, true));
  crc[0] ^= 1;
  EXPECT_FALSE(SubpacketCrcOk(data, 4, kCrcW, crc, true));
}

TEST(ZmodemFrames, FileInformationRoundTrips) {
  std::string info = FileInfo("REC001.ZIP", 10485760, 1700000000);
  EXPECT_EQ(info, std::string("REC001.ZIP\0" "10485760 14524770400 0", 33));
  std::string name;
  long size = -1, time = -1;
  ParseFileInfo(info, &name, &size, &time);
  EXPECT_EQ(name, "REC001.ZIP");
  EXPECT_EQ(size, 10485760);
  EXPECT_EQ(time, 1700000000);
  // As an outside sender writes it: mode, serial and counts after the time.
  ParseFileInfo(std::string("a.bin\0" "1025 14524770401 100644 0 3 4096", 38), &name, &size, &time);
  EXPECT_EQ(size, 1025);
  EXPECT_EQ(time, 1700000001);
  // Short or missing fields are 0; the name ends at the data's end.
  ParseFileInfo("noinfo", &name, &size, &time);
  EXPECT_EQ(name, "noinfo");
  EXPECT_EQ(size, 0);
  EXPECT_EQ(time, 0);
  ParseFileInfo(std::string("x\0" "12", 4), &name, &size, &time);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(time, 0);
}

TEST(ZmodemFrames, ReceivedNamesArePlainNames) {
  struct Case {
    const char* offered;
    const char* plain;
  };
  const Case cases[] = {
      {"REC001.ZIP", "REC001.ZIP"}, {"../x", "x"},       {"/x/y", "y"},     {"a\\..\\b", "b"},
      {"C:x", "x"},                 {"C:\\dir\\f.txt", "f.txt"}, {"", ""}, {".", ""},
      {"..", ""},                   {"dir/..", ""},      {"a\\", ""},       {"x:.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainFileName(c.offered), c.plain) << c.offered;
}

}  // namespace
}  // namespace movan::zmodem
