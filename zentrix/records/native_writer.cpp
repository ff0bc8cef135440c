#include "zentrix/records/native_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/base/thread_pool.h"
#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/set_aside_file.h"
#include "platform/text/numbers.h"
#include "zentrix/records/native_encoder.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_time.h"

namespace {

using tqv::text::Format;

// Writes the files of one save: every file goes to a temporary name beside
// its target; only when all are written are they renamed into place.
class FileGroup {
 public:
  bool Add(const ZXpath& target, const std::string& data) { return Add(target, std::vector<std::string>{data}); }
  // A file of the pieces one after another.
  bool Add(const ZXpath& target, const std::vector<std::string>& pieces) {
    auto f = std::make_unique<ZXatomicFile>(target, "wb");
    if (!f->ok()) return false;
    for (const std::string& data : pieces)
      if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f->file()) != data.size()) return false;
    if (std::fflush(f->file()) != 0) return false;
    files_.push_back(std::move(f));
    return true;
  }
  // A copy of the source's bytes, never held in memory (the source is
  // opened through the door of named files).
  bool AddCopy(const ZXpath& target, const ZXpath& source) {
    auto f = std::make_unique<ZXatomicFile>(target, "wb");
    if (!f->ok() || !f->WriteCopyOf(ZXpathFull(source))) return false;
    files_.push_back(std::move(f));
    return true;
  }
  // A file written by the caller.
  bool Add(std::unique_ptr<ZXatomicFile> f) {
    if (!f->ok() || std::fflush(f->file()) != 0) return false;
    files_.push_back(std::move(f));
    return true;
  }
  bool Commit() {
    for (auto& f : files_)
      if (!f->Commit()) return false;
    return true;
  }

 private:
  std::vector<std::unique_ptr<ZXatomicFile>> files_;
};

// A copy of the files of a single native record.
int CopyNative(const ZXrecord& rec, const ZXpath& target) {
  FileGroup group;
  std::string data;
  ZXpath zth = ZXpathWithExt(rec.path, "ZTH");
  if (!tqv::fs::ReadFileBytes(ZXpathFull(zth), data, {ZX_NAT_HEADER_BOUND})) return ZX_ERR_NOFILE;
  if (!group.Add(ZXpathWithExt(target, "ZTH"), data)) return ZX_ERR_MEMORY;
  // The samples and the comment are copied, never read whole.
  ZXpath ztx = ZXpathWithExt(rec.path, "ZTX");
  if (ZXpathExists(ztx) && !group.AddCopy(ZXpathWithExt(target, "ZTX"), ztx)) return ZX_ERR_NOFILE;
  ZXpath txt = rec.hasSecondPath ? rec.secondPath : ZXpathWithExt(rec.path, "TXT");
  if (ZXpathExists(txt) && !group.AddCopy(ZXpathWithExt(target, "TXT"), txt)) return ZX_ERR_NOFILE;
  return group.Commit() ? ZX_OK : ZX_ERR_MEMORY;
}

// Texts inside record lines lose the characters that end a field or line.
std::string Field(std::string s) {
  for (char& c : s)
    if (c == ',' || c == '!' || c == '\n' || c == '\r') c = ' ';
  return s;
}

int FrequencyCode(float f) {
  if (f > 49 && f < 51) return 0;
  if (f > 59 && f < 61) return 1;
  if (f > 15 && f < 17) return 2;
  if (f > 24 && f < 26) return 3;
  return -1;
}

// One segment as it goes into the files.
struct OutSegment {
  bool reduced = false;
  int rate = 0;
  std::int64_t first = 1;      // first position on the set's axis
  std::int64_t positions = 0;  // positions it spans on that axis
  std::int64_t samples = 0;    // samples taken from those positions
  std::int64_t count = 0;      // samples written (what the reader counts)
  std::int64_t duration = 0;   // milliseconds
};

bool Durations(std::vector<OutSegment>& segs) {
  for (auto& s : segs) {
    if (s.samples <= 0 || s.rate <= 0) return false;
    s.duration = (s.samples * 1000 + s.rate - 1) / s.rate;
    s.count = ZXnatSamplesOf(s.duration, s.rate);
    while (s.count < s.samples) s.count = ZXnatSamplesOf(++s.duration, s.rate);
    if (s.count - s.samples > 16) return false;
  }
  return true;
}

// The segments of a set: the rate segments of a single record whose rates
// the native header can state (base rate and half of it, alternating from
// the base rate, at most six); else the whole axis at the set's rate.
std::vector<OutSegment> PlanSegments(const ZXset& set, int rate, std::int64_t total) {
  std::vector<OutSegment> whole(1);
  whole[0].rate = rate;
  whole[0].first = 1;
  whole[0].positions = total;
  whole[0].samples = total;
  if (set.count != 1 || rate % 2 != 0) return whole;
  ZXrecord* rec = nullptr;
  if (!ZXrecLookup(set.records[0], rec) || rec->segmentCount < 2 || rec->segmentCount > 6) return whole;
  int ends[ZX_MAX_SEGMENTS], rates[ZX_MAX_SEGMENTS], r = 0, n = 0;
  if (ZXrecGetSegments(rec->id, ZX_MAX_SEGMENTS, r, n, ends, rates) != ZX_OK) return whole;
  std::vector<OutSegment> segs;
  std::int64_t prev = 0;
  for (int i = 0; i < n; ++i) {
    const ZXsegment& s = rec->segments[i];
    bool reduced = (i % 2) == 1;
    if (s.rate != (reduced ? rate / 2 : rate)) return whole;
    OutSegment o;
    o.reduced = reduced;
    o.rate = s.rate;
    o.first = prev + 1;
    o.positions = ends[i] - prev;
    o.samples = reduced ? (o.positions + 1) / 2 : o.positions;
    prev = ends[i];
    segs.push_back(o);
  }
  if (prev < total && !segs.back().reduced) {
    segs.back().positions += total - prev;
    segs.back().samples += total - prev;
  }
  return segs;
}

