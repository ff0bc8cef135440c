// The bus link's senders: QRB request lines with caret escapes, and the
// older recorders' lines.
#include <string>

#include "movan/comlink/comlink_codes.h"
#include "movan/link/bus_link.h"
#include "movan/link/opc_bridge.h"
#include "movan/link/port_table.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr long kRecorderPacingMs = 170;

void ReadAway(movan::CComChannel& channel) {
  while (channel.ReadChar(0) >= 0) {
  }
}

bool StartsWith(const std::string& text, size_t at, const char* word) {
  return at <= text.size() && text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

}  // namespace

int MVLink_SendLine(int port, const std::string& text, const std::string& protocol, int logFlag) {
  if (protocol != "QRB" && MVRun().lineKind == 1) return MVOpc_Request(text, logFlag, protocol);
  movan::link::PortEntry* e = movan::link::OpenEntry(port);
  if (e) {
    ReadAway(*e->channel);
    int flags = 0;
    if (e->channel->GetLineErrors(&flags) != 0 || flags != 0) e->channel->PurgeOutput();
  }
  if (logFlag == 1) MVLog_ComPort("Send:      " + text);
  if (!e) return 1;
  const size_t end = text.size() < kMVLinkLineMax ? text.size() : kMVLinkLineMax;
  size_t i = 0;
  while (i < end) {
    char c = text[i];
    if (c == '\0') break;
    if (c != '^') {
      e->channel->WriteChar(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (StartsWith(text, i + 1, "RTS+") || StartsWith(text, i + 1, "RTS-")) {
      e->flow->SetRts(text[i + 4] == '+' ? 1 : 0);
      i += 5;
    } else if (i + 2 < text.size() && text[i + 1] == '^') {
      e->channel->WriteChar((static_cast<unsigned char>(text[i + 2]) - 64) & 0xFF);
      i += 3;
    } else {
      ++i;  // the caret is dropped; what follows goes as it stands
    }
    if (i < text.size() && text[i] == '\r') break;
  }
  return 1;
}

int MVLink_SendRecorderLine(int port, const std::string& given) {
  movan::link::PortEntry* e = movan::link::OpenEntry(port);
  if (e) ReadAway(*e->channel);
  std::string text = given.substr(0, kMVLinkLineMax);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.pop_back();
  if (!text.empty() && (text[0] == kAck || text[0] == kNak)) text.resize(1);
  MVLog_ComPort("Send:      " + text);
  if (!e) return 1;
  if (!text.empty() && text[0] == '>') e->channel->SetPacing(kRecorderPacingMs);
  for (char c : text) {
    if (c == '\0') break;
    e->channel->WriteChar(static_cast<unsigned char>(c));
  }
  e->channel->SetPacing(0);
  return 1;
}
