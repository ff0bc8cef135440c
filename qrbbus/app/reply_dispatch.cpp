// Replies: matching a scanned reply to the port's sent request and the
// reactions to acknowledgements, data and refusals.
#include <cmath>
#include <limits>

#include "platform/log/checked_format.h"
#include "platform/text/numbers.h"
#include "qrbbus/app/engine.h"

namespace qrbbus {
namespace {

constexpr int kResendPause = 250;
constexpr int kShortResendPause = 50;
constexpr size_t kMinEventText = 6;

// Categories whose data replies are stored.
bool IsStoredCategory(int category) {
  switch (category) {
    case 'C': case 'D': case 'F': case 'I': case 'M': case 'O': case 'S': case 'T': case 'V':
      return true;
    default:
      return false;
  }
}

// The NAK code digit after the first colon; -1 when there is none.
int NakCode(const ScannedReply& reply) {
  size_t at = reply.firstColon + 1;
  if (at >= reply.text.size()) return -1;
  char c = reply.text[at];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// The NAK reactions reads and writes share: codes 0 and 1 resend after a
// pause, any code without a reaction of its own ends the tries, so that the
// request times out at once ("no reply").
void ResendOrGiveUp(const Port& port, Request& r, int code, DWORD now) {
  if (code == 0) {
    r.LoadTimer(kShortResendPause, now);
  } else if (code == 1) {
    r.LoadTimer(kResendPause, now);
  } else {
    r.tries = port.tries;
    r.LoadTimer(0, now);
  }
}

}  // namespace

void QrbEngine::Dispatch(Port& port, const ScannedReply& reply) {
  if (!reply.checksumOk) {
    log_.Log<txt::kBadChecksum>(Display::kErrors, port.name, reply.address, static_cast<int>(reply.expected),
                                reply.received);
    return;
  }
  Request* request = FindSentRequest(port, reply.address);
  if (!request) {
    log_.Log<txt::kUnexpectedMessage>(Display::kErrors, port.name, reply.address);
    return;
  }
  ++request->replies;
  Station* station = FindStation(port, request->portName, request->slave);
  if (!station) {
    ReleaseSlot(port, *request);
    log_.Log<txt::kUnexpectedMessage>(Display::kErrors, port.name, reply.address);
    return;
  }
  char type = reply.firstColon > 0 ? reply.text[reply.firstColon - 1] : '\0';
  switch (request->kind) {
    case RequestKind::kRead:
      OnReadReply(port, *station, *request, reply, type);
      break;
    case RequestKind::kWrite:
      OnWriteReply(port, *station, *request, reply, type);
      break;
    case RequestKind::kPassthrough:
      OnPassthroughReply(port, *station, *request, reply);
      break;
    default:
      log_.Log<txt::kUnknownMessage>(Display::kErrors, port.name, static_cast<int>(request->kind), reply.address);
      break;
  }
}

void QrbEngine::OnReadReply(Port& port, Station& station, Request& r, const ScannedReply& reply, char type) {
  switch (type) {
    case 'A':
      r.LoadTimer(kResendPause, clock_.Now());
      log_.Log<txt::kUnexpectedAck>(Display::kErrors, port.name, reply.address);
      return;
    case 'D': {
      std::string_view text = reply.text;
      size_t pos = reply.firstColon;
      if (station.symbols[r.symbols[0]].category == 'L') {
        WORD l = r.symbols[0];
        while (text.size() - pos > kMinEventText) {
          QrbValue v;
          size_t n = ParseValue(text.substr(pos), v);
          if (n == 0) break;
          pos += n;
          if (!(v.flags & kValuePresent)) break;
          std::string event = v.type == 'M' ? v.text : std::string(text.substr(pos - n + 1, n - 1));
          HandleEvent(station, event);
          Symbol& s = station.symbols[l];
          s.value = v;
          s.flags |= kSymNewValue;
          PublishSymbol(station, l);
        }
        r.answered[0] = 1;
      } else {
        for (int k = 0; k < r.count && pos < text.size(); ++k) {
          QrbValue v;
          size_t n = ParseValue(text.substr(pos), v);
          if (n == 0) break;
          pos += n;
          if (r.symbols[k] == kNoSymbol || !(v.flags & kValuePresent)) continue;
          Symbol& s = station.symbols[r.symbols[k]];
          if (!v.valid()) {
            // Beyond single precision: the real nearest to it, the bound on
            // its side, so that its points are answered (a request waits for
            // a value), as an integer item gets its bound.
            v.real = std::copysign(std::numeric_limits<float>::max(), v.real);
            v.flags |= kValueValid;
            log_.Log<txt::kValueBeyondReal>(Display::kErrors, port.name, station.slave, int(s.channel),
                                            static_cast<int>(s.category), int(s.dataNumber),
                                            std::string(text.substr(pos - n + 1, n - 1)),
                                            tqv::text::FormatFloat(v.real));
          }
          if (!IsStoredCategory(s.category)) {
            log_.Log<txt::kInvalidCategoryInRequest>(Display::kErrors, static_cast<int>(s.category));
            continue;
          }
          s.value = std::move(v);
          s.flags |= kSymNewValue;
          PublishSymbol(station, r.symbols[k]);
          r.answered[k] = 1;
        }
      }
      Complete(port, r, true, true);
      return;
    }
    case 'N': {
      int code = NakCode(reply);
      log_.Log<txt::kReceivedNak>(Display::kErrors, port.name, reply.address, code);
      switch (code) {
        case 3:
          station.noMergeReads = 1;
          Complete(port, r, true, false);
          break;
        case 6:
          if (!station.consecutiveReads) log_.Log<txt::kConsecutiveMode>(Display::kAlways, port.name, reply.address);
          station.consecutiveReads = 1;
          Complete(port, r, true, false);
          break;
        default:
          ResendOrGiveUp(port, r, code, clock_.Now());
          break;
      }
      return;
    }
    default:
      OnUnrecognizableReply(port, r, reply, type);
      return;
  }
}

void QrbEngine::OnWriteReply(Port& port, Station& station, Request& r, const ScannedReply& reply, char type) {
  switch (type) {
    case 'A':
      Complete(port, r, true, true);
      return;
    case 'D':
      r.LoadTimer(kResendPause, clock_.Now());
      log_.Log<txt::kUnexpectedData>(Display::kErrors, port.name, reply.address);
      return;
    case 'N': {
      int code = NakCode(reply);
      switch (code) {
        case 3:
          station.noMergeWrites = 1;
          Complete(port, r, true, false);
          break;
        case 8: {
          // Too many decimals: the same write again at once with one fewer.
          r.LoadTimer(kResendPause, clock_.Now());
          Symbol& first = station.symbols[r.symbols[0]];
          if (first.decimals >= 1) {
            --first.decimals;
            r.LoadTimer(0, clock_.Now());
            r.tries = 0;
          }
          break;
        }
        default:
          ResendOrGiveUp(port, r, code, clock_.Now());
          break;
      }
      log_.Log<txt::kReceivedNak>(Display::kErrors, port.name, reply.address, code);
      return;
    }
    default:
      OnUnrecognizableReply(port, r, reply, type);
      return;
  }
}

void QrbEngine::OnUnrecognizableReply(Port& port, Request& r, const ScannedReply& reply, char type) {
  r.LoadTimer(kResendPause, clock_.Now());
  log_.Log<txt::kUnrecognizableType>(Display::kErrors, port.name, static_cast<int>(static_cast<unsigned char>(type)),
                                     reply.address);
}

void QrbEngine::OnPassthroughReply(Port& port, Station& station, Request& r, const ScannedReply& reply) {
  WORD direct = r.symbols[0];
  Symbol& s = station.symbols[direct];
  s.value.type = 'M';
  s.value.SetText(reply.text);
  s.value.flags |= kValuePresent | kValueValid;
  s.flags |= kSymNewValue;
  PublishSymbol(station, direct);
  Complete(port, r, true, true);
}

}  // namespace qrbbus
