// Saving display sets as COMTRADE recordings; header path and deletion.
#include "zentrix/records/comtrade_writer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/text/numbers.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_time.h"

namespace {

constexpr size_t kRealFieldWidth = 32;

// Output buffered in memory and written in large pieces.
class Writer {
 public:
  explicit Writer(std::FILE* f) : f_(f) { buf_.reserve(1 << 20); }
  void Put(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= (1 << 20)) Flush();
  }
  void PutInt(long long v) {
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    buf_.append(tmp, r.ptr);
  }
  // "%6.6ld": a sign when negative, then at least six digits.
  void PutRaw(long long v) {
    if (v < 0) buf_ += '-';
    unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, m);
    for (long n = r.ptr - tmp; n < 6; ++n) buf_ += '0';
    buf_.append(tmp, r.ptr);
  }
  bool Flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  std::FILE* f_;
  std::string buf_;
  bool ok_ = true;
};

// A date line: month/day/year (two digits, years since 1900 less 100 from
// 2000 on), time, microseconds. A year outside 1970-2069, whose two digits
// a reader takes as another century, is written with its four digits.
// micros: the time in microseconds since the epoch.
std::string DateLine(std::int64_t micros) {
  std::int64_t sec = micros / 1000000, rest = micros % 1000000;
  if (rest < 0) {
    rest += 1000000;
    sec -= 1;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ZXtimeSplit(ZXtime{sec, static_cast<std::uint16_t>(rest / 1000)}, year, month, day, hour, minute, second, ms))
    return {};
  const int full = year + 1900;
  const int written = full >= 1970 && full <= 2069 ? full % 100 : full;
  return tqv::text::Format("%02d/%02d/%02d,%02d:%02d:%02d.%06ld", month + 1, day, written, hour, minute, second,
                           static_cast<long>(rest));
}

// A multiplier (kept in single precision by the reader) or an offset (kept
// in double precision) as a real field of the configuration file: "%f"
// unless that reads back as another value (ZXrealText), in at most the 32
// characters the standard allows. False for a value no real field can hold
// (infinite, not a number).
bool RealField(double v, bool single, std::string& out) {
  if (!std::isfinite(v)) return false;
  out = ZXrealText(v, single, kRealFieldWidth);
  return out.size() <= kRealFieldWidth;
}

// A set of one COMTRADE recording: its files are copied (the header file
// when the source has one).
int CopyRecording(const ZXrecord& rec, const ZXpath& target) {
  struct Pair {
    ZXpath from, to;
  };
  std::vector<Pair> pairs = {{ZXpathWithExt(rec.path, "CFG"), ZXpathWithExt(target, "CFG")},
                             {ZXpathWithExt(rec.path, "DAT"), ZXpathWithExt(target, "DAT")}};
  ZXpath hdr = ZXpathWithExt(rec.path, "HDR");
  if (ZXpathExists(hdr)) pairs.push_back({hdr, ZXpathWithExt(target, "HDR")});
  std::vector<std::unique_ptr<ZXatomicFile>> outs;
  for (const auto& p : pairs) {
    std::string data;
    if (!tqv::fs::ReadFileBytes(ZXpathFull(p.from), data)) return ZX_ERR_NOFILE;
    auto out = std::make_unique<ZXatomicFile>(p.to, "wb");
    if (!out->ok()) return ZX_ERR_FILE;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out->file()) != data.size()) return ZX_ERR_FILE;
    outs.push_back(std::move(out));
  }
  for (auto& o : outs)
    if (!o->Commit()) return ZX_ERR_FILE;
  return 0;
}

// The set's channels in display order, and the record whose segments give
// the rate and data lines (that of the last analogue channel).
struct SaveChannels {
  std::vector<ZXanaChan*> ana;
  std::vector<ZXrecord*> anaRec;
  std::vector<double> anaOffset;  // the offset b of each, for its values as delivered
  std::vector<ZXdigChan*> dig;
  ZXrecord* timing = nullptr;
  // The rate lines: the timing record's segments, the set's positions
  // before and after it (its pads) joined to its first and last segment
  // when that is at the set's rate, else segments of their own.
  std::vector<ZXsegment> segments;
};

// The rate lines of a save over every position of the set, from the one
// the first date line names; false when they are more than a recording
// holds. The data lines followed the timing record's own samples only: the
// positions before it (where another record's samples lie) were dropped
// and its first sample was stamped as the set's first position.
bool OutputSegments(const ZXrecord& timing, std::vector<ZXsegment>& out) {
  out.assign(timing.segments.begin(), timing.segments.begin() + std::clamp(timing.segmentCount, 0, ZX_MAX_SEGMENTS));
  const auto pad = [&](int count, bool front) {
    if (count <= 0) return;
    if (!out.empty()) {
      ZXsegment& edge = front ? out.front() : out.back();
      if (edge.rate == timing.rate) {
        edge.count += count;
        return;
      }
    }
    out.insert(front ? out.begin() : out.end(), ZXsegment{timing.rate, count, 1});
  };
  pad(timing.leadPad, true);
  pad(timing.trailPad, false);
  return static_cast<int>(out.size()) <= ZX_MAX_SEGMENTS;
}

