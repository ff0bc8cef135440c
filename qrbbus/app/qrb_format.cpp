#include "qrbbus/app/qrb_format.h"

#include <cmath>
#include <cstdio>

#include "platform/log/checked_format.h"
#include "platform/text/hex_digits.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

bool MustEscape(unsigned char c) {
  switch (c) {
    case '\n': case '\r': case '!': case '"': case '$': case '&': case '/': case ':': case '<': case '>': case '?':
      return true;
    default:
      return c >= 0x7F;
  }
}

std::string Head(int address, char verb, int channel, int category, int first, int count) {
  if (IsShortFormCategory(category)) return FormatChecked(">%d%c%c", address, verb, category);
  std::string head = FormatChecked(">%d%c%d%c%d", address, verb, channel, category, first);
  if (count > 1) head += FormatChecked("/%d", first + count - 1);
  return head;
}

}  // namespace

bool IsShortFormCategory(int category) {
  switch (category) {
    case 'B': case 'C': case 'D': case 'F': case 'L': case 'T':
      return true;
    default:
      return false;
  }
}

std::string BuildReadRequest(int address, int channel, int category, int firstDataNumber, int count) {
  return Head(address, 'R', channel, category, firstDataNumber, count) + ":";
}

std::string BuildWriteRequest(int address, int channel, int category, int firstDataNumber, int count,
                              const WriteValue* values) {
  std::string text = Head(address, 'W', channel, category, firstDataNumber, count);
  bool first = true;
  for (int k = 0; k < count; ++k) {
    if (!values[k].value) continue;
    text += first ? ':' : '/';
    first = false;
    text += EncodeWriteValue(*values[k].value, values[k].decimals);
  }
  text += ':';
  return text;
}

std::string EncodeWriteValue(const QrbValue& value, int decimals) {
  switch (value.type) {
    case 'D':
      return FormatChecked("%d", value.integer);
    case 'I':
      return FormatChecked("%d", value.integer);
    case 'R': {
      // The single-precision value itself, rounded to the decimals.
      const double real = value.real;
      if (decimals < 1) return FormatChecked("%0.f", real);
      std::string s = FormatChecked("%0.*f", decimals, real);
      size_t point = s.find('.');
      if (point != std::string::npos) {
        while (s.size() > point + 1 && s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
      }
      return s;
    }
    case 'M':
      return EncodeMessageValue(value.text);
    default:
      return {};
  }
}

bool WriteHoldsValue(const QrbValue& value) {
  switch (value.type) {
    case 'R':
      return std::isfinite(value.real);
    case 'M':
      return DecodeMessageValue(EncodeMessageValue(value.text)) == value.text;
    default:
      return true;
  }
}

std::string EncodeMessageValue(std::string_view text, size_t limit) {
  std::string out;
  for (char ch : text) {
    if (out.size() >= limit) break;
    auto c = static_cast<unsigned char>(ch);
    if (MustEscape(c)) {
      out += FormatChecked("$%02X", static_cast<int>(c));
    } else {
      out += ch;
    }
  }
  return out;
}

std::string DecodeMessageValue(std::string_view text) { return tqv::text::DecodeHexEscapes(text, '$'); }

BYTE Checksum(std::string_view text) {
  BYTE x = 0;
  for (char c : text) x ^= static_cast<BYTE>(c);
  return x;
}

std::string WithChecksum(std::string_view text, bool checksum) {
  std::string out(text);
  out += checksum ? FormatChecked("%02X", static_cast<int>(Checksum(text))) : std::string("XX");
  out += '\r';
  return out;
}

Passthrough BuildPassthrough(std::string_view clientText) {
  Passthrough p;
  p.text = std::string(clientText.substr(0, 256));
  if (p.text.size() >= 2 && p.text[0] == '>' && p.text[1] >= '0' && p.text[1] <= '9') {
    for (size_t i = 1; i < p.text.size() && p.text[i] >= '0' && p.text[i] <= '9' && p.target < 100000; ++i)
      p.target = p.target * 10 + (p.text[i] - '0');
  }
  return p;
}

std::optional<std::string> BuildTimeBroadcast(DWORD bitRate, WORD counter, const SYSTEMTIME& t) {
  bool longForm = counter % 10 == 0;
  int characters = longForm ? 32 : 17;
  int add = static_cast<int>(characters * 10000 / (bitRate ? bitRate : 1) + 1);
  int ms = t.wMilliseconds + add;
  int second = t.wSecond + ms / 1000;
  ms %= 1000;
  int minute = t.wMinute + second / 60;
  second %= 60;
  int hour = t.wHour + minute / 60;
  minute %= 60;
  if (hour > 23) return std::nullopt;
  if (longForm) {
    return FormatChecked(">900WD:%02d-%02d-%02d %02d.%02d;%02d.%03d:", t.wYear % 100, int(t.wMonth), int(t.wDay),
                         hour, minute, second, ms);
  }
  return FormatChecked(">900WT:%02d.%03d:", second, ms);
}

}  // namespace qrbbus