// Values of one display channel as one segment writes them, a stretch at a
// time: the samples (every second position of a reduced-rate segment),
// padded with the last of them to the segment's count.
class SegmentValues {
 public:
  SegmentValues(int setNumber, int channel, bool digital, const OutSegment& s)
      : set_(setNumber), channel_(channel), digital_(digital), s_(s) {
    have_ = s.reduced ? std::min<std::int64_t>(s.samples, (s.positions + 1) / 2) : std::min(s.positions, s.samples);
    if (have_ < 0) have_ = 0;
    length_ = std::max(have_, s.count);
  }
  // Values written for the segment.
  std::int64_t length() const { return length_; }
  // Checks that every position of the segment can be read (the last one).
  int Check() {
    int delivered = 0, value = 0;
    const int count = s_.positions > 0 ? 1 : 0;
    const int at = static_cast<int>(s_.first + std::max<std::int64_t>(s_.positions - 1, 0));
    const int rc = Get(at, count, delivered, &value);
    if (rc != ZX_OK) return rc;
    if (delivered < count) return ZX_ERR_MEMORY;
    if (have_ > 0) {
      // The value that pads the segment.
      const int lastAt = static_cast<int>(s_.first + (s_.reduced ? 2 * (have_ - 1) : have_ - 1));
      const int rc2 = Get(lastAt, 1, delivered, &value);
      if (rc2 != ZX_OK) return rc2;
      if (delivered < 1) return ZX_ERR_MEMORY;
      last_ = value;
    }
    return ZX_OK;
  }
  // Values [from, from + n) of the segment into out.
  int Fill(std::int64_t from, size_t n, std::int32_t* out) {
    static_assert(sizeof(int) == sizeof(std::int32_t));
    const std::int64_t real = std::clamp<std::int64_t>(have_ - from, 0, static_cast<std::int64_t>(n));
    if (real > 0) {
      int delivered = 0;
      if (!s_.reduced) {
        const int rc = Get(static_cast<int>(s_.first + from), static_cast<int>(real), delivered, out);
        if (rc != ZX_OK) return rc;
        if (delivered < real) return ZX_ERR_MEMORY;
      } else {
        buf_.resize(static_cast<size_t>(2 * real - 1));
        const int rc = Get(static_cast<int>(s_.first + 2 * from), static_cast<int>(2 * real - 1), delivered, buf_.data());
        if (rc != ZX_OK) return rc;
        if (delivered < 2 * real - 1) return ZX_ERR_MEMORY;
        for (std::int64_t i = 0; i < real; ++i) out[i] = buf_[static_cast<size_t>(2 * i)];
      }
    }
    std::fill(out + real, out + n, last_);
    return ZX_OK;
  }
  // The same for a digital channel as bits: value j in bit j % 64 of
  // out[j / 64] (1 for a value that is neither 0 nor 1, as ZXdigGetBits).
  int FillBits(std::int64_t from, size_t n, std::uint64_t* out) {
    std::fill(out, out + (n + 63) / 64, std::uint64_t{0});
    if (s_.reduced) {
      // Every second position: value by value.
      values_.resize(n);
      const int rc = Fill(from, n, values_.data());
      for (size_t j = 0; j < n; ++j) out[j / 64] |= static_cast<std::uint64_t>(values_[j] != 0) << (j % 64);
      return rc;
    }
    const std::int64_t real = std::clamp<std::int64_t>(have_ - from, 0, static_cast<std::int64_t>(n));
    if (real > 0) {
      int delivered = 0;
      const int rc = ZXdigGetBits(set_, channel_, static_cast<int>(s_.first + from), static_cast<int>(real), delivered, out);
      if (rc != ZX_OK) return rc;
      if (delivered < real) return ZX_ERR_MEMORY;
    }
    if (last_ != 0)
      for (auto j = static_cast<size_t>(real); j < n; ++j) out[j / 64] |= std::uint64_t{1} << (j % 64);
    return ZX_OK;
  }

 private:
  int Get(int first, int count, int& delivered, int* into) {
    return digital_ ? ZXdigGetRaw(set_, channel_, first, count, 1, delivered, into, nullptr)
                    : ZXanaGetRaw(set_, channel_, first, count, 1, delivered, into, nullptr);
  }
  int set_, channel_;
  bool digital_;
  const OutSegment& s_;
  std::int64_t have_ = 0, length_ = 0;
  std::int32_t last_ = 0;
  std::vector<int> buf_;
  std::vector<std::int32_t> values_;  // a reduced-rate stretch of FillBits
};

// Values encoded a stretch at a time.
constexpr size_t kStretch = size_t{1} << 12;
// Encoded bytes of a piece go on (into the file or set aside) once this
// many have gathered; a piece's buffer holds them and one stretch more.
constexpr size_t kDrainAt = size_t{1} << 14;
constexpr size_t kPieceBuffer = kDrainAt + 4 * (kStretch + 256);

// Told after each stretch: bytes of out may go on (and out be emptied).
using Drain = std::function<void(std::string& out)>;

// A value in units of `step` raw units, rounded to the nearest (halves
// away from zero); `left` (-0.5 to 0.5 raw units, what the channel's
// offset leaves past whole raw units) added before, so that the value the
// recording gives is the one rounded.
std::int64_t InSteps(std::int64_t v, std::int32_t step, double left) {
  if (left == 0) {
    const std::int64_t half = step / 2;
    return v >= 0 ? (v + half) / step : -((-v + half) / step);
  }
  return std::llround((static_cast<double>(v) + left) / step);
}

