// The toolkit's point callbacks: making points from item names (finding the
// data type by a first read when the name gives none), activating,
// deactivating and deleting them, and queuing poked values as writes.
#include <algorithm>

#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "qrbbus/app/engine.h"
#include "qrbbus/app/item_name.h"
#include "qrbbus/app/qrb_format.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

unsigned long long Handle(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

int PtTypeOf(char type) {
  switch (type) {
    case 'D': return PT_DISCRETE;
    case 'I': return PT_INTEGER;
    case 'R': return PT_REAL;
    default: return PT_MESSAGE;
  }
}

}  // namespace

HPROT QrbEngine::ProtCreatePoint(HLOGDEV hLogDev, HDB hDb, const char* name, int* ptType) {
  auto* topic = static_cast<Topic*>(hLogDev);
  std::string item = name ? name : "";
  if (tqv::text::EqualsNoCase(item, "STATUS")) {
    topic->statusHdb = hDb;
    topic->hasStatus = true;
    *ptType = PT_INTEGER;
    Debug(FormatChecked("ProtCreatePoint( hLogDev=%lx, hDb=%lx, lpszName=\"%s\" ) => Index=%04d, ptType=%d\r\n",
                        Handle(hLogDev), static_cast<unsigned long long>(hDb), item, 0xFFFF, *ptType));
    return kStatusPointHandle;
  }
  auto refuse = [&](const std::string& message) -> HPROT {
    if (!message.empty()) log_.Write(Display::kAlways, 0, message);
    Debug(FormatChecked("ProtCreatePoint( hLogdev=%lx, hDb=%lx, lpszName=\"%s\" ) => NULL (invalid point name)\r\n",
                        Handle(hLogDev), static_cast<unsigned long long>(hDb), item));
    return nullptr;
  };
  Station* station = topic->station;
  if (!station) return refuse({});
  ItemSpec spec;
  std::string error;
  if (!ParseItemName(item, spec, error)) return refuse(error);
  WORD index = FindSymbol(*station, spec.channel, spec.category, spec.dataNumber);
  if (index == kNoSymbol)
    index = MakeSymbol(*station, spec.channel, spec.category, spec.dataNumber, spec.type, spec.polled, spec.writable);
  if (index == kNoSymbol) return refuse({});
  char type = spec.type;
  if (type == 0) {
    type = FindDataType(*station, index);
    if (type == 0) return refuse(FormatChecked(txt::kItemNoDatatype.text, item));
  }
  auto point = std::make_unique<Point>();
  point->topic = topic;
  point->idLogDev = topic->idLogDev;
  point->hDb = hDb;
  point->symbol = index;
  point->flags = static_cast<BYTE>((spec.polled ? kPtPolled : 0) | (spec.writable ? kPtWritable : 0));
  point->channel = static_cast<SHORT>(spec.channel);
  point->category = spec.category;
  point->dataNumber = static_cast<SHORT>(spec.dataNumber);
  point->dataType = type;
  Point* p = point.get();
  topic->points.push_back(std::move(point));
  station->symbols[index].points.push_back(p);
  *ptType = PtTypeOf(type);
  Debug(FormatChecked("ProtCreatePoint( hLogDev=%lx, hDb=%lx, lpszName=\"%s\" ) => Index=%04d, ptType=%d\r\n",
                      Handle(hLogDev), static_cast<unsigned long long>(hDb), item, int(index), *ptType));
  return p;
}

// The symbol gets its type from a read sent at once; the line is kept going
// here until that read has ended. The wait is bounded: a line that cannot
// transmit would otherwise hold the toolkit's thread for ever.
char QrbEngine::FindDataType(Station& station, WORD index) {
  if (station.symbols[index].value.type != 0) return station.symbols[index].value.type;
  Port& port = *station.port;
  // A line that is not open (a dial-up line still dialling) cannot answer.
  if (!port.line) return 0;
  station.typeSearch = 1;
  DWORD start = clock_.Now();
  DWORD bound = 2 * port.tries * port.replyTimeout + 1000;
  auto ours = [&](const Request& r) {
    return r.state == RequestState::kSent && r.kind == RequestKind::kRead && r.slave == station.slave &&
           std::find(std::begin(r.symbols), std::end(r.symbols), index) != std::end(r.symbols);
  };
  auto make = [&]() -> Request* {
    Request* r = MakeRequest(station, RequestKind::kRead, index, true);
    if (r && r->state == RequestState::kQueued) SendStep(port, *r);
    return r;
  };
  Request* request = make();
  while (!request || ours(*request)) {
    if (clock_.Now() - start > bound || !port.line) break;
    DWORD now = clock_.Now();
    Receive(port, now - port.lastTick);
    RequestTimer(port);
    port.lastTick = clock_.Now();
    clock_.Yield();
    if (!request) request = make();
  }
  station.typeSearch = 0;
  const QrbValue& v = station.symbols[index].value;
  return v.valid() ? v.type : 0;
}

BOOL QrbEngine::ProtActivatePoint(HLOGDEV hLogDev, HPROT hProt) {
  Debug(FormatChecked("ProtActivatePoint( hLogDev=%lx, hProt=%lx )\r\n", Handle(hLogDev), Handle(hProt)));
  auto* topic = static_cast<Topic*>(hLogDev);
  BOOL result = 0;
  if (hProt == kStatusPointHandle) {
    if (topic->hasStatus) {
      topic->statusActive = 1;
      topic->statusChanged = 1;
    }
    result = 1;
  } else {
    auto* p = static_cast<Point*>(hProt);
    if (!(p->flags & kPtActive)) {
      p->flags |= kPtActive | kPtActivationChanged;
      p->delivered = 0;
      topic->station->symbols[p->symbol].flags |= kSymActivationChanged;
      result = 1;
    }
  }
  Debug(FormatChecked("ProtActivatePoint( hLogDev=%lx, hProt=%lx ) => result=%d\r\n", Handle(hLogDev),
                      Handle(hProt), result));
  return result;
}