int GatherChannels(int setNumber, ZXrecord* first, SaveChannels& out) {
  int anaCount = 0, digCount = 0;
  if (ZXsetGetChannelCounts(setNumber, anaCount, digCount) != 0) return ZX_ERR_VALUE;
  out.ana.resize(anaCount);
  out.anaRec.resize(anaCount);
  out.anaOffset.resize(anaCount);
  out.dig.resize(digCount);
  out.timing = first;
  for (int j = 1; j <= anaCount; ++j) {
    int rid = 0, index = 0;
    if (ZXsetChannelOf(setNumber, j, 0, rid, index) != 1) return ZX_ERR_VALUE;
    if (ZXanaLookup(rid, index, out.ana[j - 1]) != 0 || ZXrecLookup(rid, out.anaRec[j - 1]) != 1) return ZX_ERR_VALUE;
    out.anaOffset[j - 1] = ZXanaOffsetOf(rid, index);
    out.timing = out.anaRec[j - 1];
  }
  for (int j = 1; j <= digCount; ++j) {
    int rid = 0, index = 0;
    if (ZXsetChannelOf(setNumber, j, 1, rid, index) != 1) return ZX_ERR_VALUE;
    if (ZXdigLookup(rid, index, out.dig[j - 1]) != 0) return ZX_ERR_VALUE;
  }
  return ZX_OK;
}

// Every sample position of the set, read once per channel.
struct SaveValues {
  int total = 0;
  std::vector<std::vector<std::int32_t>> ana, dig;
};

// Samples 1 to total of every channel (channel j + 1 into values[j], one
// place more), as get (ZXanaGetRaw or ZXdigGetRaw) delivers them; false when
// one falls short.
bool ReadRaw(int (*get)(int, int, int, int, int, int&, int*, int*), int setNumber, int total,
             std::vector<std::vector<std::int32_t>>& values, std::vector<int>& flags) {
  for (size_t j = 0; j < values.size(); ++j) {
    values[j].resize(static_cast<size_t>(total) + 1);
    int delivered = 0;
    if (total > 0 && (get(setNumber, static_cast<int>(j) + 1, 1, total, 1, delivered, values[j].data(), flags.data()) != 0 ||
                      delivered < total))
      return false;
  }
  return true;
}

