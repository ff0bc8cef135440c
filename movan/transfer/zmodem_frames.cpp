/*
 * Builds and checks ZMODEM bytes. The header makers pack a frame type with four data bytes, which
 * HexHeader or BinaryHeader turn into wire form with a CRC, while AppendSubpacket escapes data and
 * closes it with a frame end and a CRC. On the receiving side, the matching CRC checks,
 * PositionOf, ParseFileInfo and PlainFileName work on bytes that are already unescaped. Header
 * CRCs cover the type byte and then the data bytes. Subpacket CRCs cover the raw data and then the
 * frame end character, never the ZDLE escapes.
 */
#include "movan/transfer/zmodem_frames.h"

#include <cstdio>

#include "movan/transfer/checksum.h"

namespace movan::zmodem {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The high nibble is written first, so 0x9A becomes "9a".
void AppendHex(std::string& out, std::uint8_t byte) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 15]);
}

// CRC-16 starts at 0 and takes the low byte of the type, then data[0] to data[3] in stored order.
std::uint16_t Crc16Of(const Header& h) {
  std::uint16_t crc = CCrc16::Step(0, static_cast<std::uint8_t>(h.type));
  for (std::uint8_t b : h.data) crc = CCrc16::Step(crc, b);
  return crc;
}

// CRC-32 starts at all ones and is inverted at the end; the type byte goes in first, as for
// CRC-16.
std::uint32_t Crc32Of(const Header& h) {
  std::uint32_t crc = CCrc32::Step(0xFFFFFFFFu, static_cast<std::uint8_t>(h.type));
  for (std::uint8_t b : h.data) crc = CCrc32::Step(crc, b);
  return ~crc;
}

// Reads a decimal (base 10) or octal (base 8) number after blanks.
long ReadNumber(std::string_view s, size_t* pos, int base) {
  while (*pos < s.size() && s[*pos] == ' ') ++*pos;
  // Reading stops at the first character that is not a digit of the base, so "8" ends an octal
  // number, and pos is left there for the next read; the guard below also leaves any further
  // digits unread.
  long v = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] < '0' + base) {
    if (v > (0x7FFFFFFFFFFFL - 9) / base) break;  // keep far below overflow
    v = v * base + (s[*pos] - '0');
    ++*pos;
  }
  return v;
}

}  // namespace

// Only these bytes and their high-bit copies are escaped; 0x7F and 0xFF go out as they are.
bool NeedsEscape(std::uint8_t byte) {
  switch (byte) {
    case 0x0D: case 0x10: case 0x11: case 0x13: case 0x18:
    case 0x8D: case 0x90: case 0x91: case 0x93: return true;
    default: return false;
  }
}

