// The rule by which a process shows an 8-bit text.
#include "platform/text/shown_text.h"

#include <atomic>

#include "platform/text/codepage.h"

namespace tqv::text {
namespace {

std::atomic<bool>& ShowsUtf8() {
  // The function-local static is one flag per process, created on first use. Relaxed order is used
  // because nothing else is published along with the flag.
  static std::atomic<bool> on{false};
  return on;
}

// The length of the valid UTF-8 sequence at s[i] (1 for ASCII), 0 when
// none starts there.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t n = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 are refused outright. The min test below catches
  // overlong three- and four-byte forms: E0 80 80 decodes to 0, which is below 0x800.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // 0x7F >> n leaves exactly the lead byte's payload bits: 5 bits for n = 2, 4 for n = 3 and 3 for
  // n = 4.
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void ShowUtf8Texts(bool on) { ShowsUtf8().store(on, std::memory_order_relaxed); }
bool ShowsUtf8Texts() { return ShowsUtf8().load(std::memory_order_relaxed); }

bool IsUtf8Text(std::string_view bytes) {
  // Valid UTF-8 with at least one multi-byte sequence counts. Pure ASCII and empty texts return
  // false, since they read the same either way.
  bool wide = false;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceAt(bytes, i);
    if (n == 0) return false;
    wide = wide || n > 1;
    i += n;
  }
  return wide;
}

bool ShownAsUtf8(std::string_view text) { return ShowsUtf8Texts() && IsUtf8Text(text); }

std::string ShownToUtf8(std::string_view text) {
  return ShownAsUtf8(text) ? std::string(text) : AnsiToUtf8(text);
}

size_t ShownLength(std::string_view text) {
  if (!ShownAsUtf8(text)) return text.size();
  size_t n = 0;
  // Only lead bytes are counted: "é!" as C3 A9 21 gives 2.
  for (char c : text) n += Continuation(c) ? 0 : 1;
  return n;
}

size_t Utf8CharStart(std::string_view text, size_t i) {
  if (i >= text.size()) return i;
  size_t start = i;
  while (start > 0 && i - start < 3 && Continuation(text[start])) --start;
  const size_t n = Utf8SequenceAt(text, start);
  return n > 1 && start + n > i ? start : i;
}

size_t Utf8CharEnd(std::string_view text, size_t i) {
  if (i >= text.size()) return i;
  const size_t start = Utf8CharStart(text, i);
  const size_t n = Utf8SequenceAt(text, start);
  // A byte that is not part of a valid multi-byte sequence ends at i + 1.
  return n > 1 ? start + n : i + 1;
}

std::string JoinShown(std::initializer_list<std::string_view> parts) {
  bool utf8 = false;
  // If any part would be shown as UTF-8, every other part is converted from Windows-1252, so the
  // joined text has one encoding.
  for (std::string_view p : parts) utf8 = utf8 || ShownAsUtf8(p);
  std::string out;
  for (std::string_view p : parts) out += utf8 && !IsUtf8Text(p) ? AnsiToUtf8(p) : std::string(p);
  return out;
}

}  // namespace tqv::text
