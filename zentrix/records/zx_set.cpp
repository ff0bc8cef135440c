/*
 * Opens recordings into numbered display sets and keeps each set's records on one time axis at one
 * rate. All state lives in ZXstore(): the sets, the records, the open and save notes, the labels
 * and the converter flag. OpenSet creates the set and adds one record per path through ZXrecNew.
 * It then calls ZXsetMatchRates, then ZXsetAlignTimes, which ends in ZXsetPad. ZXsetMerge moves
 * record ids between sets and repeats the rate and pad steps. The queries read the set's reference
 * record, its first record, or all of its records.
 */
#include "zentrix/records/zx_set.h"

#include <algorithm>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_time.h"

namespace {

// Set numbers run from 0 to ZX_SET_COUNT - 1. Open, save, lookup and the label functions all check
// them with this.
bool ValidNumber(int n) { return n >= 0 && n < ZX_SET_COUNT; }

// An empty directory stays empty, so a subfolder of the current directory is built as a relative
// path like "sub\\".
std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

// Lists one directory, adds its matching files sorted by name, then descends into its sorted
// subfolders, filling out from index count until capacity. Folders whose names start with '.' are
// skipped, which drops "." and "..". At most 200 subfolders are kept per directory. A directory
// deeper than 32 levels does not descend further.
void Search(std::string_view pattern, const std::string& directory, int& count, int capacity, ZXpath* out,
            int subfolders, int depth) {
  std::vector<std::string> files, dirs;
  WIN32_FIND_DATAA entry;
  // An empty directory is searched as ".", but the paths made from it keep the empty directory.
  HANDLE find = FindFirstFileA(tqv::fs::Join(directory.empty() ? "." : directory, "*").c_str(), &entry);
  for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &entry)) {
    const std::string name = entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!name.empty() && name[0] != '.' && dirs.size() < 200) dirs.push_back(name);
    } else if (tqv::fs::MatchWildcard(pattern, name)) {
      files.push_back(name);
    }
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
  for (const auto& f : files) {
    if (count >= capacity) return;
    // The format is left unknown here; OpenSet overwrites it with the requested format.
    ZXpathMake(out[count], f, directory, ZX_FMT_UNKNOWN);
    ++count;
  }
  if (subfolders != 1 || depth > 32) return;
  for (const auto& d : dirs) {
    if (count >= capacity) return;
    Search(pattern, WithSeparator(directory) + d + "\\", count, capacity, out, subfolders, depth + 1);
  }
}

// Only unlinks the set; its records must already be closed or belong to another set.
void RemoveSet(int number) {
  auto& sets = ZXstore().sets;
  sets.remove_if([&](const ZXset& s) { return s.number == number; });
}

// The native form of each file a path stands for, to compare paths whose
// extension or case differ from what the user typed.
std::vector<std::string> NativeFiles(const ZXpath& path) {
  std::vector<std::string> out;
  for (const ZXpath& p : ZXformatTargetFiles(path)) {
    auto native = tqv::fs::ToNative(ZXpathFull(p));
    // When no native form is found, the full path is compared as it stands.
    out.push_back(native ? *native : ZXpathFull(p));
  }
  return out;
}

// 1 when a loaded record has the target path or one of the files a save to
// it (or a delete of it) touches.
bool TouchesLoaded(const ZXpath& target) {
  // An exact match against a loaded path comes first. After that, every native file of the target
  // is compared case-insensitively with every native file of every loaded record.
  if (ZXrecFind(target)) return true;
  std::vector<std::string> mine = NativeFiles(target);
  for (auto& rec : ZXstore().records) {
    for (const std::string& theirs : NativeFiles(rec->path))
      for (const std::string& m : mine)
        if (tqv::text::EqualsNoCase(theirs, m)) return true;
  }
  return false;
}

// Keeps at most ZX_LABEL_SIZE - 1 characters; a 25-character text keeps its first 19.
std::string Label(std::string_view text) { return std::string(text.substr(0, std::min<size_t>(text.size(), ZX_LABEL_SIZE - 1))); }

}  // namespace

