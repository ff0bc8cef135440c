/*
 * Manages the record store's list of loaded recordings and the geometry of their samples. ZXrecNew
 * makes a record, puts it at the front of the store's list and lets its format's row (ZXformatRow)
 * open it, taking it off again on failure. ZXrecClose lets the row close the record, frees its
 * channels and file and erases it. The accessors find a record by id through ZX_WITH_RECORD and
 * return ZX_ERR_ARG for an unknown id. The sample count and trigger sample at a display rate are
 * computed from the record's segments and its start and trigger times.
 */
#include "zentrix/records/zx_record.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "platform/base/thread_pool.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_time.h"

namespace {

// Trigger sample and sample count at a rate, from the times and segments.
int ComputeAtRate(ZXrecord& rec, int rate) {
  // Refused before it is used as a multiplier or divisor.
  if (rate <= 0) return ZX_ERR_ARG;
  // In microseconds: at 4000 samples a second a trigger 100.75 ms after the
  // first sample is 403 samples after it, not 400.
  const std::int64_t pre = ZXtimeDiffMs(rec.triggerTime, rec.startTime) * 1000 + rec.preMicros;
  double t = static_cast<double>(pre) * rate / 1000000.0;
  // llround and then +1 gives a 1-based position: 100750 µs at 4000 a second is 403.0, so the
  // trigger is sample 404.
  std::int64_t trig = static_cast<std::int64_t>(std::llround(t)) + 1;
  // The segment count is capped at ZX_MAX_SEGMENTS, so a larger stored count never makes it read
  // past that limit.
  const std::int64_t count =
      ZXrecPositionsAt(rec.segments.data(), std::min(rec.segmentCount, ZX_MAX_SEGMENTS), rate);
  // -1 from ZXrecPositionsAt means a segment with a rate of 0 or less or a negative count.
  if (count < 0) return ZX_ERR_FORMAT;
  if (count > INT_MAX / 2) return ZX_ERR_MEMORY;
  if (trig > INT_MAX / 2 || trig < INT_MIN / 2) return ZX_ERR_FORMAT;
  // Nothing is written until every check has passed, so a refused rate leaves the rate, trigger
  // and count as they were.
  rec.rate = rate;
  rec.triggerSample = static_cast<int>(trig);
  rec.sampleCount = static_cast<int>(count);
  return ZX_OK;
}

}  // namespace

std::int64_t ZXrecPositionsAt(const ZXsegment* segments, int segmentCount, int rate) {
  std::int64_t count = 0;
  for (int i = 0; i < segmentCount; ++i) {
    const ZXsegment& s = segments[i];
    if (s.rate <= 0 || s.count < 0) return -1;
    // Each source sample fills rate / s.rate positions, using integer division: at 4000, 100
    // samples at 1000 give 400 positions, but a segment at 3000 gives only 1 per sample.
    count += static_cast<std::int64_t>(rate / s.rate) * s.count;
    // Beyond anything a record holds: the caller refuses it.
    if (count > INT_MAX / 2) return count;
  }
  return count;
}

// Up to ZX_VALUES_FLOOR values always pass. Above it, every ZX_VALUES_PER_BYTE further values need
// one byte of file (rounded down), and a negative file size counts as 0.
bool ZXrecValuesJustified(std::int64_t values, std::int64_t fileBytes) {
  if (values <= ZX_VALUES_FLOOR) return true;
  if (fileBytes < 0) fileBytes = 0;
  return (values - ZX_VALUES_FLOOR) / ZX_VALUES_PER_BYTE <= fileBytes;
}

int ZXrecNew(int setNumber, const ZXpath& path, int& id) {
  const ZXformatOps* row = ZXformatRow(path.format);
  // A format without a row is refused with ZX_ERR_MEMORY before anything is made.
  if (row == nullptr) return ZX_ERR_MEMORY;
  auto rec = std::make_unique<ZXrecord>();
  // The id is taken before open runs, because open receives it. lastId is not taken back on
  // failure, so a failed id is never given out again.
  rec->id = ++ZXstore().lastId;
  rec->path = path;
  ZXrecord* r = rec.get();
  auto& list = ZXstore().records;
  list.push_front(std::move(rec));
  // While open runs the record is already in the list. A row without open keeps the record as it
  // is.
  int rc = row->open ? row->open(setNumber, path, r->id, *r) : ZX_OK;
  if (rc != ZX_OK) {
    // On failure the channels and the file open has made are released, and the record is taken off
    // the front.
    ZXstore().FreeChannels(r->id);
    if (r->file != nullptr) std::fclose(r->file);
    list.pop_front();
    return rc;
  }
  // Any path that open wrote into the record is replaced by the path that was asked for.
  r->path = path;
  id = r->id;
  return ZX_OK;
}