int ReadValues(int setNumber, const SaveChannels& channels, SaveValues& out) {
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  int rc = ZXsetGetCounts(setNumber, recorded, samples, lead, trail, total);
  if (rc != 0) return rc;
  if (total < 0) return ZX_ERR_FORMAT;
  out.total = total;
  const int anaCount = static_cast<int>(channels.ana.size());
  const int digCount = static_cast<int>(channels.dig.size());
  out.ana.resize(anaCount);
  out.dig.resize(digCount);
  std::vector<int> flags(static_cast<size_t>(total) + 1);
  try {
    if (!ReadRaw(ZXanaGetRaw, setNumber, total, out.ana, flags) || !ReadRaw(ZXdigGetRaw, setNumber, total, out.dig, flags))
      return ZX_ERR_VALUE;
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  return ZX_OK;
}

// The configuration file's lines: station, channels, frequency, rates,
// start and trigger times, file type.
int ConfigLines(int setNumber, const ZXrecord& first, const SaveChannels& channels, const SaveValues& values,
                float frequency, Writer& cfg) {
  const int anaCount = static_cast<int>(channels.ana.size());
  const int digCount = static_cast<int>(channels.dig.size());
  const int total = values.total;
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  std::string station, unit;
  ZXsetGetStation(labelSet, station);
  if (first.path.format == ZX_FMT_BINREC)
    ZXsetGetStationNr(labelSet, unit);
  else
    ZXsetGetUnitNr(labelSet, unit);
  cfg.Put(station + "," + unit + "\r\n");
  cfg.Put(tqv::text::Format("%d,%dA,%dD\r\n", anaCount + digCount, anaCount, digCount));
  for (int j = 0; j < anaCount; ++j) {
    const ZXanaChan& c = *channels.ana[j];
    // The range -32768 to 32767, widened to values beyond 16 bits.
    int lo = -32768, hi = 32767;
    if (total > 0) {
      auto [mn, mx] = std::minmax_element(values.ana[j].begin(), values.ana[j].begin() + total);
      lo = std::min(lo, *mn);
      hi = std::max(hi, *mx);
    }
    // The offset is 0 but for a channel that has one (a native frequency
    // channel: its network frequency; a COMTRADE offset that is no whole
    // number of raw units, whose whole units the raw values hold), which
    // the reader adds back.
    const double offset = channels.anaOffset[j];
    std::string a, b = "0";
    const auto refused = [&](const char* what) {
      const std::string channel = "channel " + std::to_string(j + 1) + " (" + c.name + ")";
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::writeNotANumber, channel.c_str(), what);
    };
    if (!RealField(static_cast<double>(c.scale) * channels.anaRec[j]->scale, true, a)) return refused("multiplier");
    if (offset != 0 && !RealField(offset, false, b)) return refused("offset");
    cfg.Put(tqv::text::Format("%d,%s,,,%s,%s,%s,0,%d,%d\r\n", j + 1, c.name.c_str(), c.unit.c_str(), a.c_str(),
                              b.c_str(), lo, hi));
  }
  for (int j = 0; j < digCount; ++j) cfg.Put(tqv::text::Format("%d,%s,0\r\n", j + 1, channels.dig[j]->name.c_str()));
  // The line frequency "%d"; one that is no whole number (16.7 Hz) as the
  // real it is.
  std::string lf;
  if (frequency == std::floor(frequency) && std::fabs(frequency) < 1e9)
    lf = std::to_string(static_cast<int>(frequency));
  else if (!RealField(frequency, true, lf))
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::writeNotANumber, "the recording", "line frequency");
  cfg.Put(lf + "\r\n");
  // The rate lines and the data lines follow the same record's segments.
  cfg.Put(tqv::text::Format("%zu\r\n", channels.segments.size()));
  long long end = 0;
  for (const ZXsegment& seg : channels.segments) {
    end += seg.count;
    cfg.Put(tqv::text::Format("%d,%lld\r\n", seg.rate, end));
  }
  ZXtime trigger;
  int position = 0, rate = 0, triggerMicros = 0;
  if (ZXsetGetTrigger(setNumber, trigger) == 0 && ZXsetGetTriggerPos(setNumber, position) == 0 &&
      ZXsetGetRate(setNumber, rate) == 0 && rate > 0 && ZXsetGetTriggerMicros(setNumber, triggerMicros) == 0) {
    // The trigger as read, to its microseconds, and the first sample
    // (position - 1) samples before it, to the microsecond (cut toward the
    // trigger): read back, the trigger lies at the same sample. A trigger
    // before the first sample (position below 1) puts the first sample
    // after it. Times cut to the millisecond moved it (a trigger 100.75 ms
    // after the first sample at 4000 per second, sample 404, came back as
    // sample 401).
    const std::int64_t triggerUs = ZXtimeDiffMs(trigger, ZXtime{}) * 1000 + triggerMicros;
    const std::int64_t beforeUs = (static_cast<std::int64_t>(position) - 1) * 1000000 / rate;
    std::string a = DateLine(triggerUs - beforeUs);
    if (!a.empty()) {
      cfg.Put(a + "\r\n");
      std::string b = DateLine(triggerUs);
      if (!b.empty()) cfg.Put(b + "\r\n");
    }
  }
  cfg.Put("ASCII\r\n");
  return ZX_OK;
}

// The data file's lines: one per sample of the rate lines, from the set's
// first position.
void DataLines(const SaveChannels& channels, const SaveValues& values, Writer& dat) {
  const ZXrecord* timing = channels.timing;
  const int anaCount = static_cast<int>(channels.ana.size());
  const int digCount = static_cast<int>(channels.dig.size());
  const int total = values.total;
  long long sampleNumber = 1;
  long long segStartUs = 0;
  long long segStartIndex = 0;
  for (const ZXsegment& seg : channels.segments) {
    const double period = 1e6 / seg.rate;
    const long long stepIndex = std::max(1, timing->rate / seg.rate);
    // A sample at its place on the record's axis (its rate a whole number
    // of this one's) is stamped with that place's time, as the rate lines
    // place it; summing whole microseconds of a period that has none put
    // the segments after it early (1 ms after 3000 samples at 3000 per
    // second).
    const bool onAxis = timing->rate % seg.rate == 0;
    for (int j = 0; j < seg.count; ++j) {
      long long index = segStartIndex + j * stepIndex;
      dat.PutInt(sampleNumber++);
      dat.Put(",");
      dat.PutInt(onAxis ? index * 1000000LL / timing->rate
                        : static_cast<long long>(j * period + static_cast<double>(segStartUs)));
      for (int c = 0; c < anaCount; ++c) {
        dat.Put(",");
        dat.PutRaw(index < total ? values.ana[c][index] : 0);
      }
      for (int c = 0; c < digCount; ++c) {
        dat.Put(",");
        dat.PutInt(index < total ? values.dig[c][index] : 0);
      }
      dat.Put("\r\n");
    }
    segStartUs += static_cast<long long>(seg.count) * static_cast<long long>(period);
    segStartIndex += static_cast<long long>(seg.count) * (timing->rate / seg.rate);
    if (!dat.ok()) break;
  }
}