// The encoded samples of one analogue (or frequency) channel, in units of
// `step` raw units (`left` as for InSteps), `add` added to each, appended to
// out.
int EncodeAnalogue(int setNumber, int display, std::int32_t step, double left, std::int32_t add,
                   const std::vector<OutSegment>& segs, const ZXnatTables& tables, std::string& out,
                   const Drain& drain) {
  std::vector<std::int32_t> values(kStretch + 256);
  for (const OutSegment& s : segs) {
    SegmentValues source(setNumber, display, false, s);
    int rc = source.Check();
    if (rc != ZX_OK) return rc;
    size_t kept = 0;  // values the encoder left for the next stretch
    for (std::int64_t at = 0; at < source.length() || kept > 0;) {
      const size_t n = static_cast<size_t>(std::min<std::int64_t>(kStretch, source.length() - at));
      rc = source.Fill(at, n, values.data() + kept);
      if (rc != ZX_OK) return rc;
      if (step > 1)
        for (size_t i = kept; i < kept + n; ++i) values[i] = static_cast<std::int32_t>(InSteps(values[i], step, left));
      if (add != 0)
        for (size_t i = kept; i < kept + n; ++i) values[i] += add;
      at += static_cast<std::int64_t>(n);
      const size_t have = kept + n;
      const size_t used = ZXnatEncodeAnalogueSome(values.data(), have, at >= source.length(), tables, s.rate == 500,
                                                  s.reduced, out);
      kept = have - used;
      drain(out);
      std::copy(values.begin() + static_cast<std::ptrdiff_t>(used), values.begin() + static_cast<std::ptrdiff_t>(have),
                values.begin());
    }
  }
  return ZX_OK;
}

// The encoded words of the digital channels first .. first + 15 (those
// that exist), appended to out.
int EncodeDigitalGroup(int setNumber, int first, int digCount, const std::vector<OutSegment>& segs, std::string& out,
                       const Drain& drain) {
  // Each channel's values of a stretch as bits, kStretchWords words apart.
  constexpr size_t kStretchWords = kStretch / 64;
  std::vector<std::uint64_t> bits(16 * kStretchWords);
  std::vector<std::uint16_t> words(kStretch + 256);
  for (const OutSegment& s : segs) {
    std::vector<SegmentValues> sources;
    for (int i = 0; i < 16 && first + i <= digCount; ++i) {
      sources.emplace_back(setNumber, first + i, true, s);
      const int rc = sources.back().Check();
      if (rc != ZX_OK) return rc;
    }
    const std::int64_t length = std::max<std::int64_t>(s.count, 0);
    size_t kept = 0;
    for (std::int64_t at = 0; at < length || kept > 0;) {
      const size_t n = static_cast<size_t>(std::min<std::int64_t>(kStretch, length - at));
      for (size_t i = 0; i < sources.size(); ++i) {
        const int rc = sources[i].FillBits(at, n, bits.data() + i * kStretchWords);
        if (rc != ZX_OK) return rc;
      }
      ZXnatDigitalWords(bits.data(), sources.size(), kStretchWords, n, words.data() + kept);
      at += static_cast<std::int64_t>(n);
      const size_t have = kept + n;
      const size_t used = ZXnatEncodeDigitalSome(words.data(), have, at >= length, s.reduced, out);
      kept = have - used;
      drain(out);
      std::copy(words.begin() + static_cast<std::ptrdiff_t>(used), words.begin() + static_cast<std::ptrdiff_t>(have),
                words.begin());
    }
  }
  return ZX_OK;
}

// The decimal number a value stands for (the shortest text that reads back
// as it), times 10^power, as the double nearest to that decimal: a
// single-precision scale of 0.01 times 1000 is 10, not 9.99999977648258.
double DecimalTimesTenTo(const std::string& text, int power) {
  const size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const long exponent = (e == std::string::npos ? 0 : std::strtol(text.c_str() + e + 1, nullptr, 10)) + power;
  return tqv::text::AtoF(mantissa + "e" + std::to_string(exponent));
}
double DecimalTimesTenTo(float v, int power) { return DecimalTimesTenTo(tqv::text::FormatFloat(v), power); }
double DecimalTimesTenTo(double v, int power) { return DecimalTimesTenTo(tqv::text::FormatDouble(v), power); }

// The frequency value of one raw unit of a frequency channel as its line
// gives it: the decimal its single-precision scale stands for. The samples
// are encoded against this very number (the whole part of the network
// frequency divided by it), as the reader decodes them.
double FrequencyRes(const ZXanaChan& chan) { return ZXdecimalOf(chan.scale); }

// Prim, Sec and Res of a generated analogue line that read back as the
// factor under a KALMIT and THREEPHASE other than the usual ones (a set
// with a native recording of another recorder kind): the line's usual
// form would be read as another factor there.
void GeneratedFields(int type, double factor, const ZXnatHeader& h, double& prim, double& sec, double& res) {
  if (h.kalmit >= 4 && (type != 0 || h.threePhase == 1)) {
    prim = 0;
    sec = 0;
    res = factor;
    return;
  }
  double rated;
  if (h.kalmit >= 3) {
    sec = 1;
    rated = 1;
  } else {
    sec = 0;
    rated = type == 1 ? 1.0 : 0.1;
  }
  res = 0.001;
  if (type != 0) {
    prim = factor * 1000 * rated;
  } else if (h.threePhase == 1 || h.kalmit == 3) {
    prim = factor * 1e6 * rated;
  } else {
    prim = factor * 1e6 * rated / std::sqrt(3.0);
  }
}

