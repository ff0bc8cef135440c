#include "movan/link/qrb_client.h"

#include "movan/link/bus_link.h"
#include "movan/link/qrb_codec.h"
#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "platform/text/numbers.h"

namespace {

// The limits of this build and of the earlier build.
struct Limits {
  int silentAttempts;  // attempts with two non-answers in a row: the request gives up at this count
  int replyReads;      // replies read looking for "D" or "N"
  int badStreak;       // bad replies in a row a value read takes before it gives up (one less)
};
constexpr Limits kLaterLimits = {7, 3, 7};
constexpr Limits kEarlierLimits = {2, 2, 2};
const Limits& Limit() { return MVInit_IsEarlierBuild() ? kEarlierLimits : kLaterLimits; }
constexpr int kBreatheWrap = 32000;
constexpr int kMessageRequestsUsedUp = 226;

struct Client {
  int error = 0;
  int breathe = 0;
};

Client& State() {
  static Client client;
  return client;
}

// Every how many calls Breathe lets a message through (0: never).
int BreatheSpacing(long baud) {
  if (baud > 9600) return 25;
  switch (baud) {
    case 9600: return 15;
    case 4800: return 7;
    case 2400: return 4;
    case 1200: return 2;
    case 300: return 1;
    default: return 0;
  }
}

}  // namespace

int MVQrb_GetError() { return State().error; }
void MVQrb_SetError(int value) { State().error = value; }

void MVQrb_ResetForTest() { State() = Client(); }

void MVQrb_Breathe() {
  Client& c = State();
  c.breathe = c.breathe >= kBreatheWrap ? 0 : c.breathe + 1;
  int spacing = BreatheSpacing(MVRun().baud);
  if (spacing > 0 && c.breathe % spacing == 0) MVApp_PumpOne();
}

int MVQrb_SendRequest(const std::string& text, int attempts, int expect) {
  const std::string line = MVQrb_FormatRequest(text);
  const std::string protocol = MVUnit_GetProtocol();
  const bool bridged = protocol != "QRB" && MVRun().lineKind == 1;
  const int port = MVRun().port;
  const int nofnac = MVInit_GetNofnac();
  for (int r = 0;;) {
    if (r > 0) MVApp_PumpOne();
    int sent = MVLink_SendLine(port, line, protocol, 1);
    MVQrb_Breathe();
    if (bridged && !sent) {
      MVQrb_SetError(1);
      return 0;
    }
    if (!expect) return 1;
    int neither = 0;
    for (int k = 0; k <= nofnac; ++k) {
      if ((k + 1) % 4 == 0) MVQrb_Breathe();
      const std::string reply = MVLink_ReceiveReply(protocol, port);
      int kind = MVQrb_GetAckKind(reply);
      if (kind == 1) return 1;
      if (kind == 0) break;
      if (++neither == 2) {
        if (r >= Limit().silentAttempts) {
          MVQrb_SetError(1);
          return 0;
        }
        break;
      }
    }
    if (++r >= attempts) {
      MVLog_EventNumber(kMessageRequestsUsedUp);
      MVQrb_SetError(1);
      return 0;
    }
  }
}

std::string MVQrb_ReadReply() {
  const std::string protocol = MVUnit_GetProtocol();
  std::string reply;
  for (int i = 0; i < Limit().replyReads; ++i) {
    reply = MVLink_ReceiveReply(protocol, MVRun().port);
    if (MVQrb_HasType(reply, 'D') || MVQrb_HasType(reply, 'N')) break;
  }
  return reply;
}

std::string MVQrb_ReadValue(const std::string& code) {
  MVQrb_SetError(1);
  const std::string request = tqv::text::Format(">%dR%s:", MVUnit_GetSlaveNumber(), code.c_str());
  const int nofnac = MVInit_GetNofnac();
  if (!MVQrb_SendRequest(request, nofnac, 0)) return {};
  const int badStreakLimit = Limit().badStreak;
  int streak = 0;
  int refusals = 0;
  for (;;) {
    const std::string reply = MVQrb_ReadReply();
    if (MVQrb_CheckReplyChecksum(reply)) {
      streak = 0;
      if (MVQrb_HasType(reply, 'D')) {
        std::string value = MVQrb_GetReplyData(reply);
        if (value.empty()) value = ' ';
        MVQrb_DecodeHexEscapes(value);
        MVQrb_SetError(0);
        return value;
      }
      if (MVQrb_HasType(reply, 'N')) {
        if (++refusals >= nofnac) return "-99";
        if (!MVQrb_SendRequest(request, nofnac, 0)) return {};
      }
    } else {
      if (streak > badStreakLimit) return {};
      if (!MVQrb_SendRequest(request, nofnac, 0)) return {};
    }
    if (streak++ >= badStreakLimit) return {};
  }
}