void AppendEscaped(std::string& out, std::uint8_t byte) {
  if (NeedsEscape(byte)) {
    out.push_back(static_cast<char>(kDle));
    // The xor turns the byte into one that is never escaped, so 0x18 goes out as 0x18 0x58 and
    // 0x8D as 0x18 0xCD.
    out.push_back(static_cast<char>(byte ^ 0x40));
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

Header PositionHeader(int type, long position) {
  Header h;
  h.type = type;
  // The least significant byte comes first: position 0x1234 gives data {0x34, 0x12, 0, 0}.
  for (int i = 0; i < 4; ++i) h.data[i] = static_cast<std::uint8_t>(position >> (8 * i));
  return h;
}

long PositionOf(const Header& header) {
  unsigned long v = 0;
  // Walks down from data[3], so data[0] ends up in the low byte, which undoes PositionHeader:
  // {0x34, 0x12, 0, 0} gives back 0x1234.
  for (int i = 3; i >= 0; --i) v = (v << 8) | header.data[i];
  return static_cast<long>(v);
}

// The flags land in reverse index order, so zf0 is the last data byte and zf3 the first.
Header FlagsHeader(int type, std::uint8_t zf0, std::uint8_t zf1, std::uint8_t zf2, std::uint8_t zf3) {
  Header h;
  h.type = type;
  h.data[kZF0] = zf0;
  h.data[kZF1] = zf1;
  h.data[kZF2] = zf2;
  h.data[kZF3] = zf3;
  return h;
}

std::string HexHeader(const Header& header) {
  std::string out = "**";
  out.push_back(static_cast<char>(kDle));
  out.push_back(static_cast<char>(kHex));
  AppendHex(out, static_cast<std::uint8_t>(header.type));
  for (std::uint8_t b : header.data) AppendHex(out, b);
  std::uint16_t crc = Crc16Of(header);
  AppendHex(out, static_cast<std::uint8_t>(crc >> 8));
  AppendHex(out, static_cast<std::uint8_t>(crc));
  out += "\r\n";
  if (header.type != kFin && header.type != kAck) out.push_back(static_cast<char>(kXon));
  return out;
}

// Unlike HexHeader, no CR LF or XON follows, and the subpacket or next frame comes right after.
std::string BinaryHeader(const Header& header, bool crc32) {
  std::string out = "*";
  out.push_back(static_cast<char>(kDle));
  out.push_back(static_cast<char>(crc32 ? kBin32 : kBin16));
  AppendEscaped(out, static_cast<std::uint8_t>(header.type));
  for (std::uint8_t b : header.data) AppendEscaped(out, b);
  if (crc32) {
    std::uint32_t crc = Crc32Of(header);
    // CRC-32 goes out least significant byte first and CRC-16 most significant first, and each
    // byte is escaped when it needs to be.
    for (int i = 0; i < 4; ++i) AppendEscaped(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = Crc16Of(header);
    AppendEscaped(out, static_cast<std::uint8_t>(crc >> 8));
    AppendEscaped(out, static_cast<std::uint8_t>(crc));
  }
  return out;
}

void AppendSubpacket(std::string& out, const std::uint8_t* data, size_t length, int frameEnd, bool crc32) {
  for (size_t i = 0; i < length; ++i) AppendEscaped(out, data[i]);
  out.push_back(static_cast<char>(kDle));
  out.push_back(static_cast<char>(frameEnd));
  if (crc32) {
    // The frame end is counted in the CRC even though it goes out unescaped after ZDLE, and
    // SubpacketCrcOk feeds it in the same way.
    std::uint32_t crc = CCrc32::Update(0xFFFFFFFFu, data, length);
    crc = ~CCrc32::Step(crc, static_cast<std::uint8_t>(frameEnd));
    for (int i = 0; i < 4; ++i) AppendEscaped(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = CCrc16::Step(crc, data[i]);
    crc = CCrc16::Step(crc, static_cast<std::uint8_t>(frameEnd));
    AppendEscaped(out, static_cast<std::uint8_t>(crc >> 8));
    AppendEscaped(out, static_cast<std::uint8_t>(crc));
  }
}

// crcBytes must hold 4 bytes for CRC-32 or 2 for CRC-16, already unescaped and in the order
// BinaryHeader writes them.
bool HeaderCrcOk(const Header& header, const std::uint8_t* crcBytes, bool crc32) {
  if (crc32) {
    std::uint32_t crc = Crc32Of(header);
    for (int i = 0; i < 4; ++i) {
      if (crcBytes[i] != static_cast<std::uint8_t>(crc >> (8 * i))) return false;
    }
    return true;
  }
  std::uint16_t crc = Crc16Of(header);
  return crcBytes[0] == static_cast<std::uint8_t>(crc >> 8) && crcBytes[1] == static_cast<std::uint8_t>(crc);
}

// Recomputes the CRC exactly as AppendSubpacket does, so the two must change together.
bool SubpacketCrcOk(const std::uint8_t* data, size_t length, int frameEnd, const std::uint8_t* crcBytes, bool crc32) {
  if (crc32) {
    std::uint32_t crc = CCrc32::Update(0xFFFFFFFFu, data, length);
    crc = ~CCrc32::Step(crc, static_cast<std::uint8_t>(frameEnd));
    for (int i = 0; i < 4; ++i) {
      if (crcBytes[i] != static_cast<std::uint8_t>(crc >> (8 * i))) return false;
    }
    return true;
  }
  std::uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) crc = CCrc16::Step(crc, data[i]);
  crc = CCrc16::Step(crc, static_cast<std::uint8_t>(frameEnd));
  return crcBytes[0] == static_cast<std::uint8_t>(crc >> 8) && crcBytes[1] == static_cast<std::uint8_t>(crc);
}

std::string FileInfo(std::string_view name, long size, long time) {
  char octal[32];
  // The time is printed in octal: name "a", size 100 and time 8 give "a", NUL, "100 10 0".
  std::snprintf(octal, sizeof octal, "%lo", static_cast<unsigned long>(time));
  char tail[80];
  std::snprintf(tail, sizeof tail, "%ld %s 0", size, octal);
  std::string out(name);
  out.push_back('\0');
  out += tail;
  return out;
}

bool ParseFileInfo(std::string_view data, std::string* name, long* size, long* time) {
  size_t nul = data.find('\0');
  *name = std::string(data.substr(0, nul));
  *size = 0;
  *time = 0;
  // Without a NUL the whole data has been taken as the name, and size and time stay 0.
  if (nul == std::string_view::npos) return false;
  std::string_view rest = data.substr(nul + 1);
  size_t pos = 0;
  *size = ReadNumber(rest, &pos, 10);
  // pos also moves over leading blanks, so a size counts only when the last character read was a
  // digit: "a", NUL, " " gives false, while "a", NUL, "0" gives true with size 0.
  const bool sized = pos > 0 && rest[pos - 1] >= '0' && rest[pos - 1] <= '9';
  *time = ReadNumber(rest, &pos, 8);
  return sized;
}

std::string PlainFileName(std::string_view offered) {
  // Cuts at the last separator of any of the three kinds: "C:\in/x.bin" gives "x.bin" and "dir/"
  // gives an empty name.
  size_t cut = offered.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? offered : offered.substr(cut + 1);
  // An empty result tells the caller that no usable name was offered.
  if (name.empty() || name == "." || name == "..") return {};
  return std::string(name);
}

}  // namespace movan::zmodem
