// The request slot of a port: merging points into one message, sending,
// time-outs and retries, completion.
#include <algorithm>

#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "qrbbus/app/engine.h"
#include "qrbbus/app/qrb_format.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

constexpr int kMergeHold = 10;         // ms a mergeable request waits for more points
constexpr LONG kNeverUpdatedRetry = 60000;

bool SameKey(const Request& r, const Station& s) {
  return r.slave == s.slave && tqv::text::EqualsNoCase(r.portName, s.portName);
}

// Categories whose requests wait for more points before they are sent.
bool HoldsForMerging(int category) {
  return category == 'I' || category == 'M' || category == 'O' || category == 'S' || category == 'V';
}

Point* FirstWrite(Symbol& s) { return s.writesQueued.empty() ? nullptr : s.writesQueued.front(); }

// The address a request's answer comes from: a passthrough's is the target
// in its text (the text of the write it sends), any other's its slave.
int AnswerAddress(Station& station, RequestKind kind, WORD symbol) {
  if (kind != RequestKind::kPassthrough) return station.slave;
  Point* entry = FirstWrite(station.symbols[symbol]);
  return BuildPassthrough(entry ? entry->value.text : std::string()).target;
}
int AnswerAddress(const Request& r) { return r.kind == RequestKind::kPassthrough ? r.target : r.slave; }

}  // namespace

Request* QrbEngine::MakeRequest(Station& station, RequestKind kind, WORD symbol, bool mayAllocate) {
  Port& port = *station.port;
  Request& r = port.request;
  const Symbol& s = station.symbols[symbol];
  bool merge = false;
  bool gaps = false;
  if (kind == RequestKind::kRead) {
    merge = !station.noMergeReads;
    gaps = !station.consecutiveReads;
  } else if (kind == RequestKind::kWrite) {
    merge = !station.noMergeWrites;
  }
  if (merge && r.state == RequestState::kQueued && r.kind == kind && SameKey(r, station)) {
    const Symbol& first = station.symbols[r.symbols[0]];
    int d = s.dataNumber - first.dataNumber;
    if (first.channel == s.channel && first.category == s.category && d >= 0 && d < kMaxRequestPoints) {
      bool fits = true;
      for (int k = 1; k < d && !gaps; ++k) fits = fits && r.symbols[k] != kNoSymbol;
      if (fits) {
        r.symbols[d] = symbol;
        if (d + 1 > r.count) r.count = d + 1;
        return &r;
      }
    }
  }
  if (!mayAllocate || port.outstanding >= port.maxOutstanding) return nullptr;
  if (r.state != RequestState::kFree && r.state != RequestState::kResting) return nullptr;
  if (const AnswerWait* wait = AnswerMayCome(port, AnswerAddress(station, kind, symbol));
      wait && (kind != RequestKind::kRead || symbol != wait->sameRead))
    return nullptr;
  ++port.outstanding;
  --port.freeSlots;
  r = Request{};
  r.portName = station.portName;
  r.slave = station.slave;
  r.state = RequestState::kQueued;
  r.kind = kind;
  r.LoadTimer(kMergeHold, clock_.Now());
  r.tries = (station.state == kStationLost || kind == RequestKind::kPassthrough) ? static_cast<WORD>(port.tries - 1) : 0;
  for (auto& k : r.symbols) k = kNoSymbol;
  r.symbols[0] = symbol;
  r.count = 1;
  if (!HoldsForMerging(s.category)) SendStep(port, r);
  return &r;
}

AnswerWait* QrbEngine::AnswerMayCome(Port& port, int address) {
  auto& waits = port.answerWaits;
  auto it = std::find_if(waits.begin(), waits.end(), [&](const AnswerWait& w) { return w.address == address; });
  if (it == waits.end()) return nullptr;
  if (clock_.Now() - it->since < 2 * port.replyTimeout) return &*it;
  waits.erase(it);
  return nullptr;
}

void QrbEngine::AwaitAnswer(Port& port, const Request& request, bool sameReadMayGo) {
  const int address = AnswerAddress(request);
  AnswerWait* wait = AnswerMayCome(port, address);
  if (!wait) wait = &port.answerWaits.emplace_back();
  wait->address = address;
  wait->since = clock_.Now();
  wait->sameRead = sameReadMayGo && request.kind == RequestKind::kRead ? request.symbols[0] : kNoSymbol;
}

