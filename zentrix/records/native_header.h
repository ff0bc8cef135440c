#pragma once
// The native header file (.ZTH): key=value lines with "!" comments and
// sections of "#" records, read into a parsed header, and the time layout
// (rate segments) it describes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_types.h"

struct ZXnatAnaDef {
  std::string id;          // channel name, at most 16 characters
  int type = 0;            // 1 current, other voltage
  int hasType = 0;         // TYPE key present
  int inUse = 1;
  double prim = 0, sec = 0, res = 0, val = 0;
  int low = 0, high = 0, enabL = 0, enabH = 0, trigL = 0, trigH = 0;
  double prRms = 0, poRms = 0, prAng = 0, poAng = 0;
  std::string unit;        // "A", "kV" or empty
  double secRated = 0;     // secondary rated value worked out from TYPE, SEC, KALMIT
};

struct ZXnatInputDef {
  std::string id;
  int setting = 0, enabled = 0, value = 0, trig = 0;
  // INUSE of a digital record: 0 marks a spare place of a group of 16, which
  // holds a bit of the group's words but makes no channel (how this
  // writer fills the last group, so that the reader gets its samples);
  // without the key a record is a channel.
  int inUse = 1;
};

struct ZXnatFreqDef {
  std::string id;
  int inUse = 1;
  int stat = 0, val = 0;
  int low = 0, high = 0, enabL = 0, enabH = 0, trigL = 0, trigH = 0;
  double res = 0;
};

constexpr int ZX_NAT_MAX_EVENTS = 450;
// The most bytes a header file is read with: the channel records of three
// merged recordings (450 channels each, lines of at most 199 characters)
// and 450 events stay under 1 MB; a larger file is refused before a byte
// is read.
constexpr std::uint64_t ZX_NAT_HEADER_BOUND = std::uint64_t{16} << 20;
constexpr size_t ZX_NAT_EVENT_SIZE = 31;  // 30 characters

struct ZXnatHeader : ZXformatData {
  std::string srcType, stationId, objectId, unitId, time, trig;
  int srcVer = 0, stationNr = 0, objectNr = 0, unitNr = 0, testTrig = 0;
  int lFreq = 0;           // code: 1 60 Hz, 2 16.666666 Hz, 3 25 Hz, other 50 Hz
  int faultLocInst = -1, faultLocStat = -1, faultLocLoop = -1, faultLocDir = -1;
  float faultLocDist = -1.0f;
  int lineLengthUnit = 0;
  float lineLength = -1.0f;
  int kalmit = 0;
  int threePhase = 1;
  int recording = 0;
  std::int64_t ttot = 0;   // milliseconds
  std::int64_t pf2[5] = {0, 0, 0, 0, 0};  // PF2S1, PF2R1, PF2S2, PF2R2, PF2S3
  int ctEarth = 0, timeSync = 0;
  int sampleRate = 1000, reducedRate = 500;
  int tpre = 0, tpreset = 0, tp1 = 0, tp2 = 0, tlim = 0;
  int recordingAccuracy = 0, transmAccuracy = 0;
  int anglesPresent = 0;
  std::vector<ZXnatAnaDef> analogue;
  std::vector<ZXnatInputDef> digital, mutualStart, externalStart;
  std::vector<ZXnatFreqDef> frequency;
  std::vector<std::string> events;  // at most 450 texts of 30 characters
};

// Parses the header text (LF or CR LF lines). Header reading has no
// failure: unknown keys and fields are ignored.
void ZXnatParseHeader(std::string_view text, ZXnatHeader& out);

// Network frequency of an LFREQ code (single precision).
float ZXnatFrequencyOf(int lFreqCode);

// The time layout of a parsed header: rate segments with their counts and
// flags, the recorded sample count, trigger and start time. Returns 0, or
// 7 when the header's times or rates cannot make a recording (rate 0 or
// negative, TPRE above TTOT, negative segment lengths, counts out of range).
struct ZXnatLayout {
  int segmentCount = 0;
  std::array<ZXsegment, ZX_MAX_SEGMENTS> segments{};
  std::int64_t recordedCount = 0;
  ZXtime triggerTime;
  ZXtime startTime;
};
int ZXnatComputeLayout(const ZXnatHeader& header, ZXnatLayout& out);
// Samples of a segment of durationMs milliseconds at a rate, as counted
// when reading (the writer uses it to pick durations that read back exactly).
std::int64_t ZXnatSamplesOf(std::int64_t durationMs, int rate);
// The trigger time of the TIME text (day-month-year,hour:minute:second.ms).
ZXtime ZXnatParseTime(std::string_view text);

// The parsed header of a native record; nullptr for other records.
const ZXnatHeader* ZXnatHeaderOf(int id);
