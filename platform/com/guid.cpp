/*
 * Converts GUIDs to and from the braced, hyphenated hexadecimal text form and makes random version
 * 4 GUIDs. ParseGuid checks the length and hyphen positions first, then reads each field at a
 * fixed offset through ReadHex. NewGuid draws two 64-bit numbers from an engine kept per thread.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

#include "platform/text/hex_digits.h"

namespace tqv::com {

std::string GuidToString(const GUID& g) {
  char buf[40];
  // The text is 38 characters plus the terminator, so 40 bytes always suffice.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

namespace {
// Reads exactly digits characters from pos, most significant first: "1A" gives 0x1A. It fails at
// the first non-hex character. The caller must keep pos + digits inside s.
bool ReadHex(std::string_view s, std::size_t pos, std::size_t digits, std::uint64_t& out) {
  out = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    int v = tqv::text::HexDigitValue(s[pos + i]);
    if (v < 0) return false;
    out = (out << 4) | unsigned(v);
  }
  return true;
}
}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
  // Only a 38-character text may carry braces; stripping them leaves the 36-character core that
  // the checks below need.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  GUID g;
  std::uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.Data1 = DWORD(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.Data2 = WORD(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.Data3 = WORD(v);
  // The last group's bytes start after the hyphen at 23, so the offsets jump from 21 to 24.
  static const std::size_t pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, pos[i], 2, v)) return std::nullopt;
    g.Data4[i] = BYTE(v);
  }
  return g;
}

GUID NewGuid() {
  // Because the engine is per thread, no lock is needed; it is seeded once per thread.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t a = engine(), b = engine();
  GUID g;
  g.Data1 = DWORD(a >> 32);
  g.Data2 = WORD(a >> 16);
  // These bits set the version nibble to 4, and the next step sets the variant bits to binary 10.
  g.Data3 = WORD((a & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = BYTE(b >> (8 * i));
  g.Data4[0] = BYTE((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace tqv::com