void QrbEngine::RequestTimer(Port& port) {
  Request& r = port.request;
  // The time since the port's last tick; for a request on the line never
  // more than the time since its timer was loaded (it was sent, or a reply
  // asked for a resend pause): a request sent in this very step after a
  // pause of the protocol or a tick that came late is charged nothing of the
  // time before it went out, which would time it out at once and send it
  // again while its answer is still due. A queued request's merge hold runs
  // on the port's tick alone.
  DWORD now = clock_.Now();
  DWORD elapsedMs = now - port.lastTick;
  if (r.state == RequestState::kSent) elapsedMs = std::min(elapsedMs, now - r.timerLoaded);
  LONG elapsed = static_cast<LONG>(elapsedMs);
  bool countDown = true;
  // A message still leaving the output queue does not count against its
  // time-out for this pass.
  if (r.state == RequestState::kSent && r.bytesPending > 0 && port.status.outQueue > 0) {
    r.bytesPending -= port.bytesTransmitted;
    if (r.bytesPending > 0) {
      r.bytesPending = 0;
      countDown = false;
    }
  }
  if (countDown) {
    if (r.state == RequestState::kQueued || r.state == RequestState::kSent) {
      r.timer -= elapsed;
      if (r.timer <= 0) SendStep(port, r);
    } else if (r.state == RequestState::kResting) {
      r.timer -= elapsed;
      if (r.timer <= 0) r.state = RequestState::kFree;
    }
  }
  port.bytesTransmitted = 0;
}

std::string QrbEngine::BuildMessage(Station& station, Request& r) {
  Symbol& first = station.symbols[r.symbols[0]];
  if (r.kind == RequestKind::kRead)
    return BuildReadRequest(station.slave, first.channel, first.category, first.dataNumber, r.count);
  if (r.kind == RequestKind::kPassthrough) {
    Point* entry = FirstWrite(first);
    Passthrough p = BuildPassthrough(entry ? entry->value.text : std::string());
    r.target = p.target;
    return p.text;
  }
  WriteValue values[kMaxRequestPoints];
  for (int k = 0; k < r.count; ++k) {
    if (r.symbols[k] == kNoSymbol) continue;
    Symbol& s = station.symbols[r.symbols[k]];
    if (Point* entry = FirstWrite(s)) values[k] = {&entry->value, s.decimals};
  }
  return BuildWriteRequest(station.slave, first.channel, first.category, first.dataNumber, r.count, values);
}

DWORD QrbEngine::FinishAndSend(Port& port, const std::string& text, Request* request) {
  std::string message = WithChecksum(text, port.checksum != 0);
  DWORD waiting = WritePort(port, message);
  if (request && waiting > 0) {
    request->LoadTimer(static_cast<int>(port.replyTimeout), clock_.Now());
    request->length = static_cast<int>(message.size());
    request->bytesPending = static_cast<int>(waiting);
    ++request->tries;
    ++request->sends;
  }
  return waiting;
}

void QrbEngine::SendStep(Port& port, Request& r) {
  Station* station = FindStation(port, r.portName, r.slave);
  if (!station) {
    Complete(port, r, false, true);
    log_.Log<txt::kInvalidCommand>(Display::kAlways, port.name, r.slave);
    return;
  }
  if (r.state == RequestState::kQueued) r.state = RequestState::kSent;
  if (r.kind != RequestKind::kRead && r.kind != RequestKind::kWrite && r.kind != RequestKind::kPassthrough) {
    Complete(port, r, false, true);
    log_.Log<txt::kInvalidCommand>(Display::kAlways, port.name, r.slave);
    return;
  }
  if (r.tries < port.tries) {
    if (FinishAndSend(port, BuildMessage(*station, r), &r) > 0) ++station->requests;
    return;
  }
  if (log_.Shows(Display::kErrors)) {
    std::string text;
    if (r.kind == RequestKind::kPassthrough) {
      Point* entry = FirstWrite(station->symbols[r.symbols[0]]);
      text = FormatChecked(txt::kNoReplyPassthrough.text, port.name) + "\"" +
             BuildPassthrough(entry ? entry->value.text : std::string()).text + "\"";
      log_.Write(Display::kErrors, LogCode(txt::kNoReplyPassthrough), text);
    } else {
      bool read = r.kind == RequestKind::kRead;
      text = read ? FormatChecked(txt::kNoReplyRead.text, port.name, r.slave)
                  : FormatChecked(txt::kNoConfirmationWrite.text, port.name, r.slave);
      for (int k = 0; k < r.count; ++k) {
        if (r.symbols[k] == kNoSymbol) continue;
        const Symbol& s = station->symbols[r.symbols[k]];
        text += FormatChecked("%d%c%d ", int(s.channel), static_cast<int>(s.category), int(s.dataNumber));
      }
      log_.Write(Display::kErrors, LogCode(read ? txt::kNoReplyRead : txt::kNoConfirmationWrite), text);
    }
  }
  Complete(port, r, false, true);
}

