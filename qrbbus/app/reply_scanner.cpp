#include "qrbbus/app/reply_scanner.h"


namespace qrbbus {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void ScanReply(const char* buffer, size_t size, size_t capacity, ScannedReply& out) {
  out.kind = ScannedReply::Kind::kNeedMore;
  out.consumed = 0;
  out.text.clear();
  bool started = false;
  size_t start = 0;
  size_t firstColon = kNone;
  size_t checksumColon = kNone;  // position in the buffer
  bool cr = false;
  BYTE x = 0;
  for (size_t i = 0; i < size; ++i) {
    char c = buffer[i];
    if (c == '<') {
      started = true;
      start = i;
      out.text.assign(1, '<');
      x = '<';
      firstColon = checksumColon = kNone;
      cr = false;
      continue;
    }
    if (c == '&' || !started) continue;
    if (checksumColon == kNone) {
      if (c == '\r' || c == '\n') continue;
      if (c == ':') {
        if (firstColon == kNone) {
          firstColon = out.text.size();
          if (out.text.back() == 'A') checksumColon = i;
        } else {
          checksumColon = i;
        }
      }
      out.text += c;
      x ^= static_cast<BYTE>(c);
      continue;
    }
    if (c == '\r') {
      cr = true;
    } else if (c == '\n' && cr) {
      // A complete reply.
      out.kind = ScannedReply::Kind::kReply;
      out.consumed = i + 1;
      out.firstColon = firstColon;
      out.expected = x;
      out.address = 0;
      for (size_t k = 1; k < 4 && k < out.text.size() && out.text[k] >= '0' && out.text[k] <= '9'; ++k)
        out.address = out.address * 10 + (out.text[k] - '0');
      size_t digits = checksumColon + 1;
      out.received.assign(buffer + digits, digits + 2 <= i ? 2 : i - digits);
      if (out.received == "XX") {
        out.checksumOk = true;
      } else {
        out.checksumOk = out.received.size() == 2 && HexValue(out.received[0]) >= 0 &&
                         HexValue(out.received[1]) >= 0 &&
                         HexValue(out.received[0]) * 16 + HexValue(out.received[1]) == x;
      }
      return;
    }
  }
  if (size > 256) {
    size_t drop = started ? start : size;
    if (drop == 0 && size >= capacity) drop = size;
    if (drop > 0) {
      out.kind = ScannedReply::Kind::kDrop;
      out.consumed = drop;
    }
  }
}

}  // namespace qrbbus