struct Channel {
  int display = 0;  // display channel number in the set
  int recordId = 0;
  int index = 0;
  const ZXnatHeader* header = nullptr;  // of a native record
  bool frequency = false;
  // Raw units one written unit stands for: more than 1 for a channel whose
  // values do not fit 16 bits (PlanChannels), and what its offset leaves
  // past whole raw units (ZXanaRawOffsetLeft), which their rounding takes.
  std::int32_t step = 1;
  double left = 0;
};

// The header text, built line by line.
struct HeaderText {
  std::string text;
  void Line(const std::string& s) {
    text += s;
    text += '\n';
  }
};

// The time axis of a save: rate, frequency code, output segments and the
// times the header states.
struct TimePlan {
  int rate = 0;
  int code = -1;                // LFreq code; none when negative
  float tableFrequency = 50.0f;  // the frequency the encoder predicts with
  std::vector<OutSegment> segs;
  std::int64_t ttot = 0;  // ms
  std::int64_t tpre = 0;  // ms before the trigger as written
  ZXtime timeField;       // the time line's value
};

int PlanTimes(int setNumber, const ZXset& set, TimePlan& plan) {
  const int rate = set.rate;
  if (rate <= 0 || rate > 32767)
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::writeCount, "the sample rate", static_cast<long long>(rate), "a .ZTH", 32767LL);
  plan.rate = rate;
  float f = 50.0f;
  if (ZXsetGetFrequency(setNumber, f) != ZX_OK) f = 50.0f;
  plan.code = FrequencyCode(f);
  // The reader predicts with the frequency of the code it reads (50 Hz
  // without one), so the encoder must use the same.
  plan.tableFrequency = ZXnatFrequencyOf(plan.code < 0 ? 0 : plan.code);

  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0, triggerPos = 1;
  if (ZXsetGetCounts(setNumber, recorded, samples, lead, trail, total) != ZX_OK) return ZX_ERR_MEMORY;
  ZXsetGetTriggerPos(setNumber, triggerPos);
  ZXtime trigger;
  ZXsetGetTrigger(setNumber, trigger);

  std::vector<OutSegment>& segs = plan.segs;
  segs = PlanSegments(set, rate, total);
  if (!Durations(segs)) {
    segs = PlanSegments(ZXset{}, rate, total);
    if (total > 0 && !Durations(segs)) return ZX_ERR_FORMAT;
  }
  if (total == 0) segs.clear();
  std::int64_t ttot = 0;
  for (auto& s : segs) ttot += s.duration;
  // The pre-trigger time is a 16-bit field: the trigger is written where
  // it falls into that range, the recording keeps its absolute times.
  // Rounded on its magnitude: a trigger before the first sample (position
  // below 1) is as many milliseconds before it as one after it would be.
  const std::int64_t preUnits = (static_cast<std::int64_t>(triggerPos) - 1) * 1000;
  const std::int64_t tpreExact =
      preUnits >= 0 ? (preUnits + rate / 2) / rate : -((-preUnits + rate / 2) / rate);
  std::int64_t tpre = std::clamp<std::int64_t>(tpreExact, 0, std::min<std::int64_t>(ttot, 32767));
  plan.timeField = ZXtimeAddMs(trigger, tpre - tpreExact);
  // Segment ends relative to the trigger; an inner end exactly at the
  // trigger would read as the last segment: then one segment is written.
  if (segs.size() > 1) {
    std::int64_t t = -tpre;
    bool ok = true;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
      t += segs[i].duration;
      if (t == 0) ok = false;
    }
    if (segs.back().reduced && segs.back().duration > 32767) ok = false;
    if (!ok) {
      segs = PlanSegments(ZXset{}, rate, total);
      if (!Durations(segs)) return ZX_ERR_FORMAT;
      ttot = segs[0].duration;
    }
  }
  plan.ttot = ttot;
  plan.tpre = tpre;
  return ZX_OK;
}

// The header's opening: creator, times, segments, station and object, and
// the fields a native source recording gives.
void OpeningLines(int setNumber, const TimePlan& plan, const ZXnatHeader* firstNative, HeaderText& h) {
  h.Line("This disturbance file is created by Zentrix 2.0/05");
  int y, mo, d, hh, mi, sec, ms;
  ZXtimeSplit(plan.timeField, y, mo, d, hh, mi, sec, ms);
  int fullYear = y + 1900;
  int yearField = (fullYear >= 1970 && fullYear <= 2069) ? fullYear % 100 : fullYear;
  h.Line(Format("time=%2.2d-%2.2d-%2.2d,%2.2d:%02d:%2.2d.%3.3d", d, mo + 1, yearField, hh, mi, sec, ms));
  h.Line(Format("ttot=%lld", static_cast<long long>(plan.ttot)));
  h.Line(Format("tpre=%lld", static_cast<long long>(plan.tpre)));
  h.Line(Format("tlim=%lld", static_cast<long long>(plan.ttot - plan.tpre)));
  h.Line(Format("SampleRate=%d", plan.rate));
  {
    const std::vector<OutSegment>& segs = plan.segs;
    const char letters[6] = {'s', 'r', 's', 'r', 's', 'r'};
    const int numbers[6] = {1, 1, 2, 2, 3, 3};
    std::int64_t t = -plan.tpre;
    for (size_t i = 0; i < 6; ++i) {
      if (i + 1 < segs.size()) {
        t += segs[i].duration;
        h.Line(Format("pf2%c%d=%lld", letters[i], numbers[i], static_cast<long long>(t)));
      } else {
        h.Line(Format("pf2%c%d=0", letters[i], numbers[i]));
      }
    }
    if (!segs.empty() && segs.back().reduced) h.Line(Format("tp2=%lld", static_cast<long long>(segs.back().duration)));
  }
  std::string station, object;
  int labelSet = setNumber == 0 ? 1 : setNumber;
  ZXsetGetStation(labelSet, station);
  ZXsetGetObject(labelSet, object);
  h.Line("StationId=" + Field(station));
  h.Line("ObjectId=" + Field(object));
  if (plan.code >= 0) h.Line(Format("LFreq=%d", plan.code));
  if (firstNative) {
    const ZXnatHeader& n = *firstNative;
    h.Line("Trig=" + Field(n.trig) + "!");
    h.Line(Format("TransmAccuracy=%d!", n.transmAccuracy));
    h.Line(Format("RecordingAccuracy=%d!", n.recordingAccuracy));
    h.Line("SrcType=" + Field(n.srcType) + "!");
    h.Line("UnitId=" + Field(n.unitId) + "!");
    h.Line(Format("Recording=%d!", n.recording));
    h.Line(Format("TimeSync=%d!", n.timeSync));
    h.Line(Format("CT-Earth=%d!", n.ctEarth));
    h.Line(Format("FaultLocInst=%d!", n.faultLocInst));
    h.Line(Format("FaultLocStat=%d!", n.faultLocStat));
    h.Line(Format("FaultLocLoop=%d!", n.faultLocLoop));
    h.Line(Format("FaultLocDist=%.3f!", n.faultLocDist));
    h.Line(Format("FaultLocDir=%d!", n.faultLocDir));
    h.Line(Format("LineLengthUnit=%d!", n.lineLengthUnit));
    h.Line(Format("LineLength=%.3f!", n.lineLength));
    h.Line(Format("Kalmit=%d!", n.kalmit));
    h.Line(Format("ThreePhase=%d!", n.threePhase));
  }
}

