#pragma once
// The upload program's native header record: what one native header file
// (".ZTH") says of a disturbance, as the terminal upload fills it and the
// header writer writes it, and as the header reader gives it back. Texts
// are fixed-width fields (cut to their width, always terminated); the
// record and its channel lists are taken through tagged memory and freed
// with MVHdr_FreeHeader.
#include <cstdint>

inline constexpr int kMVHdrMaxEvents = 150;
inline constexpr int kMVHdrEventWidth = 30;

struct MVHdrAnalogue {
  short number;
  char id[16];
  short inUse;
  double prim;
  double sec;
  int type;
  int trigL;
  int low;
  short enabL;
  int trigH;
  int high;
  short enabH;
  long val;
  double res;
  double prRms;
  double poRms;
  double prAng;
  double poAng;
};

// A digital channel, an external start or a mutual start.
struct MVHdrDigital {
  short number;
  char id[16];
  short setting;
  short enabled;
  short value;
  short trig;
};

struct MVHdrFrequency {
  short number;
  char id[16];
  short inUse;
  short stat;
  short trigL;
  short low;
  short enabL;
  short high;
  short enabH;
  double val;
  short trigH;
  double res;
};

struct MVHdrRecord {
  // Time stamp: the three date numbers in the order of the file (day,
  // month, year), then the time of day.
  short date[3];
  short hour, minute, second, millisecond;
  char trig[30];
  short testTrig;
  short transmAccuracy;
  short recordingAccuracy;
  int recording;
  short timeSync;
  short ctEarth;
  char faultLocInst[15];
  char faultLocStat[15];
  char faultLocLoop[15];
  char faultLocDist[15];
  char faultLocDir[15];
  char lineLengthUnit[15];
  char lineLength[15];
  char threePhase[15];
  short lFreq;
  char activeSetGroup[4];
  long ttot, tpre, tpreset, tp1, tp2, tlim;
  long pf2s1, pf2r1, pf2s2, pf2r2, pf2s3;
  long sampleRate;
  char srcType[17];
  double srcVer;
  short stationNr, objectNr, unitNr;
  char stationId[56], objectId[56], unitId[56];
  int eventCount;
  char events[kMVHdrMaxEvents][kMVHdrEventWidth + 1];

  int analogueCount, digitalCount, externalCount, mutualCount, frequencyCount;
  MVHdrAnalogue* analogue;
  MVHdrDigital* digital;
  MVHdrDigital* external;
  MVHdrDigital* mutual;
  MVHdrFrequency* frequency;
};

// Tags of the record's tagged memory.
enum MVHdrTag { kMVHdrTagRecord = 70, kMVHdrTagAnalogue, kMVHdrTagDigital, kMVHdrTagExternal, kMVHdrTagMutual,
                kMVHdrTagFrequency };

// Copies text into a fixed field, cut to its width.
template <size_t N>
void MVHdr_SetText(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < N; ++i) field[i] = text[i];
  field[i] = '\0';
}