// The converter flag decides whether ZXsetSaveAs refuses an existing target.
void ZXsetConverterMode(bool on) { ZXstore().converter = on; }
bool ZXconverterMode() { return ZXstore().converter; }

// A capacity of zero or less, or a null out, reports count 0 and still returns ZX_OK.
int ZXfileSearch(std::string_view pattern, std::string_view directory, int& count, int capacity, ZXpath* out,
                 int subfolders) {
  count = 0;
  if (capacity <= 0 || out == nullptr) return ZX_OK;
  Search(pattern, std::string(directory), count, capacity, out, subfolders, 0);
  return ZX_OK;
}

namespace {

// Clears the reason and the open notes first. A bad argument gives ZX_ERR_ARG, and a set number
// already in use or an unknown format gives ZX_ERR_MEMORY. Only the native format with search
// expands fileName as a wildcard pattern, taking up to ZX_MAX_SET_RECORDS matches. Every other
// case opens exactly one file.
int OpenSet(int setNumber, std::string_view fileName, std::string_view directory, int format, int subfolders,
            bool search) {
  ZXreasonClear();
  ZXstore().openNotes.clear();
  if (fileName.empty() || directory.empty() || !ValidNumber(setNumber)) return ZX_ERR_ARG;
  if (ZXstore().FindSet(setNumber) != nullptr) return ZX_ERR_MEMORY;
  if (ZXformatRow(format) == nullptr) return ZX_ERR_MEMORY;
  auto& sets = ZXstore().sets;
  sets.push_front(ZXset{});
  sets.front().number = setNumber;

  ZXpath paths[ZX_MAX_SET_RECORDS];
  int found = 0;
  if (search && format == ZX_FMT_NATIVE) {
    ZXfileSearch(fileName, directory, found, ZX_MAX_SET_RECORDS, paths, subfolders);
    if (found == 0) return ZXreasonSet(ZX_ERR_NOFILE, ZXwhy::fileRefused, "the file", "was not found");
  } else {
    ZXpathMake(paths[0], fileName, directory, format);
    found = 1;
  }
  for (int i = 0; i < found; ++i) {
    // Every path gets the requested format, including paths the search made as unknown.
    paths[i].format = format;
    ZXset* set = ZXstore().FindSet(setNumber);
    // The set counts the record being opened before ZXrecNew runs; the set is looked up again
    // after the call.
    set->count = i + 1;
    int id = 0;
    int rc = ZXrecNew(setNumber, paths[i], id);
    set = ZXstore().FindSet(setNumber);
    // ZXrecNew leaves nothing behind for the failed record. Only the records opened before it are
    // closed, and then the set is removed.
    if (rc != ZX_OK) {
      for (int j = 0; j < i; ++j) ZXrecClose(set->records[j]);
      RemoveSet(setNumber);
      ZXstore().openNotes.clear();
      return rc;
    }
    set->records[i] = id;
  }
  ZXset* set = ZXstore().FindSet(setNumber);
  set->count = found;
  ZXpathMake(set->path, fileName, directory, format);
  // A rate or alignment failure closes the whole set, so a failed open leaves no set and no notes.
  int rc = ZXsetMatchRates(setNumber);
  if (rc == ZX_OK) rc = ZXsetAlignTimes(setNumber);
  if (rc != ZX_OK) {
    ZXsetClose(setNumber);
    ZXstore().openNotes.clear();
    return rc;
  }
  return ZX_OK;
}

}  // namespace

int ZXsetOpen(int setNumber, std::string_view fileName, std::string_view directory, int format, int subfolders) {
  return OpenSet(setNumber, fileName, directory, format, subfolders, true);
}

int ZXsetOpenFile(int setNumber, std::string_view fileName, std::string_view directory, int format) {
  return OpenSet(setNumber, fileName, directory, format, 0, false);
}