// The analogue channels of the set in display order, the frequency
// channels of native records apart.
int SplitChannels(int setNumber, int anaCount, std::vector<Channel>& analogue, std::vector<Channel>& frequency) {
  for (int ch = 1; ch <= anaCount; ++ch) {
    Channel c;
    c.display = ch;
    if (!ZXsetChannelOf(setNumber, ch, 0, c.recordId, c.index)) return ZX_ERR_MEMORY;
    c.header = ZXnatHeaderOf(c.recordId);
    c.frequency = c.header && static_cast<size_t>(c.index) > c.header->analogue.size();
    (c.frequency ? frequency : analogue).push_back(c);
  }
  return ZX_OK;
}

// The sample file's pieces: the analogue channels, the digital groups of
// 16, then the frequency channels, each with the result of its encoding.
struct Piece {
  int rc = ZX_OK;
  bool done = false;
  std::string bytes;                             // encoded, not yet in the file
  std::unique_ptr<tqv::fs::SetAsideFile> early;  // encoded before those, set aside
};

struct EncodedSamples {
  std::vector<Piece> pieces;
  size_t written = 0;        // pieces in the file
  bool writeFailed = false;  // a piece could not be written or encoded
  int writeErrno = 0;        // the system's error of the write that failed (the writing thread's)
  int Rc(size_t i) const { return pieces[i].rc; }
};

// Encodes every piece into the sample file. The pieces are independent:
// they are encoded side by side, each into its own bytes, and each goes
// into the file as soon as those before it are there.
int EncodeSamples(int setNumber, const ZXpath& sampleTarget, const TimePlan& plan,
                  const std::vector<Channel>& analogue, const std::vector<Channel>& frequency, int digCount,
                  ZXatomicFile& sampleFile, EncodedSamples& out) {
  // A block predicts no further than twice its length into the tables:
  // the smallest tables serve (their entries are those of larger ones).
  ZXnatTables tables;
  tables.Build(plan.tableFrequency, plan.rate, 1);
  const size_t groups = static_cast<size_t>((digCount + 15) / 16);
  std::vector<std::int32_t> frequencyBase(frequency.size(), 0);
  for (size_t i = 0; i < frequency.size(); ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaLookup(frequency[i].recordId, frequency[i].index, chan) != ZX_OK) continue;
    const double res = FrequencyRes(*chan);
    double q = res != 0 ? plan.tableFrequency / res : 0.0;
    frequencyBase[i] = std::fabs(q) < 2e9 ? static_cast<std::int32_t>(q) : 0;
  }
  const size_t pieces = analogue.size() + groups + frequency.size();
  // Bytes of a piece encoded before its turn wait in an unnamed file in
  // the target's folder (in memory when none can be had there).
  const auto nativeTarget = tqv::fs::ToNative(ZXpathFull(sampleTarget));
  const std::string spillFolder = nativeTarget ? tqv::fs::ParentOf(*nativeTarget) : std::string();
  std::vector<Piece>& encoded = out.pieces;
  encoded.resize(pieces);
  std::mutex writing;
  size_t& written = out.written;
  bool& writeFailed = out.writeFailed;
  // Under the lock: the piece's bytes set aside, then these.
  auto put = [&](Piece& piece, std::string& bytes) {
    std::FILE* f = sampleFile.file();
    if (piece.early) {
      if (!writeFailed && !piece.early->MoveTo(f)) {
        writeFailed = true;
        out.writeErrno = errno;
      }
      piece.early.reset();
    }
    if (!writeFailed && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      writeFailed = true;
      out.writeErrno = errno;
    }
    bytes.clear();
  };
  const std::vector<OutSegment>& segs = plan.segs;
  try {
    // The digital groups (each the work of several analogue channels) are
    // begun first, so that no long piece is left to run alone at the end;
    // their few bytes wait for the analogue channels' in the set-aside
    // file.
    tqv::base::ParallelFor(pieces, [&](size_t turn) {
      const size_t i = turn < groups ? analogue.size() + turn : turn < analogue.size() + groups ? turn - groups : turn;
      Piece& p = encoded[i];
      // The piece whose turn it is writes as it goes; the others set
      // their bytes aside until then.
      const Drain drain = [&](std::string& bytes) {
        if (bytes.size() < kDrainAt) return;
        {
          std::lock_guard lock(writing);
          if (written == i) return put(p, bytes);
        }
        // Only this thread adds to p.early until the piece is done.
        if (spillFolder.empty()) return;
        if (!p.early) p.early = std::make_unique<tqv::fs::SetAsideFile>(spillFolder);
        if (p.early->Add(bytes)) bytes.clear();
      };
      try {
        p.bytes.reserve(kPieceBuffer);
        if (i < analogue.size())
          p.rc = EncodeAnalogue(setNumber, analogue[i].display, analogue[i].step, analogue[i].left, 0, segs, tables,
                                p.bytes, drain);
        else if (i < analogue.size() + groups)
          p.rc = EncodeDigitalGroup(setNumber, static_cast<int>(i - analogue.size()) * 16 + 1, digCount, segs,
                                    p.bytes, drain);
        else
          p.rc = EncodeAnalogue(setNumber, frequency[i - analogue.size() - groups].display, 1, 0,
                                frequencyBase[i - analogue.size() - groups], segs, tables, p.bytes, drain);
      } catch (const std::bad_alloc&) {
        p.rc = ZX_ERR_MEMORY;
      }
      std::lock_guard lock(writing);
      p.done = true;
      for (; written < pieces && encoded[written].done; ++written) {
        Piece& q = encoded[written];
        if (q.rc != ZX_OK) writeFailed = true;
        put(q, q.bytes);
        std::string().swap(q.bytes);
      }
    });
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  return ZX_OK;
}

