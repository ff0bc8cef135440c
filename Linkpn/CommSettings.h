#pragma once
// The communication settings one CommObj holds, in five groups. The dialogs
// get the groups by reference and edit them in place. Protocols and
// connections are kept as codes; names are matched without regard to case.
#include <optional>
#include <string>
#include <string_view>

namespace linkpane {

// A text of the settings storage: nullopt is an absent record (N = 0), an
// empty string an empty one (N = 2).
using Text = std::optional<std::u16string>;

inline constexpr long kProtocolQRB = 1;
inline constexpr long kProtocolLON = 2;
inline constexpr long kProtocolMoru = 15;
inline constexpr long kConnectionDirect = 10;
inline constexpr long kConnectionTrimora = 11;
inline constexpr long kConnectionModem = 12;
inline constexpr long kConnectionLONMark = 13;
inline constexpr long kConnectionTQV710 = 14;
inline constexpr long kConnectionMoru = 15;
// The code of a name that is none of the known ones.
inline constexpr long kUnknownCode = -1;

// Code of a protocol or connection name (any letter case), or kUnknownCode.
long ProtocolCode(std::u16string_view name);
long ConnectionCode(std::u16string_view name);
// Name of a code; nullopt for a code that has none.
std::optional<std::u16string> ProtocolName(long code);
std::optional<std::u16string> ConnectionName(long code);

struct GeneralSettings {
  Text supportedProtocols = u"QRB";
  long selectedProtocol = kProtocolQRB;
  long currentConnection = kConnectionDirect;  // set only by the setup dialog
  long developer = 0;                          // 0 or 1
  Text unlockRequest;                          // "True", "False" or what came in
  long accessRight = 1;                        // 0: fields shown disabled
};

// A serial line: the QRB bus directly, or the port of a modem.
struct PortSettings {
  long node = 1;  // slave number
  long baudRate = 9600;
  long comPort = 1;  // 1 to 8
  long stopBits = 1;
  long dataBits = 7;
  Text flowControl = u"RTS-IDLE";  // "NONE" or "RTS-IDLE"
  Text parity = u"EVEN";           // "NONE", "ODD", "EVEN", "MARK", "SPACE"
};

struct QrbSettings : PortSettings {
  Text connectionList = u"Direct";
  long connection = kConnectionDirect;
};

struct ModemSettings : PortSettings {
  Text telephoneNumber = u"";
};

struct TrimoraSettings {
  long applicationNumber = 1;
  long node = 1;
};

struct LonSettings {
  Text connectionList = u"Direct";
  long connection = kConnectionDirect;
  long node = 1;
};

struct CommSettings {
  GeneralSettings general;
  QrbSettings qrb;
  TrimoraSettings trimora;
  ModemSettings modem;
  LonSettings lon;
};

// The Default Values of the port dialogs (the slave number is not touched).
void ApplyDefaultPortValues(PortSettings& port);

}  // namespace linkpane