// The record ids are read from a copy while each record is closed, and then the set is unlinked.
// An unknown set gives ZX_ERR_ARG.
int ZXsetClose(int setNumber) {
  ZXset* set = ZXstore().FindSet(setNumber);
  if (set == nullptr) return ZX_ERR_ARG;
  ZXset copy = *set;
  for (int i = 0; i < copy.count; ++i) ZXrecClose(copy.records[i]);
  RemoveSet(setNumber);
  return ZX_OK;
}

namespace {

// The common rate of a list of records, or 6 when their rates are not whole
// multiples of each other.
int CommonRate(const std::vector<ZXrecord*>& recs, int& rate) {
  // An empty list leaves rate untouched. Otherwise s tracks the highest rate so far, and each
  // further rate must divide it or be a multiple of it. Rates 1000, 500 and 2000 give 2000. Rates
  // 1000 and 3000 give 3000, but adding 2000 afterwards fails because 3000 % 2000 is not 0. A
  // non-positive rate fails only when it differs from s.
  if (recs.empty()) return ZX_OK;
  int s = recs[0]->recordedRate;
  for (size_t i = 1; i < recs.size(); ++i) {
    int r = recs[i]->recordedRate;
    if (r == s) continue;
    if (r <= 0 || s <= 0) return ZX_ERR_RATES;
    if (r < s) {
      if (s % r != 0) return ZX_ERR_RATES;
    } else {
      if (r % s != 0) return ZX_ERR_RATES;
      s = r;
    }
  }
  rate = s;
  return ZX_OK;
}

// Ids that no longer name a record in the store are skipped.
std::vector<ZXrecord*> RecordsOf(const ZXset& set) {
  std::vector<ZXrecord*> out;
  for (int i = 0; i < set.count; ++i)
    if (ZXrecord* r = ZXstore().FindRecord(set.records[i])) out.push_back(r);
  return out;
}

}  // namespace

// The common rate becomes the set's rate. Each record whose current rate differs is converted with
// ZXrecSetRate. The first failure returns at once, so records converted before it keep their new
// rate.
int ZXsetMatchRates(int setNumber) {
  ZXset* set = ZXstore().FindSet(setNumber);
  if (set == nullptr) return ZX_ERR_ARG;
  std::vector<ZXrecord*> recs = RecordsOf(*set);
  if (recs.empty()) return ZX_OK;
  int rate = recs[0]->recordedRate;
  int rc = CommonRate(recs, rate);
  if (rc != ZX_OK) return rc;
  set->rate = rate;
  for (ZXrecord* r : recs) {
    if (r->rate == rate) continue;
    rc = ZXrecSetRate(r->id, rate);
    if (rc != ZX_OK) return rc;
  }
  return ZX_OK;
}

int ZXsetPad(int setNumber) {
  ZXset* set = ZXstore().FindSet(setNumber);
  if (set == nullptr) return ZX_ERR_ARG;
  std::vector<ZXrecord*> recs = RecordsOf(*set);
  if (recs.empty()) return ZX_OK;
  // q: the samples from a record's first sample to its trigger, as its
  // trigger sample places them (to the microseconds its times give), less
  // its shift; each record's trigger then lies its shift after the
  // earliest. The times from first sample to trigger cut to milliseconds
  // put the same recording, once with the microseconds of its first sample
  // and once without, a sample apart.
  std::vector<std::int64_t> q(recs.size());
  // m starts at 0, so every lead m - q[i] is at least 0, even when all q are negative.
  std::int64_t m = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    const std::int64_t shiftMs = ZXtimeDiffMs(recs[i]->timeShift, ZXtime{});
    // The sample count of the shift takes its sign from the shift's millisecond difference against
    // the zero time.
    const std::int64_t shift = (shiftMs < 0 ? -1 : 1) * ZXtimeToSamples(recs[i]->timeShift, set->rate);
    q[i] = static_cast<std::int64_t>(recs[i]->triggerSample) - 1 - shift;
    m = std::max(m, q[i]);
  }
  // With no shifts, trigger samples 101 and 51 give q values 100 and 50, so the leads are 0 and
  // 50. With 300 and 200 samples, total = max(300, 250) = 300, and the trails become 0 and 50.
  std::int64_t total = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    const std::int64_t lead = m - q[i];
    if (lead > 1000000000) return ZX_ERR_MEMORY;
    recs[i]->leadPad = static_cast<int>(lead);
    total = std::max(total, static_cast<std::int64_t>(recs[i]->sampleCount) + lead);
  }
  // After this, every record spans the same total: lead + samples + trail.
  for (ZXrecord* r : recs) r->trailPad = static_cast<int>(total - r->leadPad - r->sampleCount);
  return ZX_OK;
}