// Section lines are read up to 198 characters before their line end.
constexpr size_t kLongestSectionLine = 198;

// A native channel's record repeated: the fields in the order of the
// evaluator's writer, numbers "%f" unless that loses them; a line too long
// for the reader has every number in its shortest form, then leaves out
// the header information after Res (poRMS, prRMS) and Val. Empty when
// even that is too long.
std::string RepeatedLine(int number, const ZXnatAnaDef& a) {
  for (int form = 0; form < 4; ++form) {
    auto num = [form](double v) { return form == 0 ? ZXrealText(v) : tqv::text::FormatDouble(v); };
    std::string text = Format("#%d,id=%s,InUse=1,Prim=%s,Sec=%s,Type=%d,TrigL=%d,Low=%d,EnabL=%d,TrigH=%d,High=%d,EnabH=%d",
                              number, Field(a.id).c_str(), num(a.prim).c_str(), num(a.sec).c_str(), a.type, a.trigL,
                              a.low, a.enabL, a.trigH, a.high, a.enabH);
    if (form < 3) text += ",Val=" + num(a.val);
    text += ",Res=" + num(a.res);
    if (form < 2) text += ",prRMS=" + num(a.prRms) + ",poRMS=" + num(a.poRms);
    if (text.size() <= kLongestSectionLine) return text;
  }
  return {};
}

// The decimal a product of decimals stands for: 0.1 x 3 is 0.3, not
// 0.30000000000000004 (fifteen digits are all a double holds for sure).
double Decimal(double v) { return tqv::text::AtoF(Format("%.15g", v)); }

// How a channel's unit goes into the native format, whose analogue channels
// are currents in A (Type 1) or voltages in kV (any other Type): V and A
// with or without the prefix m, k (K) or M are written in those, their
// values scaled so that they stay right; any other unit as the evaluator's
// table has it, on an even line as A with the numbers as they are, on an
// odd one as V, so in kV with the numbers divided by 1000.
struct NativeUnit {
  int type = 0;          // 1 A, 0 kV
  int shift = 0;         // a value in the native unit is the value x 10^shift
  bool carried = true;   // false: the unit is none of the format's
};

NativeUnit NativeUnitOf(std::string_view unit, int number) {
  // Some recorders write units with blanks around them (" A").
  unit = ZXstrTrim(unit);
  int prefix = 0;
  bool known = true;
  if (unit.size() == 2) {
    switch (unit[0]) {
      case 'm': prefix = -3; break;
      case 'k':
      case 'K': prefix = 3; break;
      case 'M': prefix = 6; break;
      default: known = false;
    }
    unit.remove_prefix(1);
  }
  if (known && unit == "V") return {0, prefix - 3, true};
  if (known && unit == "A") return {1, prefix, true};
  return number % 2 == 0 ? NativeUnit{1, 0, false} : NativeUnit{0, -3, false};
}

// A value times a channel's step (Decimal of the product when the step is
// more than 1).
double TimesStep(double v, std::int32_t step) { return step > 1 ? Decimal(v * step) : v; }

// A channel of another format: "Sec=0" and the Prim and Type of its native
// unit (NativeUnitOf), Res the record's scale x 0.001, all worked out on the
// decimals the scales stand for; Prim (or the factor) times the channel's
// step. Under a KALMIT or THREEPHASE other than the usual ones the fields
// that read back as the channel's factor there (GeneratedFields).
std::string GeneratedLine(int number, const ZXanaChan& chan, const ZXrecord& rec, const ZXnatHeader& scaling,
                          std::int32_t step) {
  const NativeUnit unit = NativeUnitOf(chan.unit, number);
  double prim = 0, sec = 0, res = 0;
  if (scaling.kalmit < 3 && scaling.threePhase == 1) {
    // Prim is the value of a raw unit x 1000 in A, x 100000 in kV.
    prim = TimesStep(DecimalTimesTenTo(chan.scale, (unit.type == 1 ? 3 : 5) + unit.shift), step);
    res = DecimalTimesTenTo(rec.scale, -3);
  } else {
    double factor = ZXdecimalOf(chan.scale) * rec.scale;
    if (unit.shift != 0) factor *= std::pow(10.0, unit.shift);
    GeneratedFields(unit.type, TimesStep(factor, step), scaling, prim, sec, res);
  }
  return Format("#%d,id=%s,InUse=1,Prim=%s,Sec=%s,Type=%d,Res=%s", number, Field(chan.name).c_str(),
                ZXrealText(prim).c_str(), sec == 0 ? "0" : ZXrealText(sec).c_str(), unit.type, ZXrealText(res).c_str());
}