BOOL QrbEngine::ProtDeactivatePoint(HLOGDEV hLogDev, HPROT hProt) {
  auto* topic = static_cast<Topic*>(hLogDev);
  BOOL result = 0;
  if (hProt == kStatusPointHandle) {
    topic->statusActive = 0;
    topic->statusChanged = 0;
    result = 1;
  } else {
    auto* p = static_cast<Point*>(hProt);
    if (p->flags & kPtActive) {
      p->flags = static_cast<BYTE>((p->flags & ~kPtActive) | kPtActivationChanged);
      topic->station->symbols[p->symbol].flags |= kSymActivationChanged;
      result = 1;
    }
  }
  Debug(FormatChecked("ProtDeactivatePoint( hLogDev=%lx, hProt=%lx ) => result=%d\r\n", Handle(hLogDev),
                      Handle(hProt), result));
  return result;
}

void QrbEngine::UnlinkPoint(Point& p) {
  Symbol& s = p.topic->station->symbols[p.symbol];
  if (p.flags & kPtActive) s.flags |= kSymActivationChanged;
  s.points.erase(std::remove(s.points.begin(), s.points.end(), &p), s.points.end());
}

BOOL QrbEngine::ProtDeletePoint(HLOGDEV hLogDev, HPROT hProt) {
  auto* topic = static_cast<Topic*>(hLogDev);
  if (hProt == kStatusPointHandle) {
    topic->hasStatus = false;
    topic->statusActive = 0;
    topic->statusHdb = 0;
  } else {
    auto* p = static_cast<Point*>(hProt);
    UnlinkPoint(*p);
    auto& list = topic->points;
    list.erase(std::remove_if(list.begin(), list.end(), [p](const std::unique_ptr<Point>& q) { return q.get() == p; }),
               list.end());
  }
  Debug(FormatChecked("ProtDeletePoint( hLogDev=%lx, hProt=%lx ) => result=%d\r\n", Handle(hLogDev), Handle(hProt), 1));
  return 1;
}

BOOL QrbEngine::ProtNewValueForDevice(HLOGDEV hLogDev, HPROT hProt, PTVALUE value) {
  auto* topic = static_cast<Topic*>(hLogDev);
  BOOL result = 0;
  if (hProt != kStatusPointHandle) {
    auto* p = static_cast<Point*>(hProt);
    Station& station = *topic->station;
    Symbol& s = station.symbols[p->symbol];
    const std::string& portName = station.port->name;
    if (!(s.flags & kSymWritable) && !(p->flags & kPtWritable)) {
      log_.Log<txt::kReadOnlyPoke>(Display::kAlways, portName, station.slave, int(p->channel),
                                   static_cast<int>(p->category), int(p->dataNumber));
    } else {
      auto entry = std::make_unique<Point>();
      entry->topic = topic;
      entry->idLogDev = p->idLogDev;
      entry->hDb = p->hDb;
      entry->symbol = p->symbol;
      entry->flags = static_cast<BYTE>(kPtWriteEntry | (p->flags & kPtWritable));
      entry->channel = p->channel;
      entry->category = p->category;
      entry->dataNumber = p->dataNumber;
      entry->dataType = p->dataType;
      entry->valueCount = 1;
      entry->value = s.value;
      QrbValue& v = entry->value;
      bool known = true;
      switch (p->dataType) {
        case 'D':
          v.type = 'D';
          v.integer = static_cast<LONG>(value.discrete & 0xFF);
          break;
        case 'I':
          v.type = 'I';
          v.integer = value.integer;
          break;
        case 'R':
          v.type = 'R';
          v.real = value.real;
          break;
        case 'M':
          v.type = 'M';
          v.SetText(toolkit_.TakeMessageValue(value));
          break;
        default:
          known = false;
      }
      if (!known) {
        log_.Log<txt::kUnknownDatatypePoke>(Display::kAlways, portName, station.slave, int(p->channel),
                                            static_cast<int>(p->category), int(p->dataNumber));
      } else if (p->category != kCategoryDirect && !WriteHoldsValue(v)) {
        // Never acknowledged when the slave would get another value than
        // the format writes: a real that is no number, a message cut short.
        std::string asPoked = v.type == 'R' ? tqv::text::FormatFloat(v.real) : "'" + v.text + "'";
        log_.Log<txt::kValueNotHeldPoke>(Display::kAlways, portName, station.slave, int(p->channel),
                                         static_cast<int>(p->category), int(p->dataNumber), asPoked,
                                         EncodeWriteValue(v, s.decimals));
      } else {
        if (v.type != 'M') {
          v.text.clear();
          v.flags &= ~kValueLengthMask;
        }
        QueueWrite(station, std::move(entry));
        result = 1;
      }
    }
  }
  Debug(FormatChecked("ProtNewValueForDevice( hLogDev=%lx, hProt=%lx, ptValue=%lx ) => result=%d\r\n",
                      Handle(hLogDev), Handle(hProt), static_cast<unsigned long long>(value.message), result));
  return result;
}

}  // namespace qrbbus