int ZXrecClose(int id) {
  auto& list = ZXstore().records;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->id != id) continue;
    const ZXformatOps* row = ZXformatRow((*it)->path.format);
    // The row's close runs before the channels and file are freed. Its code is returned, but the
    // record is erased either way.
    int rc = (row && row->close) ? row->close(id) : ZX_OK;
    ZXstore().FreeChannels(id);
    if ((*it)->file != nullptr) std::fclose((*it)->file);
    list.erase(it);
    return rc;
  }
  return ZX_ERR_ARG;
}

int ZXrecSaveAs(int setNumber, const ZXpath& target) {
  // The row comes from the target's format, not the recording's. A row without save returns ZX_OK
  // and writes nothing.
  const ZXformatOps* row = ZXformatRow(target.format);
  if (row == nullptr) return ZX_ERR_MEMORY;
  return row->save ? row->save(setNumber, target) : ZX_OK;
}

int ZXrecFind(const ZXpath& path) {
  for (auto& r : ZXstore().records)
    if (r->path.format == path.format && r->path.directory == path.directory && r->path.fileName == path.fileName)
      return 1;
  return 0;
}

int ZXrecLookup(int id, ZXrecord*& rec) {
  rec = ZXstore().FindRecord(id);
  return rec ? 1 : 0;
}

// Declares a local r and returns ZX_ERR_ARG from the calling function for an unknown id. It can be
// used only once per function.
#define ZX_WITH_RECORD(id)                 \
  ZXrecord* r = ZXstore().FindRecord(id);  \
  if (r == nullptr) return ZX_ERR_ARG

int ZXrecGetTrigger(int id, ZXtime& out) {
  ZX_WITH_RECORD(id);
  out = r->triggerTime;
  return ZX_OK;
}

int ZXrecGetStart(int id, ZXtime& out) {
  ZX_WITH_RECORD(id);
  out = r->startTime;
  return ZX_OK;
}

int ZXrecGetShift(int id, ZXtime& out) {
  ZX_WITH_RECORD(id);
  out = r->timeShift;
  return ZX_OK;
}

int ZXrecSetShift(int id, ZXtime value) {
  ZX_WITH_RECORD(id);
  r->timeShift = value;
  return ZX_OK;
}

int ZXrecSetLead(int id, int value) {
  ZX_WITH_RECORD(id);
  r->leadPad = value;
  return ZX_OK;
}

int ZXrecSetTrail(int id, int value) {
  ZX_WITH_RECORD(id);
  r->trailPad = value;
  return ZX_OK;
}

int ZXrecGetTriggerPos(int id, int& out) {
  ZX_WITH_RECORD(id);
  // The trigger's position in the padded sample range, moved on by the lead pad.
  out = r->triggerSample + r->leadPad;
  return ZX_OK;
}

int ZXrecGetCounts(int id, int& recorded, int& samples, int& lead, int& trail, int& total) {
  ZX_WITH_RECORD(id);
  recorded = r->recordedCount;
  samples = r->sampleCount;
  lead = r->leadPad;
  trail = r->trailPad;
  total = r->sampleCount + r->leadPad + r->trailPad;
  return ZX_OK;
}

int ZXrecGetChannelCounts(int id, int& ana, int& dig) {
  ZX_WITH_RECORD(id);
  ana = r->anaCount;
  dig = r->digCount;
  return ZX_OK;
}

int ZXrecGetRecordedRate(int id, int& out) {
  ZX_WITH_RECORD(id);
  out = r->recordedRate;
  return ZX_OK;
}

int ZXrecGetFrequency(int id, int& has, float& frequency) {
  ZX_WITH_RECORD(id);
  has = r->hasFrequency;
  frequency = r->nominalFrequency;
  return ZX_OK;
}

