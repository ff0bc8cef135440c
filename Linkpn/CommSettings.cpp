/*
 * Maps protocol and connection names to their codes and back, using two fixed tables, and resets
 * port settings to their defaults. Name lookup ignores case only for the letters A to Z. Code
 * lookup returns the table's own spelling.
 */
#include "Linkpn/CommSettings.h"

#include <array>
#include <utility>

namespace linkpane {

namespace {

struct Named {
  long code;
  std::u16string_view name;
};

// Protocol Moru and connection Moru share the code 15 and the name "Moru", but they sit in
// separate tables.
constexpr std::array<Named, 3> kProtocols{{{kProtocolQRB, u"QRB"}, {kProtocolLON, u"LON"}, {kProtocolMoru, u"Moru"}}};
constexpr std::array<Named, 6> kConnections{{{kConnectionDirect, u"Direct"},
                                             {kConnectionTrimora, u"Trimora"},
                                             {kConnectionModem, u"Modem"},
                                             {kConnectionLONMark, u"LONMark"},
                                             {kConnectionTQV710, u"TQV710"},
                                             {kConnectionMoru, u"Moru"}}};

// Only A to Z are folded, so any other letter must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

template <size_t N>
long CodeOf(const std::array<Named, N>& table, std::u16string_view name) {
  for (const auto& n : table)
    if (SameIgnoringCase(n.name, name)) return n.code;
  // For example, u"qrb" matches "QRB" in kProtocols and gives 1, while u"Serial" gives -1 in
  // either table.
  return kUnknownCode;
}

template <size_t N>
std::optional<std::u16string> NameOf(const std::array<Named, N>& table, long code) {
  // The first entry with the code wins; any code not in the table, kUnknownCode included, gives
  // nullopt.
  for (const auto& n : table)
    if (n.code == code) return std::u16string(n.name);
  return std::nullopt;
}

}  // namespace

long ProtocolCode(std::u16string_view name) { return CodeOf(kProtocols, name); }
long ConnectionCode(std::u16string_view name) { return CodeOf(kConnections, name); }
std::optional<std::u16string> ProtocolName(long code) { return NameOf(kProtocols, code); }
std::optional<std::u16string> ConnectionName(long code) { return NameOf(kConnections, code); }

// node is left as it is; every other field gets the same value as its member initializer.
void ApplyDefaultPortValues(PortSettings& port) {
  port.comPort = 1;
  port.dataBits = 7;
  port.stopBits = 1;
  port.flowControl = u"RTS-IDLE";
  port.parity = u"EVEN";
  port.baudRate = 9600;
}

}  // namespace linkpane
