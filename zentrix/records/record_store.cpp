/*
 * Implements the process-wide record store: one static instance reached through ZXstore, linear
 * lookups over its lists, the mapping of a set's channel numbers onto its records, and a reset
 * that closes open sample files before replacing every member with its default.
 */
#include "zentrix/records/record_store.h"

#include <cstdlib>

#include "platform/text/numbers.h"

unsigned ZXbundlexBound(const char* variable, unsigned fallback) {
  const char* text = std::getenv(variable);
  const auto ms = text ? tqv::text::ParseInt(text) : std::nullopt;
  // Unset, unparsable, zero, negative or above 86400000 (one day in milliseconds) all give
  // fallback.
  return ms && *ms > 0 && *ms <= 86400000 ? static_cast<unsigned>(*ms) : fallback;
}

ZXrecordStore& ZXstore() {
  static ZXrecordStore store;
  return store;
}

ZXrecord* ZXrecordStore::FindRecord(int id) {
  for (auto& r : records)
    if (r->id == id) return r.get();
  return nullptr;
}

ZXset* ZXrecordStore::FindSet(int number) {
  for (auto& s : sets)
    if (s.number == number) return &s;
  return nullptr;
}

bool ZXrecordStore::ChannelOf(int setNumber, int channel, int kind, int& recordId, int& index) {
  ZXset* set = FindSet(setNumber);
  if (set == nullptr || channel < 1) return false;
  // Worked: records of 4 and 3 analogue channels, channel 6: 6 > 4 leaves n = 2, found in the
  // second record at index 2. Ids with no record are skipped and add no channels.
  int n = channel;
  for (int i = 0; i < set->count; ++i) {
    ZXrecord* r = FindRecord(set->records[i]);
    if (r == nullptr) continue;
    int have = kind == 0 ? r->anaCount : r->digCount;
    if (n <= have) {
      recordId = r->id;
      index = n;
      return true;
    }
    n -= have;
  }
  return false;
}

void ZXrecordStore::FreeChannels(int recordId) {
  anaChannels.remove_if([&](const ZXanaChan& c) { return c.recordId == recordId; });
  digChannels.remove_if([&](const ZXdigChan& c) { return c.recordId == recordId; });
}

void ZXrecordStore::Reset() {
  for (auto& r : records)
    if (r->file != nullptr) std::fclose(r->file);
  *this = ZXrecordStore{};
}
