// The native header writer: the short and the full layout, the event
// section, "ZTH.TMP" renamed to the target without replacing it.
#include <cstdarg>
#include <cstdio>

#include "movan/header/header_file.h"
#include "movan/logs/status_logs.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"

namespace {

constexpr const char* kTempName = "ZTH.TMP";
constexpr const char* kVersion = "V2.0-02";

class Writer {
 public:
  explicit Writer(std::FILE* f) : f_(f) {}
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    if (std::vfprintf(f_, format, args) < 0) ok_ = false;
    va_end(args);
  }
  bool ok() const { return ok_; }

 private:
  std::FILE* f_;
  bool ok_ = true;
};

const char* SetGroupForShortLayout(const char* group) {
  static const char* const kShown[4] = {"1", "2", "3", "4"};
  if (group[0] >= '0' && group[0] <= '3' && group[1] == '\0') return kShown[group[0] - '0'];
  return group;
}

void ShortLayout(Writer& w, const MVHdrRecord& r) {
  const MVRunState& run = MVRun();
  w("! This file is created by MOVAN %s\n\n", kVersion);
  w("%s%s!\n", "StationId=", run.stationName.c_str());
  w("%s%s!\n", "ObjectId=", run.objectName.c_str());
  w("%s%s!\n", "UnitId=", run.unitDisplayName.c_str());
  w("%s%s!\n", "SrcType=", r.srcType);
  w("%s%1.1f!\n\n", "SrcVer=", r.srcVer);
  w("%s%02hd-%02hd-%2hd,%02hd:%02hd:%02hd.%03hd!\n", "Time=", r.date[0], r.date[1], r.date[2], r.hour, r.minute,
    r.second, r.millisecond);
  w("Trig=%s!              \n", r.trig);
  w("%s%d!                  Recording number\n", "Recording=", r.recording);
  w("FaultLocLoop=%s!               0=Not valid, 1=L1-N, 2=L2-N, 3=L3-N, 4=L1-L2, 5=L2-L3, 6=L3-L1, -1=Not "
    "applicable\n",
    r.faultLocLoop);
  w("FaultLocDist=%s!           Distance to fault (%%), -1=Not applicable\n", r.faultLocDist);
  w("LineLength=%s!             Line length (km or mile), -1 = Not applicable\n\n", r.lineLength);
  w("ActiveSetGroup=%s!             Active Setting Group 1 - 4\n\n", SetGroupForShortLayout(r.activeSetGroup));
}

void DigitalSection(Writer& w, const MVHdrDigital* list, int count) {
  for (int i = 0; i < count; ++i) {
    const MVHdrDigital& d = list[i];
    w("#%hd,%s%s,%s%hd,%s%hd,%s%hd,%s%hd,\n", d.number, "id=", d.id, "Setting=", d.setting, "Enabled=", d.enabled,
      "Value=", d.value, "Trig=", d.trig);
  }
}

