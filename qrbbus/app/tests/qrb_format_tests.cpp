// Requests, checksums, escapes, write values, value typing and the time
// broadcast, with the examples of the bus format.
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "qrbbus/app/qrb_format.h"
#include "qrbbus/app/qrb_value.h"

namespace qrbbus {
namespace {

QrbValue Real(float v) {
  QrbValue x;
  x.type = 'R';
  x.real = v;
  return x;
}

QrbValue Int(LONG v, char type = 'I') {
  QrbValue x;
  x.type = type;
  x.integer = v;
  return x;
}

QrbValue Text(const std::string& t) {
  QrbValue x;
  x.type = 'M';
  x.SetText(t);
  return x;
}

TEST(QrbRequests, ReadRequestsAndTheirChecksums) {
  struct Case {
    int address, channel, category, first, count;
    const char* text;
    const char* sent;
  } cases[] = {
      {5, 0, 'F', 0, 1, ">5RF:", ">5RF:25\r"},
      {12, 0, 'S', 1, 3, ">12R0S1/3:", ">12R0S1/3:1B\r"},
      {5, 0, 'C', 0, 1, ">5RC:", nullptr},
      {5, 0, 'L', 0, 1, ">5RL:", nullptr},
      {7, 3, 'V', 12, 1, ">7R3V12:", nullptr},
      {999, 999, 'M', 32760, 8, ">999R999M32760/32767:", nullptr},
      {5, 2, 'A', 0, 1, ">5R2A0:", nullptr},
  };
  for (const auto& c : cases) {
    std::string text = BuildReadRequest(c.address, c.channel, c.category, c.first, c.count);
    EXPECT_EQ(text, c.text);
    if (c.sent) {
      EXPECT_EQ(WithChecksum(text, true), c.sent);
    }
    EXPECT_EQ(WithChecksum(text, false), text + "XX\r");
  }
}

// The upload program sends its reads as ">%dR%s:" with the point code as
// one text: the server's reads of the same points are the same bytes.
TEST(QrbRequests, ReadsMatchTheUploadProgramsBytes) {
  struct Case {
    int address;
    const char* code;
    int channel, category, number;
  } cases[] = {{5, "0M29", 0, 'M', 29}, {12, "61O1", 61, 'O', 1}, {3, "7I505", 7, 'I', 505}, {1, "1M29", 1, 'M', 29}};
  for (const auto& c : cases) {
    char upload[64];
    std::snprintf(upload, sizeof upload, ">%dR%s:", c.address, c.code);
    std::string ours = BuildReadRequest(c.address, c.channel, c.category, c.number, 1);
    EXPECT_EQ(ours, upload);
    EXPECT_EQ(WithChecksum(ours, true), WithChecksum(upload, true));
  }
}

TEST(QrbRequests, WriteRequestsCarryOneValuePerDataNumber) {
  QrbValue a = Int(10), b = Int(20), c = Int(30);
  WriteValue three[] = {{&a, 4}, {&b, 4}, {&c, 4}};
  EXPECT_EQ(BuildWriteRequest(5, 0, 'S', 1, 3, three), ">5W0S1/3:10/20/30:");
  QrbValue zero = Int(0);
  WriteValue status[] = {{&zero, 4}};
  EXPECT_EQ(BuildWriteRequest(5, 0, 'C', 0, 1, status), ">5WC:0:");
  QrbValue text = Text("A:B");
  WriteValue message[] = {{&text, 4}};
  EXPECT_EQ(BuildWriteRequest(9, 1, 'M', 4, 1, message), ">9W1M4:A$3AB:");
}

TEST(QrbRequests, WriteValuesByType) {
  struct Case {
    QrbValue value;
    int decimals;
    const char* text;
  } cases[] = {
      {Int(1, 'D'), 4, "1"},      {Int(-42), 4, "-42"},    {Real(12.5f), 3, "12.5"},
      {Real(12.0f), 3, "12"},     {Real(3.1f), 4, "3.1"},  {Real(100.0f), 1, "100"},
      {Real(-0.25f), 2, "-0.25"}, {Real(0.1f), 4, "0.1"},  {Text("A:B"), 4, "A$3AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeWriteValue(c.value, c.decimals), c.text) << c.text;
}

// A real is kept in single precision and written with the point's decimals:
// the format rounds, and below one decimal it writes the nearest whole
// number. What goes out is the float itself rounded, so the slave reads back
// the very float that was poked wherever the decimals hold it.
TEST(QrbRequests, RealsAreTheFloatWrittenWithThePointsDecimals) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  } cases[] = {
      {3.1f, 4, "3.1"},
      {3.1f, 3, "3.1"},
      {3.14159f, 4, "3.1416"},
      {3.14159f, 3, "3.142"},
      {0.33333f, 4, "0.3333"},
      {2.71828f, 4, "2.7183"},
      {16777217.0f, 4, "16777216"},
      {1e-5f, 4, "0"},
      {0.00005f, 4, "0"},  // the float is 0.0000499999987
      {1234.56f, 4, "1234.5601"},
      {-2.5e-3f, 4, "-0.0025"},
      {2.5f, 0, "2"},
      {3.5f, -1, "4"},
      {7.4f, 0, "7"},
      {1e10f, 4, "10000000000"},
      {1e20f, 4, "100000002004087734272"},
      {3.4e38f, 4, "339999995214436424907732413799364296704"},
      {-3.4028235e38f, 4, "-340282346638528859811704183484516925440"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeWriteValue(Real(c.value), c.decimals), c.text) << c.value << " with " << c.decimals;
  // A slave that reads what was written gets the same float back, whole
  // reals beyond 32 bits (written without a point) included.
  for (float f : {3.1f, 2.7183f, 16777216.0f, 1e10f, 1e20f, 3.4e38f, -3.4028235e38f}) {
    QrbValue back;
    ParseValue(":" + EncodeWriteValue(Real(f), 4) + ":", back);
    ASSERT_TRUE(back.valid()) << f;
    EXPECT_EQ(back.type == 'R' ? back.real : static_cast<float>(back.integer), f) << f;
  }
}

// Every finite real is written (rounded as the format rounds); a message
// is written whole only when its escaped text fits the 80 characters a
// write takes.
TEST(QrbRequests, WhatAWriteCannotCarry) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    QrbValue value;
    bool held;
  } cases[] = {
      {Real(1e-5f), true},      {Real(3.14159f), true},   {Real(1e20f), true},
      {Real(3.4e38f), true},    {Real(kInfinity), false}, {Real(-kInfinity), false},
      {Real(std::numeric_limits<float>::quiet_NaN()), false},
      {Int(2147483647), true},  {Int(1, 'D'), true},      {Text(std::string(80, 'y')), true},
      {Text(std::string(81, 'x')), false}, {Text(std::string(79, 'z') + ":"), true},
      {Text(std::string(80, 'z') + ":"), false}, {Text(""), true},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteHoldsValue(c.value), c.held) << c.value.type << " " << c.value.real;
}

TEST(QrbRequests, MessageEscapesAndTheirLimit) {
  EXPECT_EQ(EncodeMessageValue("A:B"), "A$3AB");
  EXPECT_EQ(EncodeMessageValue("\n\r!\"$&/:<>?"), "$0A$0D$21$22$24$26$2F$3A$3C$3E$3F");
  EXPECT_EQ(EncodeMessageValue(std::string("\x7F\xFF\x01 ok", 6)), std::string("$7F$FF\x01 ok"));
  // Encoding stops once 80 characters were produced; an escape is written whole.
  EXPECT_EQ(EncodeMessageValue(std::string(100, 'x')).size(), 80u);
  std::string nearEnd = std::string(79, 'x') + ":" + "yyy";
  EXPECT_EQ(EncodeMessageValue(nearEnd), std::string(79, 'x') + "$3A");
  EXPECT_EQ(DecodeMessageValue("A$3AB$"), "A:B$");
  EXPECT_EQ(DecodeMessageValue("$4g$41"), "$4gA");
}

TEST(QrbRequests, PassthroughKeepsItsTextAndFindsItsTarget) {
  Passthrough p = BuildPassthrough(">12R0S1:");
  EXPECT_EQ(p.text, ">12R0S1:");
  EXPECT_EQ(p.target, 12);
  EXPECT_EQ(BuildPassthrough("hello").target, 0);
  EXPECT_EQ(BuildPassthrough(std::string(300, 'a')).text.size(), 256u);
  EXPECT_EQ(WithChecksum(">12R0S1/3:", true), ">12R0S1/3:1B\r");
}

TEST(QrbValues, TypeComesFromTheCharacters) {
  struct Case {
    const char* text;
    char type;
    LONG integer;
    float real;
    const char* message;
  } cases[] = {
      {":1:", 'D', 1, 0, ""},      {":0/", 'D', 0, 0, ""},      {":01:", 'I', 1, 0, ""},
      {":-7:", 'I', -7, 0, ""},    {":+12:", 'I', 12, 0, ""},   {":-1.5:", 'R', 0, -1.5f, ""},
      {":2.:", 'R', 0, 2.0f, ""},  {"::", 'M', 0, 0, ""},       {":1.2.3:", 'M', 0, 0, "1.2.3"},
      {":.5:", 'M', 0, 0, ".5"},   {":-:", 'M', 0, 0, "-"},     {":A$3AB:", 'M', 0, 0, "A:B"},
  };
  for (const auto& c : cases) {
    QrbValue v;
    size_t n = ParseValue(c.text, v);
    EXPECT_EQ(n, std::string(c.text).size() - 1) << c.text;
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_EQ(v.flags & (kValuePresent | kValueValid), kValuePresent | kValueValid) << c.text;
    if (c.type == 'D' || c.type == 'I') {
      EXPECT_EQ(v.integer, c.integer) << c.text;
    }
    if (c.type == 'R') {
      EXPECT_FLOAT_EQ(v.real, c.real) << c.text;
    }
    if (c.type == 'M') {
      EXPECT_EQ(v.text, c.message) << c.text;
      EXPECT_EQ(v.flags & kValueLengthMask, std::string(c.message).size() + 1) << c.text;
    }
  }
  // A value that runs to the end of the text without a separator is not stored.
  QrbValue v;
  EXPECT_EQ(ParseValue(":12", v), 3u);
  EXPECT_EQ(v.flags, 0);
  // A new text replaces the old one; a number clears it.
  v.type = 'M';
  v.SetText("old");
  ParseValue(":5:", v);
  EXPECT_EQ(v.type, 'I');
  EXPECT_EQ(v.text, "");
  EXPECT_EQ(v.flags & kValueLengthMask, 0);
}

// Whole numbers are 32-bit integers. One beyond that range is no integer of
// the format; reals are written without a point when whole, so it is read
// as the real it stands for, in single precision. A number no single
// precision value holds is present but not valid.
TEST(QrbValues, WholeNumbersBeyond32BitsAreReals) {
  struct Case {
    const char* text;
    char type;
    LONG integer;
    float real;
  } cases[] = {
      {":2147483647:", 'I', 2147483647, 0},
      {":-2147483648:", 'I', -2147483647 - 1, 0},
      {":2147483648:", 'R', 0, 2147483648.0f},
      {":-2147483649:", 'R', 0, -2147483649.0f},
      {":3000000000:", 'R', 0, 3e9f},
      {":10000000000:", 'R', 0, 1e10f},
      {":+99999999999999999999:", 'R', 0, 1e20f},
      {":100000002004087734272:", 'R', 0, 1e20f},
      {":0000000000000000000012:", 'I', 12, 0},
      {":340282346638528859811704183484516925440:", 'R', 0, 3.4028235e38f},
  };
  for (const auto& c : cases) {
    QrbValue v;
    ParseValue(c.text, v);
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_TRUE(v.valid()) << c.text;
    if (c.type == 'I') {
      EXPECT_EQ(v.integer, c.integer) << c.text;
    } else {
      EXPECT_EQ(v.real, c.real) << c.text;
    }
  }
  for (const char* beyond : {":1000000000000000000000000000000000000000:", ":-1000000000000000000000000000000000000000.5:"}) {
    QrbValue v;
    EXPECT_GT(ParseValue(beyond, v), 0u);
    EXPECT_TRUE(v.flags & kValuePresent) << beyond;
    EXPECT_FALSE(v.valid()) << beyond;
  }
}

SYSTEMTIME At(int h, int m, int s, int ms) {
  SYSTEMTIME t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(m);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

TEST(QrbTimeBroadcast, StampedAheadByTheLineTimeShortThenLong) {
  // 17 characters at 2400 bit/s: 17 * 10000 / 2400 + 1 = 71 ms.
  EXPECT_EQ(BuildTimeBroadcast(2400, 9, At(10, 20, 30, 0)), ">900WT:30.071:");
  // The counter's multiples of 10 give the long form, 32 characters: 134 ms.
  EXPECT_EQ(BuildTimeBroadcast(2400, 10, At(10, 20, 30, 0)), ">900WD:24-03-05 10.20;30.134:");
  EXPECT_EQ(BuildTimeBroadcast(9600, 11, At(10, 20, 30, 990)), ">900WT:31.008:");
  // Milliseconds carry into seconds, minutes and hours.
  EXPECT_EQ(BuildTimeBroadcast(38400, 20, At(9, 59, 59, 999)), ">900WD:24-03-05 10.00;00.008:");
  EXPECT_EQ(WithChecksum(*BuildTimeBroadcast(2400, 9, At(10, 20, 30, 0)), true).size(), 17u);
  EXPECT_EQ(WithChecksum(*BuildTimeBroadcast(2400, 10, At(10, 20, 30, 0)), true).size(), 32u);
  // Passing midnight: no broadcast now.
  EXPECT_FALSE(BuildTimeBroadcast(2400, 9, At(23, 59, 59, 950)));
  EXPECT_FALSE(BuildTimeBroadcast(9600, 10, At(23, 59, 59, 990)));
  EXPECT_TRUE(BuildTimeBroadcast(38400, 9, At(23, 59, 59, 900)));
}

}  // namespace
}  // namespace qrbbus