int ZXsetAlignTimes(int setNumber) {
  ZXset* set = ZXstore().FindSet(setNumber);
  if (set == nullptr) return ZX_ERR_ARG;
  std::vector<ZXrecord*> recs = RecordsOf(*set);
  if (recs.empty()) return ZX_OK;
  // A single record becomes the reference; its shift and pads are left as they are.
  if (recs.size() == 1) {
    set->reference = recs[0]->id;
    return ZX_OK;
  }
  ZXrecord* ref = recs[0];
  // The record with the earliest trigger time is the reference, and the others are shifted
  // relative to it.
  for (ZXrecord* r : recs)
    if (ZXtimeCompare(r->triggerTime, '<', ref->triggerTime)) ref = r;
  set->reference = ref->id;
  for (ZXrecord* r : recs) {
    // A trigger 120 ms after the reference gets a 120 ms shift. A difference over 500 ms gives a
    // zero shift instead.
    std::int64_t d = ZXtimeDiffMs(r->triggerTime, ref->triggerTime);
    r->timeShift = d > 500 ? ZXtime{} : ZXtimeAddMs(ZXtime{}, d);
  }
  return ZXsetPad(setNumber);
}

int ZXsetMerge(int target, int useFirst, int first, int firstOffset, int useSecond, int second, int secondOffset) {
  ZXset* t = ZXstore().FindSet(target);
  if (t == nullptr) return ZX_ERR_ARG;
  std::vector<std::pair<int, int>> sources;  // set number, offset
  // Offsets are cut to 16 bits, so 70000 ms becomes 4464 ms.
  if (useFirst) sources.emplace_back(first, static_cast<std::int16_t>(firstOffset));
  if (useSecond) sources.emplace_back(second, static_cast<std::int16_t>(secondOffset));
  int total = t->count;
  for (size_t i = 0; i < sources.size(); ++i) {
    ZXset* s = ZXstore().FindSet(sources[i].first);
    // Each source must exist and differ from the target, the two sources must differ, and the
    // combined record count must fit ZX_MAX_SET_RECORDS.
    if (s == nullptr || s->number == target) return ZX_ERR_ARG;
    if (i == 1 && sources[1].first == sources[0].first) return ZX_ERR_ARG;
    total += s->count;
  }
  if (total > ZX_MAX_SET_RECORDS) return ZX_ERR_TOOMANY;
  // Refuse before changing anything when the rates cannot be matched.
  std::vector<ZXrecord*> all = RecordsOf(*t);
  for (auto& src : sources) {
    auto more = RecordsOf(*ZXstore().FindSet(src.first));
    all.insert(all.end(), more.begin(), more.end());
  }
  int rate = 0;
  int rc = CommonRate(all, rate);
  if (rc != ZX_OK) return rc;
  // Each source record's shift is moved back by the source's offset, and its id is appended to the
  // target. The source set stays open but holds no records. Pad follows rather than AlignTimes, so
  // these shifts are kept.
  for (auto& src : sources) {
    ZXset* s = ZXstore().FindSet(src.first);
    for (int i = 0; i < s->count; ++i) {
      ZXrecord* r = ZXstore().FindRecord(s->records[i]);
      if (r != nullptr) r->timeShift = ZXtimeAddMs(r->timeShift, -src.second);
      t->records[t->count++] = s->records[i];
    }
    s->count = 0;
  }
  rc = ZXsetMatchRates(target);
  if (rc != ZX_OK) return rc;
  return ZXsetPad(target);
}

