/*
 * Converts the graphics file between bytes and the six-bit text packets that Linkhub carries.
 * EncodeZipBytes writes every packet into one preallocated buffer and records each packet's code
 * and end offset. ZipReadCodeCount, ParseZipLength and DecodeZipTexts serve the upload, which
 * first learns the length and then decodes the answer texts back into exactly that many bytes.
 */
#include "kelcom/ZipCodec.h"

#include <algorithm>

namespace kelcom {

namespace {

constexpr char kLow = 64;

// Sequence digits run 1 to 9 and wrap from 9 to 0.
char NextDigit(char digit) { return digit == '9' ? '0' : static_cast<char>(digit + 1); }

// Characters of a packet holding len bytes: the three lead characters and
// the digit, then per group a header and one character per byte.
std::size_t PacketLength(std::size_t len) { return 4 + len / 3 * 4 + (len % 3 ? len % 3 + 1 : 0); }

}  // namespace

std::vector<std::string> ZipPacketList::Packets() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back(Packet(i));
  return out;
}

ZipPacketList EncodeZipBytes(std::string_view bytes) {
  const std::size_t n = bytes.size();
  const std::size_t dataPackets = (n + kZipPacketBytes - 1) / kZipPacketBytes;
  const std::string count = "\n0\n" + std::to_string(n);
  ZipPacketList list;
  list.codes.reserve(dataPackets + 2);
  list.ends.reserve(dataPackets + 2);
  // Room for every packet: the count, the full packets, the last and the end.
  list.text.resize(count.size() + dataPackets * PacketLength(kZipPacketBytes) + 4);
  char* const base = list.text.data();
  char* out = base;
  auto end = [&](const char* code) {
    list.codes.emplace_back(code);
    list.ends.push_back(static_cast<std::size_t>(out - base));
  };
  out = std::copy(count.begin(), count.end(), out);
  end("V5");
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char digit = '1';
  for (std::size_t at = 0; at < n; at += kZipPacketBytes) {
    const std::size_t len = std::min(kZipPacketBytes, n - at);
    *out++ = '\n';
    *out++ = '0';
    *out++ = '\n';
    *out++ = digit;
    const unsigned char* p = in + at;
    const unsigned char* last = p + len;
    for (; last - p >= 3; p += 3) {
      // Example: bytes FF 00 41 give the header 64 | 0x30 | 0x00 | 0x01 = 'q', then the characters
      // 127, 64 and 'A'.
      out[0] = static_cast<char>(kLow | ((p[0] & 0xC0) >> 2) | ((p[1] & 0xC0) >> 4) | (p[2] >> 6));
      out[1] = static_cast<char>(kLow | (p[0] & 0x3F));
      out[2] = static_cast<char>(kLow | (p[1] & 0x3F));
      out[3] = static_cast<char>(kLow | (p[2] & 0x3F));
      out += 4;
    }
    if (p < last) {
      // One remaining byte gives a header and one character; two remaining bytes give a header and
      // two characters.
      const unsigned b1 = last - p > 1 ? p[1] : 0;
      *out++ = static_cast<char>(kLow | ((p[0] & 0xC0) >> 2) | ((b1 & 0xC0) >> 4));
      *out++ = static_cast<char>(kLow | (p[0] & 0x3F));
      if (last - p > 1) *out++ = static_cast<char>(kLow | (b1 & 0x3F));
    }
    end("M5");
    digit = NextDigit(digit);
  }
  for (char c : {'\n', '0', '\n', '0'}) *out++ = c;
  end("V5");
  list.text.resize(static_cast<std::size_t>(out - base));
  return list;
}

// n = 1 or 48 gives 2 codes and n = 49 gives 3; n must be at least 1, which ParseZipLength
// ensures.
long ZipReadCodeCount(std::size_t n) { return static_cast<long>((n - 1) / kZipAnswerBytes + 2); }

bool ParseZipLength(std::string_view text, std::size_t* n) {
  if (text.empty()) return false;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    // The check after each digit keeps the value below ten times the limit plus 9, so it cannot
    // overflow; leading zeros are accepted.
    if (value > kMaxZipBytes) return false;
  }
  if (value == 0) return false;
  *n = value;
  return true;
}

ZipDecode DecodeZipTexts(const std::vector<std::string>& texts, std::size_t n, std::string* out) {
  out->clear();
  out->reserve(n);
  char expected = '0';
  for (const std::string& text : texts) {
    // A skipped text does not advance the expected digit.
    if (text.size() <= 1) continue;
    expected = NextDigit(expected);
    if (text[0] != expected) return ZipDecode::kSequenceError;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + 1;
    const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    // Once n bytes are there, what follows is read as headers only.
    while (p < end && out->size() < n) {
      const unsigned header = static_cast<unsigned>(*p++ - kLow);
      // Each header supplies the top two bits of up to three bytes, taken from bits 5-4, 3-2 and
      // 1-0 in turn.
      for (int shift = 4; shift >= 0 && p < end && out->size() < n; shift -= 2) {
        const unsigned c = static_cast<unsigned>(*p++ - kLow);
        out->push_back(static_cast<char>((c & 0x3F) | (((header >> shift) & 3) << 6)));
      }
    }
  }
  return out->size() < n ? ZipDecode::kTooShort : ZipDecode::kOk;
}

}  // namespace kelcom
