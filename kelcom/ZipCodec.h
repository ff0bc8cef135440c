#pragma once
// The six-bit text form in which a unit's graphics file (kelcom.zip) travels
// through Linkhub, which carries only text.
//
// The bytes are cut into groups of three (the last may hold one or two). A
// group is a header character, 64 + the top two bits of each byte (first
// byte in bits 5-4, second in 3-2, third in 1-0; a missing byte counts as
// 0), followed by one character per byte, 64 + its low six bits: every
// character lies in 64..127.
//
// A download is one write request: "V5" with "\n0\n" and the byte count,
// then one "M5" per data packet ("\n0\n", a sequence digit 1, 2, ..., 9, 0,
// 1, ... and up to eleven groups, 33 bytes), then "V5" with "\n0\n0". An
// upload reads k = (N - 1) / 48 + 2 codes "0M5"; each answer text is a
// sequence digit followed by groups (texts of one character or none are
// skipped).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelcom {

inline constexpr std::size_t kZipPacketBytes = 33;
inline constexpr std::size_t kZipAnswerBytes = 48;

// The codes and packet texts of a download, in request order. The texts
// lie one after the other in one buffer.
struct ZipPacketList {
  std::vector<std::string> codes;
  std::string text;
  std::vector<std::size_t> ends;  // where each packet's text ends in text

  std::size_t size() const { return ends.size(); }
  std::string_view Packet(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
  std::vector<std::string> Packets() const;
};
ZipPacketList EncodeZipBytes(std::string_view bytes);

// How many "0M5" codes an upload of n bytes (n >= 1) asks for.
long ZipReadCodeCount(std::size_t n);

// The largest graphics file an upload asks for: a longer announced length
// is taken as a broken answer rather than a request of millions of codes.
inline constexpr std::size_t kMaxZipBytes = 64u << 20;
// The terminal's length text as a byte count: decimal digits only, 1 to
// kMaxZipBytes; false for anything else.
bool ParseZipLength(std::string_view text, std::size_t* n);

enum class ZipDecode {
  kOk,
  kSequenceError,  // an answer packet's first character is not the expected digit
  kTooShort,       // the answers hold fewer than n bytes
};
// Decodes the answer texts (in "Contains" order) into exactly n bytes. out
// holds what was decoded also after a failure.
ZipDecode DecodeZipTexts(const std::vector<std::string>& texts, std::size_t n, std::string* out);

}  // namespace kelcom