const std::vector<std::string>& ZXsetSaveNotes() { return ZXstore().saveNotes; }
const std::vector<std::string>& ZXsetOpenNotes() { return ZXstore().openNotes; }
void ZXsetOpenNote(std::string text) { ZXstore().openNotes.push_back(std::move(text)); }
void ZXsetSaveNote(std::string text) { ZXstore().saveNotes.push_back(std::move(text)); }

// Refuses ZX_ERR_LOADED when the target, or any file a save to it touches, belongs to a loaded
// record. Outside converter mode, any existing target file gives ZX_ERR_EXISTS. The save notes are
// cleared on failure, so they only ever describe a completed save.
int ZXsetSaveAs(int setNumber, std::string_view fileName, std::string_view directory, int format) {
  ZXstore().saveNotes.clear();
  ZXreasonClear();
  if (!ValidNumber(setNumber) || fileName.empty()) return ZX_ERR_ARG;
  if (ZXstore().FindSet(setNumber) == nullptr) return ZX_ERR_ARG;
  if (ZXformatRow(format) == nullptr) return ZX_ERR_MEMORY;
  ZXpath target;
  ZXpathMake(target, fileName, directory, format);
  if (TouchesLoaded(target)) return ZX_ERR_LOADED;
  if (!ZXstore().converter) {
    for (const ZXpath& p : ZXformatTargetFiles(target))
      if (ZXpathExists(p)) return ZX_ERR_EXISTS;
  }
  const int rc = ZXrecSaveAs(setNumber, target);
  if (rc != ZX_OK) ZXstore().saveNotes.clear();
  return rc;
}

// An unknown format gives ZX_ERR_MEMORY. A format without a remove operation deletes nothing and
// returns ZX_OK.
int ZXfileDelete(std::string_view fileName, std::string_view directory, int format) {
  const ZXformatOps* row = ZXformatRow(format);
  if (row == nullptr) return ZX_ERR_MEMORY;
  ZXpath path;
  ZXpathMake(path, fileName, directory, format);
  if (TouchesLoaded(path)) return ZX_ERR_LOADED;
  return row->remove ? row->remove(path) : ZX_OK;
}

// Declares a local set and returns ZX_ERR_ARG from the enclosing function when the set is absent,
// so it only fits functions returning int.
#define ZX_WITH_SET(n)                     \
  ZXset* set = ZXstore().FindSet(n);       \
  if (set == nullptr) return ZX_ERR_ARG

// Walks channels 1, 2 and so on of each kind until ChannelOf finds no more, skipping channels
// whose record is gone. The first channel that holds fewer samples than its record's recordedCount
// is reported with its name and both counts.
int ZXsetHoldsItsSamples(int setNumber) {
  ZX_WITH_SET(setNumber);
  for (int kind = 0; kind < 2; ++kind) {
    for (int channel = 1;; ++channel) {
      int rid = 0, idx = 0;
      if (!ZXstore().ChannelOf(setNumber, channel, kind, rid, idx)) break;
      const ZXrecord* rec = ZXstore().FindRecord(rid);
      if (rec == nullptr) continue;
      const std::int64_t held = kind == 0 ? ZXanaSamplesHeld(rid, idx) : ZXdigSamplesHeld(rid, idx);
      if (held >= rec->recordedCount) continue;
      std::string name;
      if (kind == 0) ZXanaGetName(setNumber, channel, name);
      else ZXdigGetName(setNumber, channel, name);
      return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::writeMadeUp, kind == 0 ? "analogue" : "digital", channel, name.c_str(),
                         static_cast<long long>(held), static_cast<long long>(rec->recordedCount));
    }
  }
  return ZX_OK;
}

