#pragma once
// The ZMODEM wire format as the transfers write and read it: frame types,
// escaping, hex and binary headers, data subpackets, the ZFILE information
// and the names a receiver accepts. Pure functions over bytes.
//
// Escaping: 0x0D, 0x10, 0x11, 0x13, 0x18 and 0x8D, 0x90, 0x91, 0x93 are
// sent as ZDLE followed by the byte xor 0x40; nothing else is escaped.
// Headers carry four data bytes: a position least significant byte first
// (ZP0..ZP3), or flags with ZF0 in the last byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace movan::zmodem {

inline constexpr std::uint8_t kPad = '*';
inline constexpr std::uint8_t kDle = 0x18;  // ZDLE, also CAN
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr std::uint8_t kBin16 = 'A';
inline constexpr std::uint8_t kHex = 'B';
inline constexpr std::uint8_t kBin32 = 'C';

enum Frame : int {
  kRqInit = 0, kRInit = 1, kSInit = 2, kAck = 3, kFile = 4, kSkip = 5, kNak = 6, kAbort = 7, kFin = 8,
  kRPos = 9, kData = 10, kEof = 11, kFErr = 12, kCrc = 13, kChallenge = 14, kCompl = 15, kZCan = 16,
  kFreeCnt = 17, kCommand = 18, kStdErr = 19,
};

// Frame ends of data subpackets (after ZDLE).
inline constexpr int kCrcE = 'h';  // end of frame, header follows
inline constexpr int kCrcG = 'i';  // frame goes on
inline constexpr int kCrcQ = 'j';  // frame goes on, ZACK expected
inline constexpr int kCrcW = 'k';  // end of frame, ZACK expected
inline constexpr int kRub0 = 'l';  // 0x7F
inline constexpr int kRub1 = 'm';  // 0xFF

// Capability flags of ZRINIT (ZF0).
inline constexpr std::uint8_t kCanFullDuplex = 0x01;
inline constexpr std::uint8_t kCanOverlapIo = 0x02;
inline constexpr std::uint8_t kCanBreak = 0x04;
inline constexpr std::uint8_t kCanCrc32 = 0x20;

// Indices of the flag bytes in a header's data.
inline constexpr int kZF0 = 3;
inline constexpr int kZF1 = 2;
inline constexpr int kZF2 = 1;
inline constexpr int kZF3 = 0;

// ZFILE conversion (ZF0) and management (ZF1) options.
inline constexpr int kConvResume = 3;
inline constexpr int kManageNewerLonger = 1;
inline constexpr int kManageAppend = 3;
inline constexpr int kManageClobber = 4;
inline constexpr int kManageNewer = 5;
inline constexpr int kManageDifferent = 6;
inline constexpr int kManageProtect = 7;
inline constexpr int kManageMask = 0x1F;

// Longest data subpacket a receiver takes.
inline constexpr int kMaxSubpacket = 1024;

struct Header {
  int type = 0;
  std::uint8_t data[4] = {0, 0, 0, 0};
};

bool NeedsEscape(std::uint8_t byte);
void AppendEscaped(std::string& out, std::uint8_t byte);

Header PositionHeader(int type, long position);
long PositionOf(const Header& header);
Header FlagsHeader(int type, std::uint8_t zf0, std::uint8_t zf1 = 0, std::uint8_t zf2 = 0, std::uint8_t zf3 = 0);

// "**" ZDLE "B", type and data in lower-case hex, the CRC-16 in hex, CR LF
// and XON (not after ZFIN and ZACK).
std::string HexHeader(const Header& header);
// "*" ZDLE "A" (CRC-16) or "C" (CRC-32), escaped type, data and CRC.
std::string BinaryHeader(const Header& header, bool crc32);
// Appends the escaped data, ZDLE and the frame end, and the escaped CRC of
// data and frame end (CRC-16 most significant byte first, CRC-32 inverted
// and least significant byte first).
void AppendSubpacket(std::string& out, const std::uint8_t* data, size_t length, int frameEnd, bool crc32);

// The CRC check of a received header or subpacket (crcBytes as sent).
bool HeaderCrcOk(const Header& header, const std::uint8_t* crcBytes, bool crc32);
bool SubpacketCrcOk(const std::uint8_t* data, size_t length, int frameEnd, const std::uint8_t* crcBytes, bool crc32);

// The ZFILE subpacket: name, NUL, size in decimal, blank, time in octal,
// blank, "0".
std::string FileInfo(std::string_view name, long size, long time);
// Reads name, size and time (0 = unknown) from a ZFILE subpacket; the name
// ends at the first NUL (or the data); size and time are 0 when missing.
// True when the subpacket gave a size.
bool ParseFileInfo(std::string_view data, std::string* name, long* size, long* time);

// The name a received file gets: the offered name after its last "\", "/"
// or ":"; empty when that is empty, "." or "..".
std::string PlainFileName(std::string_view offered);

}  // namespace movan::zmodem
