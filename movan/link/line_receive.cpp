// The bus link's readers: a polled line, and a QRB reply with "&" joining
// and a silence time-out.
#include <string>

#include "movan/link/bus_link.h"
#include "movan/link/opc_bridge.h"
#include "movan/link/port_table.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"

namespace {

constexpr long kDefaultDelayMs = 2000;
constexpr int kDle = 0x10;

long OrDefault(int ms) { return ms > 0 ? ms : kDefaultDelayMs; }

void PurgeOnLineErrors(movan::CComChannel& channel) {
  int flags = 0;
  if (channel.GetLineErrors(&flags) != 0 || flags != 0) channel.PurgeInput(0);
}

}  // namespace

std::string MVLink_ReceiveLine(int port, int logFlag) {
  std::string line;
  movan::link::PortEntry* e = movan::link::OpenEntry(port);
  if (e) {
    movan::CComChannel& channel = *e->channel;
    PurgeOnLineErrors(channel);
    // A pause between characters ends the line only after `windelaymodem`,
    // 2000 ms when that is 0, so that "$+" split by the line is not missed.
    const long quiet = OrDefault(MVRun().winDelayModem);
    for (;;) {
      int c = channel.ReadChar(0);
      if (c < 0) {
        if (line.empty() || MVLink_Stopwatch(0) >= quiet) break;
        channel.Idle();
        continue;
      }
      if (c == '\n' || c == '\r') break;
      if (c >= 0x20 || c == kDle) {
        line += static_cast<char>(c);
        MVLink_Stopwatch(1);
        if (c == kDle || line.size() >= kMVLinkLineMax) break;
      }
    }
  }
  if (logFlag == 1) MVLog_ComPort("Receive:   " + line);
  return line;
}

bool MVLink_InputWaiting(int port) {
  movan::link::PortEntry* e = movan::link::OpenEntry(port);
  return e && e->channel->InputWaiting() > 0;
}

std::string MVLink_ReceiveReply(const std::string& protocol, int port) {
  const MVRunState& run = MVRun();
  if (protocol != "QRB" && run.lineKind == 1) return MVOpc_GetReplyBuffer();
  const long timeout = OrDefault(run.lineKind == 1 ? run.winDelayDirect : run.winDelayModem);
  std::string reply;
  movan::link::PortEntry* e = movan::link::OpenEntry(port);
  if (e) {
    movan::CComChannel& channel = *e->channel;
    PurgeOnLineErrors(channel);
    reply = '\n';
    bool received = true;  // the first empty read starts the silence clock
    int last = 0;          // the last character received other than CR and LF
    size_t bytes = 0;      // every byte received, kept or not
    for (;;) {
      int c = channel.ReadChar(0);
      if (c < 0) {
        if (received) {
          MVLink_Stopwatch(1);
          received = false;
        } else if (MVLink_Stopwatch(0) >= timeout) {
          break;
        }
        channel.Idle();
        continue;
      }
      received = true;
      ++bytes;
      // "&" CR LF continues the reply on the next line.
      if (c == '\n' && reply.size() >= 4 && last != '&') break;
      if (c >= 0x20 && c != '&') reply += static_cast<char>(c);
      if (c != '\r' && c != '\n') last = c;
      if (reply.size() >= kMVLinkLineMax || bytes >= kMVLinkReplyBytesMax) break;
    }
    if (reply == "\n") reply.clear();
    if (reply.size() > 5) reply += "\r\n";
  }
  MVLog_ComPort("Receive:   " + reply);
  return reply;
}
