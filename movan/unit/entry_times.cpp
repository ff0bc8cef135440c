#include "movan/unit/entry_times.h"

#include "movan/dolv/dolv.h"
#include "movan/header/header_file.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::Format;

std::string WithExtension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

}  // namespace

std::string MVEntry_Comparable(const std::string& date, const std::string& time) {
  std::string out;
  for (char c : date + time) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

bool MVEntry_FromNativeHeader(const std::string& headerName, MVEntry& entry) {
  MVHdrRecord* h = MVHdr_ReadHeaderFile(headerName);
  if (!h) return false;
  entry.date = Format("%02d%02d%02d", h->date[2] % 100, h->date[1], h->date[0]);
  entry.time = Format("%02d:%02d:%02d.%03d", h->hour, h->minute, h->second, h->millisecond);
  entry.trigger = h->trig;
  entry.recordNumber = h->recording;
  entry.faultDistance = h->faultLocDist;
  entry.faultLoop = h->faultLocLoop;
  MVHdr_FreeHeader(h);
  return true;
}

MVEntry MVEntry_TimesOfKey(const std::vector<MVEntry>& list, size_t begin, size_t end) {
  MVEntry out;
  auto find = [&](short kind) -> const MVEntry* {
    for (size_t i = begin; i < end; ++i) {
      if (list[i].kind == kind) return &list[i];
    }
    return nullptr;
  };
  if (const MVEntry* e = find(2); e && MVEntry_FromNativeHeader(e->fileName, out)) return out;
  if (const MVEntry* e = find(1); e && MVEntry_FromNativeHeader(WithExtension(e->fileName, ".ZTH"), out)) return out;
  if (const MVEntry* e = find(9); e && MVUnit_ReadComtradeTimes(e->fileName, out)) return out;
  if (const MVEntry* e = find(11); e && MVUnit_ReadComtradeTimes(WithExtension(e->fileName, ".CFG"), out))
    return out;
  if (const MVEntry* e = find(3)) {
    out.date = e->date;
    out.time = e->time;
    out.trigger = e->trigger;
    out.recordNumber = e->recordNumber;
    return out;
  }
  for (size_t i = begin; i < end; ++i) {
    const MVEntry& e = list[i];
    if (e.kind < 5 || e.kind == 9 || e.kind == 11) continue;
    out.date = e.date;
    out.time = e.time;
    out.trigger = e.trigger;
    out.recordNumber = e.recordNumber;
    return out;
  }
  return out;
}
