#include "qrbbus/app/interface_settings.h"

#include <cctype>
#include <optional>

#include "platform/text/codepage.h"
#include "qrbbus/app/digits.h"

namespace qrbbus {
namespace {

// The leading decimal number (0 when none).
long Decimal(std::string_view v) {
  size_t pos = 0;
  long n = 0;
  ReadDigits(v, pos, n);
  return n;
}

}  // namespace

BYTE ParityFromLetter(char letter) {
  switch (tqv::text::ToUpperAnsi(letter)) {
    case 'M': return kParityMark;
    case 'N': return kParityNone;
    case 'O': return kParityOdd;
    case 'S': return kParitySpace;
    default: return kParityEven;
  }
}

const char* ParityName(BYTE parity) {
  switch (parity) {
    case kParityNone: return "None";
    case kParityOdd: return "Odd";
    case kParityMark: return "Mark";
    case kParitySpace: return "Space";
    default: return "Even";
  }
}

bool IsComName(std::string_view name) {
  return name.size() >= 3 && tqv::text::EqualsNoCase(name.substr(0, 3), "COM");
}

int ApplyInterfaceString(std::string_view text, InterfaceSettings& s) {
  std::string upper = tqv::text::UpperAnsi(text);
  int found = 0;
  bool invalid = false;
  auto value = [&](const char* token) -> std::optional<std::string_view> {
    size_t at = upper.find(token);
    if (at == std::string::npos) return std::nullopt;
    ++found;
    return std::string_view(text).substr(at + std::char_traits<char>::length(token));
  };
  if (auto v = value("PORT=")) {
    size_t n = 0;
    while (n < v->size() && std::isalnum(static_cast<unsigned char>((*v)[n]))) ++n;
    s.port = n >= 40 ? std::string() : std::string(v->substr(0, n));
  }
  if (auto v = value("BITRATE=")) {
    long rate = Decimal(*v);
    switch (rate) {
      case 300: case 600: case 1200: case 2400: case 4800: case 9600: case 19200: case 38400:
        s.bitRate = static_cast<DWORD>(rate);
        break;
      default:
        invalid = true;
    }
  }
  if (auto v = value("DATABITS=")) {
    long bits = Decimal(*v);
    if (bits == 7 || bits == 8) s.dataBits = static_cast<BYTE>(bits);
    else invalid = true;
  }
  if (auto v = value("STOPBITS=")) {
    long stop = Decimal(*v);
    if (stop == 1 || stop == 2) s.stopBits = stop == 1 ? 0 : 2;
    else invalid = true;
  }
  if (auto v = value("PARITY=")) {
    char letter = v->empty() ? '\0' : tqv::text::ToUpperAnsi((*v)[0]);
    if (letter == 'E' || letter == 'M' || letter == 'N' || letter == 'O' || letter == 'S')
      s.parity = ParityFromLetter(letter);
    else
      invalid = true;
  }
  if (auto v = value("RTS=")) {
    long rts = Decimal(*v);
    if (rts >= 0 && rts <= 3 && !v->empty() && IsDigit((*v)[0])) s.rtsMode = static_cast<DWORD>(rts);
    else invalid = true;
  }
  if (auto v = value("TIMEOUT=")) s.replyTimeout = static_cast<DWORD>(Decimal(*v));
  if (auto v = value("RETRIES=")) s.retries = static_cast<int>(Decimal(*v));
  if (auto v = value("TIMESYNC=")) s.timeSyncRate = static_cast<int>(Decimal(*v));
  if (auto v = value("SLAVE=")) s.slave = static_cast<int>(Decimal(*v));
  return invalid ? -found : found;
}

}  // namespace qrbbus
