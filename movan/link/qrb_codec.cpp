#include "movan/link/qrb_codec.h"

#include <cctype>
#include <cstdio>

#include "platform/text/hex_digits.h"
#include "platform/text/numbers.h"

int MVQrb_Checksum(const std::string& text) {
  unsigned x = 0;
  for (char c : text) {
    if (c != '\n' && c != '\r' && c != '&') x ^= static_cast<unsigned char>(c);
  }
  return static_cast<int>(x & 0xFF);
}

std::string MVQrb_FormatRequest(const std::string& text) {
  char field[3];
  std::snprintf(field, sizeof field, "%02x", MVQrb_Checksum(text));
  std::string line = text + field + "\r";
  for (size_t i = 2; i < line.size(); ++i) line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
  return line;
}

int MVQrb_GetAckKind(const std::string& reply) {
  size_t colon = reply.find(':');
  if (colon == std::string::npos || colon == 0) return 2;
  if (reply[colon - 1] == 'A') return 1;
  if (reply[colon - 1] == 'N') return 0;
  return 2;
}

bool MVQrb_HasType(const std::string& reply, char letter) {
  size_t colon = reply.find(':');
  if (colon == std::string::npos) return false;
  for (size_t i = 2; i < colon; ++i) {
    if (reply[i] == letter) return true;
  }
  return false;
}

std::string MVQrb_GetReplyData(const std::string& reply) {
  size_t first = reply.find(':');
  size_t last = reply.rfind(':');
  if (first == std::string::npos || last == first) return {};
  return reply.substr(first + 1, last - first - 1);
}

int MVQrb_CheckReplyChecksum(const std::string& reply) {
  size_t last = reply.rfind(':');
  if (last == std::string::npos) return 0;
  size_t end = last + 1;
  while (end < reply.size() && tqv::text::HexDigitValue(reply[end]) >= 0) ++end;
  std::string received = reply.substr(last + 1, end - last - 1);
  if (received.size() < 2) return 0;
  char expected[3];
  std::snprintf(expected, sizeof expected, "%02X", MVQrb_Checksum(reply.substr(0, last + 1)));
  return received == expected ? 1 : 0;
}

std::string MVQrb_FormatChannel(int number) {
  char field[16];
  if (number < 100) {
    std::snprintf(field, sizeof field, "%02d", number);
  } else {
    std::snprintf(field, sizeof field, "%c%d", 'A' + (number - 100) / 10, number % 10);
  }
  return field;
}

int MVQrb_ParseChannel(const std::string& field) {
  if (field.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(field[0]);
  if (std::isdigit(first)) return tqv::text::AtoI(field);
  int digit = field.size() > 1 && std::isdigit(static_cast<unsigned char>(field[1])) ? field[1] - '0' : 0;
  return first * 10 + digit - 550;
}

void MVQrb_DecodeHexEscapes(std::string& text) { text = tqv::text::DecodeHexEscapes(text, '$'); }