int ZXsetGetPath(int setNumber, ZXpath& out) {
  ZX_WITH_SET(setNumber);
  out = set->path;
  return ZX_OK;
}

// The reference is the record chosen by ZXsetAlignTimes.
int ZXsetGetTrigger(int setNumber, ZXtime& out) {
  ZX_WITH_SET(setNumber);
  return ZXrecGetTrigger(set->reference, out);
}

int ZXsetGetTriggerPos(int setNumber, int& out) {
  ZX_WITH_SET(setNumber);
  return ZXrecGetTriggerPos(set->reference, out);
}

int ZXsetGetTriggerMicros(int setNumber, int& out) {
  ZX_WITH_SET(setNumber);
  const ZXrecord* r = ZXstore().FindRecord(set->reference);
  if (r == nullptr) return ZX_ERR_ARG;
  out = r->triggerMicros;
  return ZX_OK;
}

// Reads the first record; after padding, every record shares the same total.
int ZXsetGetCounts(int setNumber, int& recorded, int& samples, int& lead, int& trail, int& total) {
  ZX_WITH_SET(setNumber);
  if (set->count == 0) return ZX_ERR_ARG;
  return ZXrecGetCounts(set->records[0], recorded, samples, lead, trail, total);
}

int ZXsetGetRate(int setNumber, int& out) {
  ZX_WITH_SET(setNumber);
  out = set->rate;
  return ZX_OK;
}

int ZXsetGetChannelCounts(int setNumber, int& ana, int& dig) {
  ZX_WITH_SET(setNumber);
  ana = dig = 0;
  for (ZXrecord* r : RecordsOf(*set)) {
    ana += r->anaCount;
    dig += r->digCount;
  }
  return ZX_OK;
}

// Records without a frequency are skipped, and the first one found sets out. A later differing
// value returns ZX_ERR_FREQDIFF with out already written. No frequency at all gives ZX_ERR_NOFREQ.
int ZXsetGetFrequency(int setNumber, float& out) {
  ZX_WITH_SET(setNumber);
  bool have = false;
  for (ZXrecord* r : RecordsOf(*set)) {
    if (!r->hasFrequency) continue;
    if (!have) {
      out = r->nominalFrequency;
      have = true;
    } else if (r->nominalFrequency != out) {
      return ZX_ERR_FREQDIFF;
    }
  }
  return have ? ZX_OK : ZX_ERR_NOFREQ;
}

// The first record with a second path wins. Otherwise, only when askFormat is set, the first
// record's format is asked; in any other case the result is ZX_ERR_NOFILE.
int ZXsetGetHeaderPath(int setNumber, int askFormat, std::string& directory, std::string& fileName) {
  ZX_WITH_SET(setNumber);
  std::vector<ZXrecord*> recs = RecordsOf(*set);
  for (ZXrecord* r : recs) {
    if (r->hasSecondPath) {
      directory = r->secondPath.directory;
      fileName = r->secondPath.fileName;
      return ZX_OK;
    }
  }
  if (askFormat && !recs.empty()) {
    ZXpath p;
    int rc = ZXrecGetHeaderPath(recs[0]->id, p);
    if (rc != ZX_OK) return rc;
    directory = p.directory;
    fileName = p.fileName;
    return ZX_OK;
  }
  return ZX_ERR_NOFILE;
}

