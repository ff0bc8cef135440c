// The header record's allocation: the record and its five channel lists
// through tagged memory.
#include <cstring>

#include "movan/header/header_file.h"
#include "movan/logs/event_log.h"
#include "movan/logs/memory.h"

namespace {

void NoMemory(int number) {
  MVLog_EventText(" " + std::to_string(number) + " Not enough memory to read all ZENTRIX disturbance header data");
}

template <class T>
bool TakeList(T*& list, int& count, int wanted, int tag, int message) {
  list = nullptr;
  count = 0;
  if (wanted <= 0) return true;
  list = static_cast<T*>(MVMem_Alloc(sizeof(T) * static_cast<size_t>(wanted), tag));
  if (!list) {
    NoMemory(message);
    return false;
  }
  count = wanted;
  return true;
}

}  // namespace

MVHdrRecord* MVHdr_NewHeader(int analogue, int digital, int external, int mutual, int frequency) {
  auto* r = static_cast<MVHdrRecord*>(MVMem_Alloc(sizeof(MVHdrRecord), kMVHdrTagRecord));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  TakeList(r->analogue, r->analogueCount, analogue, kMVHdrTagAnalogue, 7) &&
      TakeList(r->digital, r->digitalCount, digital, kMVHdrTagDigital, 8) &&
      TakeList(r->external, r->externalCount, external, kMVHdrTagExternal, 9) &&
      TakeList(r->mutual, r->mutualCount, mutual, kMVHdrTagMutual, 10) &&
      TakeList(r->frequency, r->frequencyCount, frequency, kMVHdrTagFrequency, 11);
  return r;
}

void MVHdr_FreeHeader(MVHdrRecord* r) {
  if (!r) return;
  MVMem_Free(r->analogue, kMVHdrTagAnalogue);
  MVMem_Free(r->digital, kMVHdrTagDigital);
  MVMem_Free(r->external, kMVHdrTagExternal);
  MVMem_Free(r->mutual, kMVHdrTagMutual);
  MVMem_Free(r->frequency, kMVHdrTagFrequency);
  MVMem_Free(r, kMVHdrTagRecord);
}