// A copy of the set's header file, when it has one that can be read; null
// otherwise or when the copy could not be written.
std::unique_ptr<ZXatomicFile> HeaderCopy(int setNumber, const ZXpath& hdrPath) {
  std::string hdrDir, hdrName;
  if (ZXsetGetHeaderPath(setNumber, 0, hdrDir, hdrName) != 0) return nullptr;
  ZXpath source;
  ZXpathMake(source, hdrName, hdrDir, ZX_FMT_COMTRADE);
  return ZXatomicCopyOf(source, hdrPath);
}

}  // namespace

int ZXcomSave(int setNumber, ZXpath target) {
  int count = 0;
  int ids[ZX_MAX_SET_RECORDS] = {};
  if (ZXsetGetRecords(setNumber, count, ids) != 0 || count < 1) return ZX_ERR_VALUE;
  ZXrecord* first = nullptr;
  if (ZXrecLookup(ids[0], first) != 1 || !first) return ZX_ERR_VALUE;

  const ZXpath cfgPath = ZXpathWithExt(target, "CFG");
  const ZXpath datPath = ZXpathWithExt(target, "DAT");
  const ZXpath hdrPath = ZXpathWithExt(target, "HDR");
  if (count == 1 && first->path.format == ZX_FMT_COMTRADE) return CopyRecording(*first, target);
  // Positions no sample covers are not filled with zeros.
  if (const int held = ZXsetHoldsItsSamples(setNumber); held != ZX_OK) return held;

  SaveChannels channels;
  int rc = GatherChannels(setNumber, first, channels);
  if (rc != ZX_OK) return rc;
  float frequency = 0;
  rc = ZXsetGetFrequency(setNumber, frequency);
  if (rc != 0) return rc;
  const ZXrecord* timing = channels.timing;
  if (timing->rate <= 0) return ZX_ERR_FORMAT;
  for (int k = 0; k < timing->segmentCount; ++k)
    if (timing->segments[k].rate <= 0 || timing->segments[k].count < 0) return ZX_ERR_FORMAT;
  if (!OutputSegments(*timing, channels.segments))
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::writeCount, "the rate lines with the set's positions around the recording",
                       static_cast<long long>(channels.segments.size()), "a recording", static_cast<long long>(ZX_MAX_SEGMENTS));
  SaveValues values;
  rc = ReadValues(setNumber, channels, values);
  if (rc != ZX_OK) return rc;

  ZXatomicFile cfgFile(cfgPath, "wb");
  if (!cfgFile.ok()) return ZX_ERR_NOFILE;
  Writer cfg(cfgFile.file());
  rc = ConfigLines(setNumber, *first, channels, values, frequency, cfg);
  if (rc != ZX_OK) return rc;
  if (!cfg.Flush()) return ZX_ERR_WRITE;

  ZXatomicFile datFile(datPath, "wb");
  if (!datFile.ok()) return ZX_ERR_WRITE;
  Writer dat(datFile.file());
  DataLines(channels, values, dat);
  if (!dat.Flush()) return ZX_ERR_WRITE;

  std::unique_ptr<ZXatomicFile> hdrFile = HeaderCopy(setNumber, hdrPath);
  if (!cfgFile.Commit()) return ZX_ERR_WRITE;
  if (!datFile.Commit()) {
    ZXpathDelete(cfgPath);
    return ZX_ERR_WRITE;
  }
  if (hdrFile && hdrFile->ok()) hdrFile->Commit();
  return 0;
}

void ZXcomTargetFiles(const ZXpath& target, std::vector<ZXpath>& out) {
  out = {ZXpathWithExt(target, "CFG"), ZXpathWithExt(target, "DAT"), ZXpathWithExt(target, "HDR")};
}

int ZXcomHeaderPath(int id, ZXpath& out) {
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_ARG;
  out = rec->secondPath;
  if (rec->hasSecondPath == 1) return 0;
  if (!ZXpathMakeWhenMissing(out)) return ZX_ERR_FILE;
  rec->hasSecondPath = 1;
  return 0;
}

int ZXcomDelete(ZXpath path) {
  ZXpath dat = ZXpathWithExt(path, "DAT");
  ZXpath hdr = ZXpathWithExt(path, "HDR");
  if (!ZXpathExists(path) || !ZXpathExists(dat)) return ZX_ERR_NOFILE;
  if (!ZXpathDelete(path)) return ZX_ERR_FILE;
  if (!ZXpathDelete(dat)) return ZX_ERR_FILE;
  if (ZXpathExists(hdr) && !ZXpathDelete(hdr)) return ZX_ERR_FILE;
  return 0;
}