Request* QrbEngine::FindSentRequest(Port& port, int address) {
  Request& r = port.request;
  if (r.state != RequestState::kSent || !tqv::text::EqualsNoCase(r.portName, port.name)) return nullptr;
  int match = r.kind == RequestKind::kPassthrough ? r.target : r.slave;
  return match == address ? &r : nullptr;
}

void QrbEngine::ReleaseSlot(Port& port, Request& r) {
  if (r.state == RequestState::kQueued || r.state == RequestState::kSent) {
    --port.outstanding;
    ++port.freeSlots;
  }
  r.state = RequestState::kFree;
}

void QrbEngine::Complete(Port& port, Request& r, bool replied, bool final) {
  Station* station = FindStation(port, r.portName, r.slave);
  if (!station) {
    ReleaseSlot(port, r);
    return;
  }
  if (r.kind == RequestKind::kRead) {
    for (int k = 0; k < r.count; ++k) {
      if (r.symbols[k] == kNoSymbol) continue;
      Symbol& s = station->symbols[r.symbols[k]];
      s.flags &= ~kSymReadPending;
      if (final && !r.answered[k]) {
        s.flags |= kSymInError;
        s.countdown = s.value.valid() ? static_cast<LONG>(port.replyTimeout) : kNeverUpdatedRetry;
      }
    }
  } else if (r.kind == RequestKind::kWrite || r.kind == RequestKind::kPassthrough) {
    for (int k = 0; k < r.count; ++k) {
      if (r.symbols[k] == kNoSymbol) continue;
      Symbol& s = station->symbols[r.symbols[k]];
      s.flags &= ~kSymWritePending;
      if (replied) ++s.writes;
      Point* entry = FirstWrite(s);
      if (!entry) continue;
      if (final) {
        s.writesQueued.pop_front();
        --s.pendingWrites;
        station->writeQueue.remove_if([entry](const std::unique_ptr<Point>& p) { return p.get() == entry; });
        if (r.kind == RequestKind::kWrite) s.countdown = 0;  // the written value is read back
      } else {
        entry->flags &= ~kPtActive;  // sent again by the station poll
      }
    }
  } else {
    log_.Log<txt::kInvalidCommand>(Display::kAlways, port.name, r.slave);
  }
  switch (r.state) {
    case RequestState::kSent:
      if (replied) {
        // A transmission of this request still unanswered (the reply taken
        // may have been the late one of an earlier try): the slave is slower
        // than the time-out, and is asked nothing while its answer may come
        // (a read of the same point would only add to what it still has to
        // answer). A wait already on (this was the read of the same point)
        // goes on from now, and now for nothing at all: this answer may have
        // been the one awaited, and its own is still to come; a point read
        // again at each answer would otherwise hold the slave's other
        // requests for as long as it is polled more often than the wait lasts.
        if (r.sends > r.replies) AwaitAnswer(port, r, false);
        else if (AnswerMayCome(port, AnswerAddress(r))) AwaitAnswer(port, r, false);
        r.state = RequestState::kFree;
        r.kind = RequestKind::kAnswered;
        ++station->replies;
      } else {
        r.state = RequestState::kResting;
        r.LoadTimer(static_cast<int>(2 * port.replyTimeout), clock_.Now());
        AwaitAnswer(port, r, true);
      }
      --port.outstanding;
      ++port.freeSlots;
      break;
    case RequestState::kResting:
      r.state = RequestState::kFree;
      if (replied) ++station->replies;
      break;
    default:
      log_.Log<txt::kInvalidStatus>(Display::kAlways, port.name, r.slave);
      break;
  }
}

}  // namespace qrbbus