// A native record's channel record is repeated when it is read under the
// KALMIT and THREEPHASE written; else the line is made.
bool Repeated(const Channel& c, const ZXnatHeader& scaling) {
  return c.header && c.header->kalmit == scaling.kalmit && c.header->threePhase == scaling.threePhase;
}

// Every value of the written format is a 16-bit word: a channel whose
// values need more goes in steps of several raw units, as few as fit (the
// smallest whole number of them with which its lowest and its highest
// value fit), each value rounded to the nearest step. Sets each channel's
// step and notes for the save, channel by channel, what is written
// otherwise than the set holds it: a unit the format has not, a step
// widened.
int PlanChannels(std::vector<Channel>& analogue, const ZXnatHeader& scaling) {
  int number = 0;
  for (Channel& c : analogue) {
    ++number;
    ZXanaChan* chan = nullptr;
    ZXrecord* rec = nullptr;
    if (ZXanaLookup(c.recordId, c.index, chan) != ZX_OK || !ZXrecLookup(c.recordId, rec)) return ZX_ERR_MEMORY;
    const std::string& name = chan->name;
    const bool repeated = Repeated(c, scaling);
    const NativeUnit unit = NativeUnitOf(chan->unit, number);
    if (!repeated && !unit.carried)
      ZXsetSaveNote(Format("Channel %d \"%s\": its unit \"%s\" is none of the native format's (A, kV); written as %s, "
                           "its values %s",
                           number, name.c_str(), chan->unit.c_str(), unit.type == 1 ? "A" : "kV",
                           unit.shift == 0 ? "as they are" : "divided by 1000"));
    std::int64_t low = 0, high = 0;
    if (ZXanaExtremes(c.recordId, c.index, low, high) != ZX_OK) return ZX_ERR_MEMORY;
    if (low >= -32768 && high <= 32767) continue;
    // The smallest k with which high / k and low / k, rounded, fit 16 bits:
    // 2 high < 65535 k and 2 (-low) < 65537 k.
    std::int64_t step =
        std::max(2 * std::max<std::int64_t>(high, 0) / 65535, 2 * std::max<std::int64_t>(-low, 0) / 65537) + 1;
    // The values rounded are those the recording gives, with what the
    // offset leaves past whole raw units: that may take one step more.
    c.left = ZXanaRawOffsetLeft(c.recordId, c.index);
    while (step < INT32_MAX && (InSteps(high, static_cast<std::int32_t>(step), c.left) > 32767 ||
                                InSteps(low, static_cast<std::int32_t>(step), c.left) < -32768))
      ++step;
    if (step >= INT32_MAX) return ZX_ERR_FORMAT;
    c.step = static_cast<std::int32_t>(step);
    const double value = ZXdecimalOf(chan->scale) * rec->scale * c.step;
    ZXsetSaveNote(Format("Channel %d \"%s\": its values need more than 16 bits; written in steps of %d of its raw units "
                         "(%s %s), each value rounded to the nearest step",
                         number, name.c_str(), static_cast<int>(c.step), Format("%.6g", value).c_str(),
                         chan->unit.c_str()));
  }
  return ZX_OK;
}

// The analogue channel lines; a channel's line comes before its samples'
// result is looked at.
int AnalogueLines(const std::vector<Channel>& analogue, const ZXnatHeader& scaling, const EncodedSamples& samples,
                  HeaderText& h) {
  h.Line("+AnalogueChannels");
  int number = 0;
  for (const Channel& c : analogue) {
    ++number;
    ZXanaChan* chan = nullptr;
    ZXrecord* rec = nullptr;
    if (ZXanaLookup(c.recordId, c.index, chan) != ZX_OK || !ZXrecLookup(c.recordId, rec)) return ZX_ERR_MEMORY;
    std::string text;
    if (Repeated(c, scaling)) {
      ZXnatAnaDef def = c.header->analogue[static_cast<size_t>(c.index - 1)];
      def.res = TimesStep(def.res, c.step);
      text = RepeatedLine(number, def);
    } else {
      text = GeneratedLine(number, *chan, *rec, scaling, c.step);
    }
    if (text.empty() || text.size() > kLongestSectionLine) return ZX_ERR_MEMORY;
    h.Line(text);
    const int rc = samples.Rc(static_cast<size_t>(number - 1));
    if (rc != ZX_OK) return rc;
  }
  h.Line("-AnalogueChannels");
  return ZX_OK;
}

// Digital channels go in groups of 16; a reader takes the samples of whole
// groups only, so the last group is filled up with spare places
// ("InUse=0", which hold a bit of the group but make no channel).
int DigitalLines(int setNumber, int digCount, size_t firstGroup, const EncodedSamples& samples, HeaderText& h) {
  h.Line("+DigitalChannels");
  int digLines = (digCount + 15) / 16 * 16;
  for (int ch = 1; ch <= digLines; ++ch) {
    std::string name;
    if (ch <= digCount) {
      ZXdigGetName(setNumber, ch, name);
      h.Line(Format("#%d,id=%s,InUse=1", ch, Field(name).c_str()));
    } else {
      h.Line(Format("#%d,id=,InUse=0", ch));
    }
  }
  h.Line("-DigitalChannels");
  const size_t groups = static_cast<size_t>((digCount + 15) / 16);
  for (size_t g = 0; g < groups; ++g)
    if (samples.Rc(firstGroup + g) != ZX_OK) return samples.Rc(firstGroup + g);
  return ZX_OK;
}