void FullLayout(Writer& w, const MVHdrRecord& r, int recorderKind) {
  const MVRunState& run = MVRun();
  w("! This file is created by MOVAN %s\n\n", kVersion);
  w("%s%02hd-%02hd-%02hd,%02hd:%02hd:%02hd.%03hd!   \n%s%s!\n%s%hd!\n", "Time=", r.date[0], r.date[1], r.date[2],
    r.hour, r.minute, r.second, r.millisecond, "Trig=", r.trig, "TestTrig=", r.testTrig);
  w("%s%hd!     percent\n%s%hd!  percent\n%s%d!           Disturbance number, numbering in DOLV/PEKA\n",
    "TransmAccuracy=", r.transmAccuracy, "RecordingAccuracy=", r.recordingAccuracy, "Recording=", r.recording);
  w("%s%hd!             0 = None,  1 = QRB,  2 = Minute puls\n", "TimeSync=", r.timeSync);
  w("%s%hd!             1 = In,  0 = Out\n", "CT-Earth=", r.ctEarth);
  w("FaultLocInst=%s!             1 = Installed,  0 = Not installed,  -1 = Not applicable\n", r.faultLocInst);
  w("FaultLocStat=%s!             0 = OK,  1 = Error,  -1 = Not applicable\n", r.faultLocStat);
  w("FaultLocLoop=%s!   0 = Not valid,  1 = L1-N,  2 = L2-N,  3 = L3-N  4 = L1-L2  5 = L2-L3  6 = L3-L1,  -1 = Not "
    "applicable\n",
    r.faultLocLoop);
  w("FaultLocDist=%s!             Distance to fault (%%),  -1 = Not applicable\n", r.faultLocDist);
  w("FaultLocDir=%s!             Fault direction, 0 = Not valid, 1 = Forward, 2 = Forward beyond range,  -1 = Not "
    "applicable \n",
    r.faultLocDir);
  w("LineLengthUnit=%s!             Line length unit,  0 = km,  1 = mile,  -1 = Not applicable\n", r.lineLengthUnit);
  w("LineLength=%s!             Line length (km or mile), -1 = Not applicable\n", r.lineLength);
  w("Kalmit=%d!             0 = DOLV, 1 = MORIN, 2 = TALVEK, 3 = KAV, 4 = VKB\n", recorderKind);
  w("ThreePhase=%s!             0 = 1-phase terminal, 1 = 3-phase terminal\n", r.threePhase);
  w("%s%hd!             0 = 50,  1 = 60,  2 = 16 2/3,  3 = 25 Hz\n", "LFreq=", r.lFreq);
  w("%s%ld!(ms)          Total recording time\n", "ttot=", r.ttot);
  w("%s%ld!(ms)          This disturance Pre-fault rec. length\n", "tpre=", r.tpre);
  w("%s%ld!(ms)          Disturbance recorder default Pre-fault rec. time\n", "tpreset=", r.tpreset);
  w("%s%ld!(ms)\n", "tp1=", r.tp1);
  w("%s%ld!(ms)\n", "tp2=", r.tp2);
  w("%s%ld!(ms)\n", "tlim=", r.tlim);
  w("%s%ld!(ms)            Post fault 2 start #1 , 0=no start or retrig\n", "pf2s1=", r.pf2s1);
  w("%s%ld!(ms)            Post fault 2 retrigg #1\n", "pf2r1=", r.pf2r1);
  w("%s%ld!(ms)            Post fault 2 start #2 , 0=no start or retrig\n", "pf2s2=", r.pf2s2);
  w("%s%ld!(ms)            Post fault 2 retrigg #2\n", "pf2r2=", r.pf2r2);
  w("%s%ld!(ms)            Post fault 2 start #3 , 0=no start or retrig\n", "pf2s3=", r.pf2s3);
  w("%s%ld!        50 percent of the value for low freq\n", "SampleRate=", r.sampleRate);
  w("%s%s!\n", "SrcType=", r.srcType);
  w("%s%1.1f!\n", "SrcVer=", r.srcVer);
  w("%s%hd!\n", "StationNr=", r.stationNr);
  w("%s%hd!\n", "ObjectNr=", r.objectNr);
  w("%s%hd!\n", "UnitNr=", r.unitNr);
  w("%s%s!\n", "StationId=", run.stationName.c_str());
  w("%s%s!\n", "ObjectId=", run.objectName.c_str());
  w("%s%s!\n", "UnitId=", run.unitDisplayName.c_str());
  w("%s%s!\n", "UnitDir=", run.unitName.c_str());
  w("+%s!\n", "AnalogueChannels");
  for (int i = 0; i < r.analogueCount; ++i) {
    const MVHdrAnalogue& a = r.analogue[i];
    w("#%hd,%s%s,%s%hd,%s%01.03f,%s%01.03f,%s%d,%s%d,%s%d,", a.number, "id=", a.id, "InUse=", a.inUse, "Prim=",
      a.prim, "Sec=", a.sec, "Type=", a.type, "TrigL=", a.trigL, "Low=", a.low);
    w("%s%hd,%s%d,%s%d,%s%hd,%s%ld,%s%01.06f,%s%01.03f,%s%01.03f,%s%01.03f,%s%01.03f,\n", "EnabL=", a.enabL,
      "TrigH=", a.trigH, "High=", a.high, "EnabH=", a.enabH, "Val=", a.val, "Res=", a.res, "prRMS=", a.prRms,
      "poRMS=", a.poRms, "prANG=", a.prAng, "poANG=", a.poAng);
  }
  w("-%s!\n+%s!\n", "AnalogueChannels", "DigitalChannels");
  DigitalSection(w, r.digital, r.digitalCount);
  w("-%s!\n+%s!\n", "DigitalChannels", "ExternalStart");
  DigitalSection(w, r.external, r.externalCount);
  w("-%s!\n+%s!\n", "ExternalStart", "MutualStart");
  DigitalSection(w, r.mutual, r.mutualCount);
  w("-%s!\n+%s!\n", "MutualStart", "Frequency");
  for (int i = 0; i < r.frequencyCount; ++i) {
    const MVHdrFrequency& f = r.frequency[i];
    w("#%hd,%s%s,%s%hd,%s%hd,%s%hd,%s%hd,%s%hd,%s%hd,%s%hd,%s%3.1f,%s%hd,%s%0.02f,\n", f.number, "id=", f.id,
      "InUse=", f.inUse, "Stat=", f.stat, "TrigL=", f.trigL, "Low=", f.low, "EnabL=", f.enabL, "High=", f.high,
      "EnabH=", f.enabH, "Val=", f.val, "TrigH=", f.trigH, "Res=", f.res);
  }
  w("-%s!\n+%s!  This section contains plain text.\n", "Frequency", "Text");
  w("-%s!\n", "Text");
}

void EventSection(Writer& w, const MVHdrRecord& r) {
  w("+%s!                       List of max 150 Events\n", "Event");
  int count = r.eventCount < kMVHdrMaxEvents ? r.eventCount : kMVHdrMaxEvents;
  for (int i = 0; i < count; ++i) w("#%hd,%s!\n", static_cast<short>(i + 1), r.events[i]);
  w("-%s!\n", "Event");
}

}  // namespace

int MVHdr_WriteHeaderFile(const MVHdrRecord& record, const std::string& target, int recorderKind) {
  std::FILE* f = MVFile_CreateWorkFile(kTempName, "MVHdr_WriteHeaderFile");
  if (!f) return 0;
  Writer w(f);
  if (MVInit_UnitActionIs("SelDistE", "AllDistE")) {
    ShortLayout(w, record);
  } else {
    FullLayout(w, record, recorderKind);
  }
  EventSection(w, record);
  bool written = w.ok() && std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0) written = false;
  if (!written) {
    DeleteFileA(kTempName);
    return 0;
  }
  if (!MoveFileA(kTempName, target.c_str())) return 0;
  MVLog_WriteStatus("      Uploaded Disturbance File:  " + target, 1);
  return 1;
}