int ZXrecGetSecondPath(int id, int& flag, ZXpath& out) {
  ZX_WITH_RECORD(id);
  flag = r->hasSecondPath ? 1 : 0;
  if (flag) out = r->secondPath;
  return ZX_OK;
}

int ZXrecGetHeaderPath(int id, ZXpath& out) {
  ZX_WITH_RECORD(id);
  if (r->hasSecondPath) {
    out = r->secondPath;
    return ZX_OK;
  }
  const ZXformatOps* row = ZXformatRow(r->path.format);
  if (row == nullptr || row->textPath == nullptr) return ZX_ERR_NOFILE;
  return row->textPath(id, out);
}

int ZXrecSetRate(int id, int rate) {
  ZX_WITH_RECORD(id);
  // An unchanged rate returns at once, with no recomputation and no call to the row's setRate.
  // ZXrecApplyRate recomputes but never calls the row.
  if (r->rate == rate) return ZX_OK;
  int rc = ComputeAtRate(*r, rate);
  if (rc != ZX_OK) return rc;
  const ZXformatOps* row = ZXformatRow(r->path.format);
  return (row && row->setRate) ? row->setRate(id, rate) : ZX_OK;
}

int ZXrecApplyRate(int id, int rate) {
  ZX_WITH_RECORD(id);
  return ComputeAtRate(*r, rate);
}

int ZXrecGetSegments(int id, int capacity, int& rate, int& count, int* ends, int* rates) {
  ZX_WITH_RECORD(id);
  rate = r->rate;
  count = r->segmentCount;
  // rate and count are set even when the check refuses, and nothing is written to ends or rates.
  if (count > capacity || count > ZX_MAX_SEGMENTS) return ZX_ERR_MEMORY;
  std::int64_t end = r->leadPad;
  for (int i = 0; i < count; ++i) {
    const ZXsegment& s = r->segments[i];
    // Segment ends accumulate from the lead pad. With rate 4000, lead 0, and segments of 100 at
    // 1000 (flag 0) then 200 at 4000, ends are 399 and 599 and rates are 999 and 4000.
    int adj = (s.rate != r->rate && s.flag == 0) ? 1 : 0;
    int k = s.rate > 0 ? r->rate / s.rate : 0;
    end += static_cast<std::int64_t>(k) * s.count - adj;
    ends[i] = static_cast<int>(end);
    rates[i] = s.rate - adj;
  }
  return ZX_OK;
}

int ZXrecCalcRanges(int id) {
  ZX_WITH_RECORD(id);
  // Each channel's range is its own: they are found side by side.
  tqv::base::ParallelFor(static_cast<size_t>(std::max(0, r->anaCount)),
                         [&](size_t i) { ZXanaCalcRange(id, static_cast<int>(i) + 1); });
  return ZX_OK;
}

int ZXformatOfName(std::string_view fileName, int& format) {
  std::string ext;
  size_t dot = fileName.find('.');
  // The extension starts after the first point and is at most 7 characters, so "x.tar.ZTH" gives
  // "TAR.ZTH" and is unknown.
  if (dot != std::string_view::npos) ext = std::string(fileName.substr(dot + 1, 7));
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  format = ZX_FMT_UNKNOWN;
  if (ext == "ZTX" || ext == "ZTH") format = ZX_FMT_NATIVE;
  if (ext == "CFG" || ext == "DAT") format = ZX_FMT_COMTRADE;
  // This test comes last and wins: "R123.001" and even "Rx.123" are recorder files, while
  // "data.cfg" is COMTRADE.
  if (!fileName.empty() && (fileName[0] == 'R' || fileName[0] == 'r') && ext.size() >= 3 &&
      std::isdigit(static_cast<unsigned char>(ext[0])) && std::isdigit(static_cast<unsigned char>(ext[1])) &&
      std::isdigit(static_cast<unsigned char>(ext[2])))
    format = ZX_FMT_BINREC;
  return format == ZX_FMT_UNKNOWN ? 1 : 0;
}

void ZXstoreReset() {
  // Each ZXrecClose erases the front record, so the loop ends once the list is empty.
  ZXstore().sets.clear();
  auto& recs = ZXstore().records;
  while (!recs.empty()) ZXrecClose(recs.front()->id);
}