int FrequencyLines(const std::vector<Channel>& frequency, size_t firstPiece, const EncodedSamples& samples,
                   HeaderText& h) {
  if (frequency.empty()) return ZX_OK;
  h.Line("+Frequency");
  int fn = 0;
  for (const Channel& c : frequency) {
    ZXanaChan* chan = nullptr;
    if (ZXanaLookup(c.recordId, c.index, chan) != ZX_OK) return ZX_ERR_MEMORY;
    h.Line(Format("#%d,id=%s,InUse=1,Res=%s", ++fn, Field(chan->name).c_str(), ZXrealText(FrequencyRes(*chan)).c_str()));
  }
  h.Line("-Frequency");
  for (size_t i = 0; i < frequency.size(); ++i)
    if (samples.Rc(firstPiece + i) != ZX_OK) return samples.Rc(firstPiece + i);
  return ZX_OK;
}

void EventLines(const std::vector<ZXrecord*>& recs, HeaderText& h) {
  h.Line("+Event");
  int event = 0;
  for (ZXrecord* r : recs) {
    const ZXnatHeader* n = ZXnatHeaderOf(r->id);
    if (!n) continue;
    for (const std::string& e : n->events) {
      if (e.empty()) continue;
      h.Line(Format("#%d,%s!", ++event, Field(e).c_str()));
    }
  }
  h.Line("-Event");
}

// The sample file, the header and the set's comment file go under their
// target names together, or none does.
int CommitFiles(int setNumber, const ZXpath& target, std::unique_ptr<ZXatomicFile> sampleFile,
                const std::string& header) {
  FileGroup group;
  if (!group.Add(std::move(sampleFile))) return ZX_ERR_MEMORY;
  if (!group.Add(ZXpathWithExt(target, "ZTH"), header)) return ZX_ERR_MEMORY;
  std::string dir, name;
  if (ZXsetGetHeaderPath(setNumber, 0, dir, name) == ZX_OK) {
    ZXpath comment;
    ZXpathMake(comment, name, dir, ZX_FMT_NATIVE);
    if (ZXpathExists(comment) && !group.AddCopy(ZXpathWithExt(target, "TXT"), comment)) return ZX_ERR_MEMORY;
  }
  return group.Commit() ? ZX_OK : ZX_ERR_MEMORY;
}

}  // namespace

int ZXnatWrite(int setNumber, ZXpath target) {
  ZXset* set = nullptr;
  if (!ZXsetLookup(setNumber, set)) return ZX_ERR_MEMORY;
  std::vector<ZXrecord*> recs;
  for (int i = 0; i < set->count; ++i) {
    ZXrecord* r = nullptr;
    if (!ZXrecLookup(set->records[i], r)) return ZX_ERR_MEMORY;
    recs.push_back(r);
  }
  if (recs.size() == 1 && recs[0]->path.format == ZX_FMT_NATIVE) return CopyNative(*recs[0], target);
  if (recs.empty()) return ZX_ERR_MEMORY;
  // Positions no sample covers are not filled with zeros.
  if (const int held = ZXsetHoldsItsSamples(setNumber); held != ZX_OK) return held;

  TimePlan plan;
  int rc = PlanTimes(setNumber, *set, plan);
  if (rc != ZX_OK) return rc;

  // Header parameters that decide how the channel lines are read.
  const ZXnatHeader* firstNative = nullptr;
  for (ZXrecord* r : recs)
    if (!firstNative) firstNative = ZXnatHeaderOf(r->id);
  ZXnatHeader scaling;
  if (firstNative) {
    scaling.kalmit = firstNative->kalmit;
    scaling.threePhase = firstNative->threePhase;
  }
  HeaderText h;
  OpeningLines(setNumber, plan, firstNative, h);

  int anaCount = 0, digCount = 0;
  ZXsetGetChannelCounts(setNumber, anaCount, digCount);
  std::vector<Channel> analogue, frequency;
  rc = SplitChannels(setNumber, anaCount, analogue, frequency);
  if (rc != ZX_OK) return rc;
  rc = PlanChannels(analogue, scaling);
  if (rc != ZX_OK) return rc;

  const ZXpath sampleTarget = ZXpathWithExt(target, "ZTX");
  auto sampleFile = std::make_unique<ZXatomicFile>(sampleTarget, "wb");
  if (!sampleFile->ok()) return ZX_ERR_MEMORY;
  EncodedSamples samples;
  rc = EncodeSamples(setNumber, sampleTarget, plan, analogue, frequency, digCount, *sampleFile, samples);
  if (rc != ZX_OK) return rc;

  const size_t groups = static_cast<size_t>((digCount + 15) / 16);
  if ((rc = AnalogueLines(analogue, scaling, samples, h)) != ZX_OK) return rc;
  if ((rc = DigitalLines(setNumber, digCount, analogue.size(), samples, h)) != ZX_OK) return rc;
  if ((rc = FrequencyLines(frequency, analogue.size() + groups, samples, h)) != ZX_OK) return rc;
  EventLines(recs, h);

  if (samples.writeFailed || samples.written != samples.pieces.size()) {
    // The write's error goes to the caller, who may tell why the save failed;
    // it happened in a thread of the pool.
    if (samples.writeErrno != 0) {
      errno = samples.writeErrno;
      SetLastError(tqv::fs::Win32FromErrno(samples.writeErrno));
    }
    return ZX_ERR_MEMORY;
  }
  return CommitFiles(setNumber, target, std::move(sampleFile), h.text);
}
