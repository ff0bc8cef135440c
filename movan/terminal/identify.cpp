// Identification of the terminal type: parameter 0F, then (VKx and 67I
// types) the recorder type 3V11.
#include <string>

#include "movan/link/bus_link.h"
#include "movan/link/qrb_client.h"
#include "movan/link/qrb_codec.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/terminal_state.h"
#include "platform/text/numbers.h"

namespace {

using movan::terminal::Terminal;

constexpr const char* kNotSupported = "      Terminal Type not supported  ";

// Layout numbers 1 to 15: state 0, and states 1 to 4.
constexpr int kLayoutDolv[15] = {10, 10, 1, 1, 1, 1, 16, 50, 2, 6, 110, 150, 102, 101, 106};
constexpr int kLayoutTerminal[15] = {10, 0, 0, 0, 0, 0, 48, 0, 0, 0, 100, 0, 0, 0, 0};

struct TypeRow {
  int state;
  const char* types[7];  // ends with null
  const char* kalmit;
};

constexpr TypeRow kTypeTable[] = {
    {1, {"VKG751 1B", "VKA701 1B", "VKA711 1B", "VKA721 1B", "VKA751 1B", "VKA761 1B"}, "KALMIT 1A"},
    {2, {"VKA731 1A", "VKE761 1A", "VKE761 1B", "VKA717 1A"}, "KALMIT 2A"},
    {3, {"VKx700"}, "KALMIT 3A"},
    {4, {"VKB721"}, "KALMIT 4A"},
    {5, {"VKF721", "VKA771", "67I", "65I", "63I"}, "KALMIT 5A"},
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void SetLayout(const int (&numbers)[15]) {
  for (int i = 0; i < 15; ++i) Terminal().layout[i + 1] = numbers[i];
}

bool IsBlank(const std::string& value) { return value.find_first_not_of(' ') == std::string::npos; }

}  // namespace

int MVTml_IdentifyType(const std::string& typeText) {
  auto& t = Terminal();
  t.state = -1;
  if (Contains(typeText, "DOLV/PEKA 3A")) {
    t.state = 0;
    t.family = 0;
    SetLayout(kLayoutDolv);
    return 1;
  }
  // The earlier build knows only the "VK" types.
  const bool earlier = MVInit_IsEarlierBuild();
  if ((!Contains(typeText, "VK") && (earlier || !Contains(typeText, "67I"))) || Contains(typeText, "VKH 100") ||
      Contains(typeText, "VKA 012 1A") || Contains(typeText, "VKA 100 3A")) {
    MVLog_WriteStatus(kNotSupported, 1);
    return 0;
  }
  t.family = 1;
  const std::string recorder = MVQrb_ReadValue("3V11");
  if (MVQrb_GetError()) return 0;
  t.recorderType = recorder;
  int state = -1;
  for (const TypeRow& row : kTypeTable) {
    if (IsBlank(recorder)) {
      for (const char* const* type = row.types; *type; ++type) {
        // "67I", "65I" and "63I" (no "VK" in them) are no earlier-build types.
        if (earlier && !Contains(*type, "VK")) continue;
        if (Contains(typeText, *type)) state = row.state;
      }
    } else if (Contains(recorder, row.kalmit)) {
      state = row.state;
    }
    if (state >= 0) break;
  }
  if (state < 0) {
    MVLog_WriteStatus(kNotSupported, 1);
    return 0;
  }
  t.state = state;
  if (state != 5) SetLayout(kLayoutTerminal);
  return 1;
}

int MVTml_Identify() {
  const MVRunState& run = MVRun();
  const std::string request = tqv::text::Format(">%dR%s:", MVUnit_GetSlaveNumber(), "0F");
  const int nofnac = MVInit_GetNofnac();
  int silentAttempts = 0;
  for (int attempt = 0; attempt < nofnac; ++attempt) {
    if (!MVQrb_SendRequest(request, nofnac, 0)) return 0;
    std::string reply = MVLink_ReceiveReply(MVUnit_GetProtocol(), run.port);
    if (reply.empty()) reply = MVLink_ReceiveReply(MVUnit_GetProtocol(), run.port);
    if (reply.empty()) {
      if (++silentAttempts >= 2) break;
      continue;
    }
    if (MVQrb_CheckReplyChecksum(reply) && MVQrb_GetAckKind(reply) != 0) {
      // The type text comes as message texts do, "/" as "$2F".
      std::string type = MVQrb_GetReplyData(reply);
      MVQrb_DecodeHexEscapes(type);
      return MVTml_IdentifyType(type);
    }
  }
  MVQrb_SetError(1);
  return 0;
}
