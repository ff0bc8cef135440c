// Symbols: the station's table, finding and making entries, refreshing them
// after activation changes, publishing values to the active points, queued
// writes.
#include <cmath>
#include <limits>

#include "platform/log/checked_format.h"
#include "platform/text/numbers.h"
#include "qrbbus/app/engine.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

// Order of the sorted list: channel, category, data number.
int Compare(const Symbol& s, int channel, int category, int dataNumber) {
  if (s.channel != channel) return s.channel < channel ? -1 : 1;
  if (s.category != category) return s.category < category ? -1 : 1;
  if (s.dataNumber != dataNumber) return s.dataNumber < dataNumber ? -1 : 1;
  return 0;
}

// A real truncated toward zero as a 32-bit signed number; one beyond that
// range gives the bound on its side (*fits false).
LONG TruncatedInteger(float real, bool* fits) {
  const double r = real;
  *fits = r > -2147483649.0 && r < 2147483648.0;
  if (*fits) return static_cast<LONG>(std::trunc(r));
  return r < 0 ? std::numeric_limits<LONG>::min() : std::numeric_limits<LONG>::max();
}

}  // namespace

WORD QrbEngine::FindSymbol(const Station& station, int channel, int category, int dataNumber) const {
  for (WORD i = station.sortedHead; i != kNoSymbol; i = station.symbols[i].next) {
    int c = Compare(station.symbols[i], channel, category, dataNumber);
    if (c == 0) return i;
    if (c > 0) break;
  }
  return kNoSymbol;
}

WORD QrbEngine::MakeSymbol(Station& st, int channel, int category, int dataNumber, char type, bool polled,
                           bool writable) {
  if (st.freeHead == kNoSymbol) {
    size_t capacity = st.symbols.size();
    if (capacity + kSymbolGrowth > kMaxSymbols) return kNoSymbol;
    st.symbols.resize(capacity + kSymbolGrowth);
    for (size_t k = capacity; k < st.symbols.size(); ++k)
      st.symbols[k].next = k + 1 < st.symbols.size() ? static_cast<WORD>(k + 1) : kNoSymbol;
    st.freeHead = static_cast<WORD>(capacity);
    st.capacity = static_cast<WORD>(st.symbols.size());
  }
  WORD index = st.freeHead;
  st.freeHead = st.symbols[index].next;
  Symbol& s = st.symbols[index];
  s = Symbol{};
  s.inUse = true;
  s.flags = static_cast<WORD>((polled ? kSymPolled : 0) | (writable ? kSymWritable : 0));
  s.countdown = 0;
  s.channel = static_cast<SHORT>(channel);
  s.category = category;
  s.dataNumber = static_cast<SHORT>(dataNumber);
  s.value.type = type;
  s.decimals = 4;
  s.lastCountdown = clock_.Now();
  if (st.slaveType && SlaveTypes::IsEventRelated(*st.slaveType, channel, category, dataNumber))
    s.flags |= kSymEventRelated;

  WORD previous = kNoSymbol;
  WORD at = st.sortedHead;
  while (at != kNoSymbol && Compare(st.symbols[at], channel, category, dataNumber) <= 0) {
    previous = at;
    at = st.symbols[at].next;
  }
  s.previous = previous;
  s.next = at;
  if (previous == kNoSymbol) st.sortedHead = index;
  else st.symbols[previous].next = index;
  if (at != kNoSymbol) st.symbols[at].previous = index;
  ++st.count;
  ++st.points;
  return index;
}

void QrbEngine::MarkEventRelated(Station& st) {
  for (WORD i = st.sortedHead; i != kNoSymbol; i = st.symbols[i].next) {
    Symbol& s = st.symbols[i];
    bool related = st.slaveType && SlaveTypes::IsEventRelated(*st.slaveType, s.channel, s.category, s.dataNumber);
    s.flags = static_cast<WORD>(related ? (s.flags | kSymEventRelated) : (s.flags & ~kSymEventRelated));
    s.flags |= kSymActivationChanged;
  }
}