// The records' segment lists are merged pairwise by cumulative end position. Each merged entry
// takes the smaller end and the lower of the two current rates. Runs with the same full-rate flag
// are then joined. Exceeding capacity gives ZX_ERR_MEMORY, with the entries so far already
// written.
int ZXsetGetSegments(int setNumber, int capacity, int* ends, int* fullRate, int& count) {
  ZX_WITH_SET(setNumber);
  count = 0;
  std::vector<ZXrecord*> recs = RecordsOf(*set);
  if (recs.empty()) return ZX_OK;
  struct Entry {
    int end, rate;
  };
  auto listOf = [](ZXrecord* r, std::vector<Entry>& out) -> int {
    int e[ZX_MAX_SEGMENTS], rt[ZX_MAX_SEGMENTS], rate = 0, n = 0;
    int rc = ZXrecGetSegments(r->id, ZX_MAX_SEGMENTS, rate, n, e, rt);
    if (rc != ZX_OK) return rc;
    for (int i = 0; i < n; ++i) out.push_back({e[i], rt[i]});
    return ZX_OK;
  };
  std::vector<Entry> merged;
  int rc = listOf(recs[0], merged);
  if (rc != ZX_OK) return rc;
  for (size_t k = 1; k < recs.size(); ++k) {
    std::vector<Entry> other, out;
    rc = listOf(recs[k], other);
    if (rc != ZX_OK) return rc;
    size_t a = 0, b = 0;
    while (a < merged.size() || b < other.size()) {
      if (a >= merged.size()) {
        out.push_back(other[b++]);
      } else if (b >= other.size()) {
        out.push_back(merged[a++]);
      } else {
        // For example, A = {100 at 1000, 300 at 4000} and B = {200 at 4000, 300 at 4000} merge to
        // {100 at 1000, 200 at 4000, 300 at 4000}. At a full rate of 4000 this collapses to ends
        // {100, 300} with flags {0, 1}.
        Entry e{std::min(merged[a].end, other[b].end), std::min(merged[a].rate, other[b].rate)};
        out.push_back(e);
        if (merged[a].end < other[b].end) {
          ++a;
        } else if (other[b].end < merged[a].end) {
          ++b;
        } else {
          ++a;
          ++b;
        }
      }
    }
    merged.swap(out);
  }
  int fullRateValue = recs[0]->rate;
  for (size_t i = 0; i < merged.size(); ++i) {
    int flag = merged[i].rate == fullRateValue ? 1 : 0;
    if (count > 0 && fullRate[count - 1] == flag) {
      ends[count - 1] = merged[i].end;
      continue;
    }
    if (count >= capacity) return ZX_ERR_MEMORY;
    ends[count] = merged[i].end;
    fullRate[count] = flag;
    ++count;
  }
  return ZX_OK;
}

int ZXsetChannelOf(int setNumber, int channel, int kind, int& recordId, int& index) {
  return ZXstore().ChannelOf(setNumber, channel, kind, recordId, index) ? 1 : 0;
}

// ids must have room for set->count entries, which is at most ZX_MAX_SET_RECORDS.
int ZXsetGetRecords(int setNumber, int& count, int* ids) {
  ZX_WITH_SET(setNumber);
  count = set->count;
  for (int i = 0; i < set->count; ++i) ids[i] = set->records[i];
  return ZX_OK;
}

int ZXsetLookup(int setNumber, ZXset*& set) {
  set = ValidNumber(setNumber) ? ZXstore().FindSet(setNumber) : nullptr;
  return set ? 1 : 0;
}

// Labels are kept per set number whether or not that set is open.
#define ZX_LABEL_FUNCS(Name, field)                                  \
  int ZXsetSet##Name(int setNumber, std::string_view text) {         \
    if (!ValidNumber(setNumber)) return ZX_ERR_ARG;                  \
    ZXstore().labels[setNumber].field = Label(text);                         \
    return ZX_OK;                                                    \
  }                                                                  \
  int ZXsetGet##Name(int setNumber, std::string& out) {              \
    if (!ValidNumber(setNumber)) return ZX_ERR_ARG;                  \
    out = ZXstore().labels[setNumber].field;                                 \
    return ZX_OK;                                                    \
  }

ZX_LABEL_FUNCS(Object, object)
ZX_LABEL_FUNCS(Station, station)
ZX_LABEL_FUNCS(StationNr, stationNr)
ZX_LABEL_FUNCS(UnitNr, unitNr)
