// Stations: making and removing them, the station step with its watchdog,
// the poll that decides what to read and write next, connection changes.
#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "qrbbus/app/engine.h"

namespace qrbbus {

using tqv::log::FormatChecked;

Station* QrbEngine::MakeStation(Port& port, int slave) {
  auto station = std::make_unique<Station>();
  Station& s = *station;
  s.portName = port.name;
  s.slave = slave;
  s.port = &port;
  s.watchdogTime = static_cast<int>(5 * port.replyTimeout);
  s.retryTime = kStationRetryTime;
  s.lastTick = clock_.Now();
  s.eventInterval = port.eventUpdateRate;
  s.eventSkipReload = 2;
  s.internalTopic = std::make_unique<Topic>();
  s.internalTopic->station = &s;
  port.stations.push_front(std::move(station));
  ++port.stationCount;
  if (slave >= 1) {
    s.fSymbol = MakeSymbol(s, 0, 'F', 0, 'M', false, false);
    s.lSymbol = MakeSymbol(s, 0, 'L', 0, 'M', false, false);
    s.cSymbol = MakeSymbol(s, 0, 'C', 0, 'I', true, true);
    s.state = kStationLost;
  } else {
    s.state = kStationConnected;
  }
  return &s;
}

Station* QrbEngine::FindStation(Port& port, std::string_view portName, int slave) {
  for (auto& s : port.stations) {
    if (s->slave == slave && tqv::text::EqualsNoCase(s->portName, portName)) return s.get();
  }
  return nullptr;
}

void QrbEngine::RemoveStation(Station* station) {
  Port& port = *station->port;
  Request& r = port.request;
  if (r.slave == station->slave && tqv::text::EqualsNoCase(r.portName, station->portName)) {
    if (r.state == RequestState::kSent) Complete(port, r, false, true);
    // A request that never went out has nothing to finish: its slot is
    // simply given back (completing it would report a bad request state).
    else if (r.state == RequestState::kQueued) ReleaseSlot(port, r);
  }
  auto it = port.stations.begin();
  for (; it != port.stations.end() && it->get() != station; ++it) {
  }
  if (it == port.stations.end()) return;
  if (port.currentStation == station) port.currentStation = it == port.stations.begin() ? nullptr : std::prev(it)->get();
  port.stations.erase(it);
  --port.stationCount;
}

Topic* QrbEngine::AddTopic(Station& station, IDLD idLogDev, LONG updateInterval, int dialUp) {
  auto topic = std::make_unique<Topic>();
  topic->station = &station;
  topic->idLogDev = idLogDev;
  topic->updateInterval = updateInterval;
  topic->eventInterval = kEventInterval;
  topic->dialUp = dialUp;
  station.topics.push_front(std::move(topic));
  return station.topics.front().get();
}

void QrbEngine::FreeTopic(Topic* topic) {
  Station& station = *topic->station;
  for (auto& p : topic->points) UnlinkPoint(*p);
  station.topics.remove_if([topic](const std::unique_ptr<Topic>& t) { return t.get() == topic; });
}

void QrbEngine::StationStep(Station& s) {
  DWORD now = clock_.Now();
  int elapsed = static_cast<int>(now - s.lastTick);
  if (s.state == kStationLost) {
    if (s.replies > 0) {
      ConnectionEstablished(s);
    } else {
      s.countdown -= elapsed;
      if (s.countdown > 0) {
        s.lastTick = now;
        return;
      }
      s.countdown = s.retryTime;
      s.replies = s.requests = 0;
    }
  }
  if (s.count > 0) {
    if (s.requests > 0) {
      if (s.replies > 0) {
        s.countdown = s.watchdogTime;
        s.replies = s.requests = 0;
      } else {
        s.countdown -= elapsed;
        if (s.countdown <= 0) {
          s.countdown = s.retryTime;
          ConnectionLost(s);
        }
      }
    }
    Poll(s);
  }
  s.lastTick = now;
}

void QrbEngine::Poll(Station& s) {
  s.requests = 0;
  DWORD now = clock_.Now();
  bool first = true;  // only the first request of a poll may take the slot
  if (s.state == kStationLost && s.fSymbol != kNoSymbol) {
    if (MakeRequest(s, RequestKind::kRead, s.fSymbol, true)) ++s.requests;
    s.eventSkip = 0;
    return;
  }
  if (s.lSymbol != kNoSymbol) {
    Symbol& l = s.symbols[s.lSymbol];
    l.countdown -= static_cast<LONG>(now - l.lastCountdown);
    l.lastCountdown = now;
    if (l.countdown <= 0 && s.eventSkip <= 0) {
      if (MakeRequest(s, RequestKind::kRead, s.lSymbol, true)) {
        Symbol& l2 = s.symbols[s.lSymbol];
        l2.countdown += s.eventInterval;
        if (l2.countdown < 0) l2.countdown = 0;
        s.eventSkip = s.eventSkipReload;
        ++s.requests;
      }
      return;
    }
    --s.eventSkip;
  }

  bool blocked = false;
  if (s.writesInFlight == 0) {
    for (auto& entry : s.writeQueue) {
      if (entry->flags & kPtActive) continue;  // already sent
      Symbol& sym = s.symbols[entry->symbol];
      if (sym.flags & (kSymReadPending | kSymWritePending)) break;
      RequestKind kind = entry->category == kCategoryDirect ? RequestKind::kPassthrough : RequestKind::kWrite;
      WORD index = entry->symbol;
      Point* e = entry.get();
      if (MakeRequest(s, kind, index, first)) {
        first = false;
        ++s.writesInFlight;
        s.symbols[index].flags |= kSymWritePending;
        e->flags |= kPtActive;
        ++s.requests;
      } else {
        blocked = true;
        break;
      }
    }
  }

  if (s.sortedHead != kNoSymbol) {
    WORD start = (s.pollCursor != kNoSymbol && s.symbols[s.pollCursor].inUse) ? s.pollCursor : s.sortedHead;
    WORD i = start;
    do {
      Symbol& sym = s.symbols[i];
      LONG dt = static_cast<LONG>(now - sym.lastCountdown);
      sym.lastCountdown = now;
      if (sym.flags & kSymActivationChanged) RefreshSymbol(s, i);
      if ((sym.flags & kSymNewValue) && sym.pendingWrites == 0) PublishSymbol(s, i);
      if (sym.countdown > dt) {
        sym.countdown -= dt;
      } else if (sym.activePoints > 0 && (sym.flags & kSymPolled) && sym.pendingWrites == 0 &&
                 !(sym.flags & (kSymReadPending | kSymWritePending))) {
        if (MakeRequest(s, RequestKind::kRead, i, first)) {
          first = false;
          Symbol& read = s.symbols[i];
          s.writesInFlight = 0;
          read.flags |= kSymReadPending;
          read.flags &= ~kSymWritePending;
          read.countdown = read.interval;
          ++s.requests;
        } else {
          blocked = true;
          break;
        }
      }
      WORD next = s.symbols[i].next;
      i = next == kNoSymbol ? s.sortedHead : next;
    } while (i != start);
    s.pollCursor = i;
  }
  if (!blocked) s.writesInFlight = 0;
}

void QrbEngine::MarkTopicsChanged(Station& s) {
  for (auto& t : s.topics) t->statusChanged = 1;
}

void QrbEngine::ConnectionEstablished(Station& s) {
  s.state = kStationConnected;
  s.statusChanged = 1;
  if (s.fSymbol != kNoSymbol) {
    const QrbValue& id = s.symbols[s.fSymbol].value;
    if (id.type == 'M' && id.valid() && !id.text.empty()) {
      SlaveType* type = slaveTypes_.Find(id.text, config_.pointerFile());
      if (type) {
        if (type != s.slaveType) {
          s.slaveType = type;
          MarkEventRelated(s);
        }
      } else {
        log_.Log<txt::kNoUnitDescription>(Display::kErrors, s.port->name, s.slave, id.text);
      }
    }
  }
  MarkTopicsChanged(s);
  SYSTEMTIME t = clock_.LocalTime();
  HandleEvent(s, FormatChecked("%02d.%03d 0E54", int(t.wSecond), int(t.wMilliseconds)));
  log_.Log<txt::kConnectionEstablished>(Display::kErrors, s.port->name, s.slave);
}

void QrbEngine::ConnectionLost(Station& s) {
  if (s.slave <= 0) return;
  s.state = kStationLost;
  s.statusChanged = 1;
  MarkTopicsChanged(s);
  SYSTEMTIME t = clock_.LocalTime();
  HandleEvent(s, FormatChecked("%02d.%03d 0E53", int(t.wSecond), int(t.wMilliseconds)));
  log_.Log<txt::kConnectionLost>(Display::kErrors, s.port->name, s.slave);
}

}  // namespace qrbbus