void QrbEngine::RefreshSymbol(Station& st, WORD index) {
  Symbol& s = st.symbols[index];
  bool wasActive = s.activePoints > 0;
  int active = 0;
  LONG interval = kNoInterval;
  for (Point* p : s.points) {
    p->flags &= ~kPtActivationChanged;
    if (!(p->flags & kPtActive)) continue;
    ++active;
    LONG iv = s.eventRelated() ? p->topic->eventInterval : p->topic->updateInterval;
    if (iv < interval) interval = iv;
    // A new client of data already read gets its value at once (never while
    // a write of the data is pending).
    if (p->delivered == 0 && s.value.valid() && (s.pendingWrites == 0 || s.category == kCategoryDirect))
      Deliver(*p, s);
  }
  s.activePoints = static_cast<SHORT>(active);
  s.interval = interval;
  bool polled = (s.flags & kSymPolled) != 0;
  if (!wasActive && active > 0) {
    ++st.activeSymbols;
    if (polled && !s.eventRelated()) {
      s.countdown = 0;
      s.updates = 0;
    }
  } else if (wasActive && active == 0) {
    --st.activeSymbols;
    if (polled && !s.eventRelated()) s.updates = 0;
  }
  s.flags &= ~kSymActivationChanged;
}

void QrbEngine::PublishSymbol(Station& st, WORD index) {
  if (st.typeSearch) return;
  Symbol& s = st.symbols[index];
  s.flags &= ~(kSymInError | kSymNewValue);
  if (s.pendingWrites > 0 && s.category != kCategoryDirect) return;
  ++s.updates;
  s.lastUpdate = clock_.Now();
  for (Point* p : s.points) {
    if (p->flags & kPtActive) Deliver(*p, s);
  }
}

// Conversion by the point's type. A discrete point shows a real as 1 when it
// is not 0 and a message as 0. An integer point takes a real truncated
// toward zero; one beyond 32 bits gets the integer nearest to it, the bound
// on its side, and the log says so: the point is answered (a request for
// it waits for a value) and shows the change, where a wrap would show a
// number the slave never held.
void QrbEngine::Deliver(Point& p, const Symbol& s) {
  const QrbValue& v = s.value;
  if (!v.valid()) return;
  PTVALUE out{};
  switch (p.dataType) {
    case 'D':
      if (v.type == 'D') out.discrete = static_cast<DWORD>(v.integer);
      else if (v.type == 'I') out.discrete = static_cast<DWORD>(v.integer & 1);
      else if (v.type == 'R') out.discrete = v.real != 0.0f ? 1 : 0;
      else out.discrete = 0;
      break;
    case 'I':
      if (v.type == 'D' || v.type == 'I') {
        out.integer = v.integer;
      } else if (v.type == 'R') {
        bool fits = true;
        out.integer = TruncatedInteger(v.real, &fits);
        if (!fits) {
          const Station& station = *p.topic->station;
          log_.Log<txt::kValueNotAnInteger>(Display::kErrors, station.port->name, station.slave, int(s.channel),
                                            static_cast<int>(s.category), int(s.dataNumber),
                                            tqv::text::FormatFloat(v.real), static_cast<int>(out.integer));
        }
      } else {
        out.integer = 0;
      }
      break;
    case 'R':
      if (v.type == 'D' || v.type == 'I') out.real = static_cast<float>(v.integer);
      else if (v.type == 'R') out.real = v.real;
      else out.real = 0.0f;
      break;
    case 'M': {
      std::string text;
      if (v.type == 'D') text.assign(1, v.integer ? '1' : '0');
      else if (v.type == 'I') text = FormatChecked("%d", v.integer);
      else if (v.type == 'R') text = FormatChecked("%f", static_cast<double>(v.real));
      else text = v.text;
      out = toolkit_.MakeMessageValue(text);
      break;
    }
    default:
      return;
  }
  toolkit_.DbNewValueFromDevice(p.hDb, out);
  ++p.delivered;
}

void QrbEngine::QueueWrite(Station& st, std::unique_ptr<Point> entry) {
  Symbol& s = st.symbols[entry->symbol];
  entry->value.flags |= kValuePresent;
  s.writesQueued.push_back(entry.get());
  ++s.pendingWrites;
  st.writeQueue.push_back(std::move(entry));
}

}  // namespace qrbbus
