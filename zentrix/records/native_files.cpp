/*
 * Opens a native recording from its .ZTH header, .ZTX sample file and optional .TXT comment file
 * into a record, and saves, deletes and names those files. ZXnatOpen parses the header, derives
 * the segment layout and reads the samples into the record's channels. It then moves the parsed
 * header into rec.formatData. ZXnatHeaderText reads that header back by dynamic_cast, so it only
 * produces lines for a record opened here. ZXnatSave only checks that the set and each of its
 * records can be looked up, then hands the work to ZXnatWrite.
 */
#include "zentrix/records/native_files.h"

#include <cmath>
#include <memory>

#include "platform/fs/files.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/native_writer.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"

// Header, samples and comment, in that order: the same three extensions that ZXnatOpen reads and
// ZXnatDelete removes.
void ZXnatTargetFiles(const ZXpath& target, std::vector<ZXpath>& out) {
  out.push_back(ZXpathWithExt(target, "ZTH"));
  out.push_back(ZXpathWithExt(target, "ZTX"));
  out.push_back(ZXpathWithExt(target, "TXT"));
}

int ZXnatOpen(int setNumber, ZXpath path, int id, ZXrecord& rec) {
  ZXpath zth = ZXpathWithExt(path, "ZTH");
  std::string text;
  // A header that cannot be read ends the open with the reader's code, before any field of rec is
  // touched.
  if (const int rc = ZXpathReadWhole(zth, text, ZX_NAT_HEADER_BOUND, "the .ZTH")) return rc;
  // The sample and comment files: each a regular file or nothing.
  const ZXpath ztx = ZXpathWithExt(path, "ZTX");
  const ZXpath txt = ZXpathWithExt(path, "TXT");
  const int samplesThere = ZXpathLook(ztx, "the .ZTX");
  const int commentThere = ZXpathLook(txt, "the .TXT");
  // As the branches below read it, a negative look ends the open, 0 means the file is absent and a
  // positive value means it is there.
  if (samplesThere < 0 || commentThere < 0) return ZX_ERR_NOFILE;  // why said by the look
  // The header lives on the heap because its ownership moves into rec.formatData; the reference h
  // taken before that move stays valid, since only the pointer moves.
  auto header = std::make_unique<ZXnatHeader>();
  ZXnatParseHeader(text, *header);
  ZXnatLayout layout;
  int rc = ZXnatComputeLayout(*header, layout);
  // A header whose layout cannot be derived is refused while rec is still unchanged.
  if (rc != ZX_OK) return rc;

  rec.rate = rec.recordedRate = header->sampleRate;
  rec.anaCount = rec.digCount = 0;
  rec.hasFrequency = 1;
  rec.nominalFrequency = ZXnatFrequencyOf(header->lFreq);
  rec.recordingNumber = header->recording;
  rec.segmentCount = layout.segmentCount;
  rec.segments = layout.segments;
  rec.recordedCount = static_cast<int>(layout.recordedCount);
  rec.triggerTime = layout.triggerTime;
  rec.startTime = layout.startTime;
  rec.scale = 1.0;
  const ZXnatHeader& h = *header;
  rec.formatData = std::move(header);

  // Set 0 has its station and object labels written to set 1.
  int labelSet = setNumber == 0 ? 1 : setNumber;
  ZXsetSetStation(labelSet, h.stationId);
  ZXsetSetObject(labelSet, h.objectId);
  ZXsetSetStationNr(labelSet, std::to_string(h.stationNr));
  ZXsetSetUnitNr(labelSet, std::to_string(h.unitNr));

  int result = ZX_OK;
  // With no sample file, the values that the header's counts imply must be justified by zero
  // bytes; otherwise a format error carries the count and 0.
  if (samplesThere == 0) {
    const std::int64_t values = ZXnatValuesOf(h, layout, false);
    if (!ZXrecValuesJustified(values, 0))
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natTooSmall, static_cast<long long>(values), 0LL);
  } else {
    std::string samples;
    if (const int rc = ZXpathReadWhole(ztx, samples, tqv::fs::kNoBound, "the .ZTX")) return rc;
    // Refused before anything is allocated: a header whose counts the
    // sample file cannot justify (constant runs included).
    const std::int64_t values = ZXnatValuesOf(h, layout, true);
    // This check compares the implied values with the file size before any channel is allocated,
    // so an inflated header cannot cause a large allocation.
    if (!ZXrecValuesJustified(values, static_cast<std::int64_t>(samples.size())))
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natTooSmall, static_cast<long long>(values),
                         static_cast<long long>(samples.size()));
    // More than 30000 recorded samples only raises a warning; the read below uses the layout as it
    // stands.
    if (layout.recordedCount > 30000) {
      ZXmsgWarning("Zentrix - Disturbance Evaluator",
                   "Total number of samples (Sample rate * Recording time) has been exceeded.\n"
                   "The maximum value 30000 has been used. ");
    }
    result = ZXnatReadSamples(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size(), h, layout, rec);
    // Outside converter mode a format error in the samples is reported against the full path and
    // forgiven, so the record keeps what was read; in converter mode the error ends the open.
    if (result == ZX_ERR_FORMAT && !ZXconverterMode()) {
      ZXmsgErrorIn(ZX_ERR_FORMAT, ZXpathFull(path));
      result = ZX_OK;
    }
    // Any other failure releases the channels already made for this id before returning.
    if (result != ZX_OK) {
      ZXchanFreeRecord(id);
      return result;
    }
  }
  // Only a comment file that is present is remembered; if it is absent, ZXnatTextPath looks for it
  // again later.
  if (commentThere > 0) {
    rec.hasSecondPath = 1;
    rec.secondPath = txt;
  } else {
    rec.hasSecondPath = 0;
  }
  // The rate is applied after the channels exist; if this fails, those channels are freed as well.
  int rc2 = ZXrecApplyRate(id, rec.recordedRate);
  if (rc2 != ZX_OK) {
    ZXchanFreeRecord(id);
    return rc2;
  }
  ZXrecCalcRanges(id);
  return result;
}

// There is nothing to release here: the parsed header belongs to the record.
int ZXnatClose(int) { return ZX_OK; }

int ZXnatSave(int setNumber, ZXpath target) {
  ZXset* set = nullptr;
  // A missing set, or any record of it that cannot be looked up, gives ZX_ERR_MEMORY before
  // anything is written.
  if (!ZXsetLookup(setNumber, set)) return ZX_ERR_MEMORY;
  for (int i = 0; i < set->count; ++i) {
    ZXrecord* rec = nullptr;
    if (!ZXrecLookup(set->records[i], rec)) return ZX_ERR_MEMORY;
  }
  return ZXnatWrite(setNumber, target);
}

int ZXnatTextPath(int id, ZXpath& out) {
  ZXrecord* rec = nullptr;
  // An unknown id is ZX_ERR_ARG here, whereas ZXnatHeaderText reports ZX_ERR_MEMORY.
  if (!ZXrecLookup(id, rec)) return ZX_ERR_ARG;
  if (rec->hasSecondPath) {
    out = rec->secondPath;
    return ZX_OK;
  }
  ZXpath txt = ZXpathWithExt(rec->path, "TXT");
  // A comment file that exists is cached in the record. A file created below is returned but not
  // cached, so the next call finds it through this check.
  if (ZXpathExists(txt)) {
    rec->secondPath = txt;
    rec->hasSecondPath = 1;
    out = txt;
    return ZX_OK;
  }
  // If the file cannot be created, the result is ZX_ERR_MEMORY.
  if (!ZXpathMakeWhenMissing(txt)) return ZX_ERR_MEMORY;
  out = txt;
  return ZX_OK;
}

int ZXnatDelete(ZXpath path) {
  // Files that are absent are skipped, so a partial set deletes cleanly; a failed removal does not
  // stop the others, and either flag gives the same code.
  bool earlier = false, last = false;
  const char* exts[] = {"ZTH", "ZTX", "TXT"};
  for (int i = 0; i < 3; ++i) {
    ZXpath p = ZXpathWithExt(path, exts[i]);
    if (!ZXpathExists(p)) continue;
    if (!ZXpathDelete(p)) (i == 2 ? last : earlier) = true;
  }
  return (last || earlier) ? ZX_ERR_MEMORY : ZX_OK;
}

namespace {

std::string YesNo(int v) { return ZXtext(v ? "StXyes" : "StXno"); }

std::string TriggerText(int low, int high) {
  if (low) return ZXtext("StLow");
  if (high) return ZXtext("StHigh");
  return " ";
}

// Items 17 and 18: the text for a code when the locator gave a valid result.
std::string LocatorText(const ZXnatHeader& h, int code, bool direction) {
  // A locator result counts only when the locator is installed (1) with status 0. Otherwise an
  // installed locator reads "not valid" and a missing one "not applicable".
  if (h.faultLocInst == 1 && h.faultLocStat == 0) {
    if (direction) {
      switch (code) {
        case 1: return ZXtext("StForward");
        case 2: return ZXtext("StForwardRange");
        case 0: return ZXtext("StNotValid");
        case -1: return ZXtext("StNotApp");
        default: return ZXtext("StNotValid");
      }
    }
    // Loop codes 1 to 6 map in turn to these names; for example, code 4 gives "L1-L2".
    static const char* loops[] = {"L1-N", "L2-N", "L3-N", "L1-L2", "L2-L3", "L3-L1"};
    if (code >= 1 && code <= 6) return loops[code - 1];
    if (code == -1) return ZXtext("StNotApp");
    return ZXtext("StNotValid");
  }
  return ZXtext(h.faultLocInst != 0 ? "StNotValid" : "StNotApp");
}

std::string UnitWord(int unit) { return unit == 1 ? "miles" : "km"; }

}  // namespace

// The caller steps counter through a section. done = 1 ends the section, and skip = 1 means this
// counter gives no line. line is cleared on every call, so an unset case yields an empty line.
int ZXnatHeaderText(int id, int, int lineNumber, int section, int& done, int& skip, std::string& line,
                    const std::string& format, int counter) {
  ZXrecord* rec = nullptr;
  if (!ZXrecLookup(id, rec)) return ZX_ERR_MEMORY;
  const ZXnatHeader* hp = dynamic_cast<const ZXnatHeader*>(rec->formatData.get());
  if (hp == nullptr) return ZX_ERR_MEMORY;
  const ZXnatHeader& h = *hp;
  done = 0;
  skip = 0;
  line.clear();
  // A one-based number for the lines of the channel and event sections.
  const std::int64_t n1 = lineNumber + 1;
  switch (section) {
    case 0: {
      switch (counter) {
        case 0: {
          int y, mo, d, hh, mi, s, ms;
          ZXtimeSplit(rec->triggerTime, y, mo, d, hh, mi, s, ms);
          // The split gives months counted from 0 and years from 1900, as the +1 and +1900 used
          // here show.
          std::string date = ZXformatText("%d %s %d  %02d:%02d:%02d.%03d",
                                          {std::int64_t{d}, ZXtext("StMon" + std::to_string(mo + 1)),
                                           std::int64_t{y + 1900}, std::int64_t{hh}, std::int64_t{mi},
                                           std::int64_t{s}, std::int64_t{ms}});
          line = ZXformatText(format, {h.unitId, date});
          break;
        }
        case 1: line = ZXformatText(format, {h.srcType}); break;
        case 2: line = ZXformatText(format, {std::int64_t{h.recording}}); break;
        case 3: line = ZXformatText(format, {ZXpathFull(rec->path)}); break;
        case 4: line = ZXformatText(format, {ZXtext(h.ctEarth ? "StIn" : "StOut")}); break;
        case 5:
          line = ZXformatText(format, {ZXtext(h.timeSync == 1 ? "StQRB" : h.timeSync == 2 ? "StExtSync" : "StNone")});
          break;
        case 6:
        case 11: line = format; break;
        case 7: line = ZXformatText(format, {std::int64_t{h.tpre}}); break;
        case 8: line = ZXformatText(format, {std::int64_t{h.tp1}}); break;
        case 9: line = ZXformatText(format, {std::int64_t{h.tp2}}); break;
        case 10: line = ZXformatText(format, {std::int64_t{h.tlim}}); break;
        case 12:
        case 13: {
          size_t need = counter == 12 ? 5 : 6;
          if (h.kalmit < 4 && h.threePhase != 0 && h.analogue.size() >= need) {
            double sum = 0;
            size_t first = counter == 12 ? 0 : 1;
            for (size_t i = first; i < need; i += 2) sum += h.analogue[i].prRms;
            double v = counter == 12 ? std::sqrt(3.0) * sum / 3 : sum / 3;
            line = ZXformatText(format, {ZXnumText(v, 4), h.analogue[need - 1].unit});
          }
          break;
        }
        case 14: line = ZXformatText(format, {h.trig}); break;
        case 15: line = ZXformatText(format, {std::int64_t{h.transmAccuracy}}); break;
        case 16: {
          std::string text;
          if (h.faultLocInst == 1 && h.faultLocStat == 0) {
            std::string dist = ZXnumText(h.faultLocDist, 4);
            // The distance is a percentage of the line length, e.g. 50 % of 120 gives 60; a
            // negative length shows a blank.
            std::string km = h.lineLength < 0 ? " " : ZXnumText(h.lineLength * h.faultLocDist * 0.01, 4);
            text = dist + " %, " + km + " " + UnitWord(h.lineLengthUnit);
          } else if (h.faultLocInst == 0) {
            text = ZXtext("StNotInstall");
          } else if (h.faultLocInst == 1 && h.faultLocStat == 1) {
            text = ZXtext("StError");
          } else {
            text = ZXtext("StNotApp");
          }
          line = ZXformatText(format, {text});
          break;
        }
        case 17: line = ZXformatText(format, {LocatorText(h, h.faultLocLoop, false)}); break;
        case 18: line = ZXformatText(format, {LocatorText(h, h.faultLocDir, true)}); break;
        case 19: {
          std::string text = h.lineLength == -1.0f ? ZXtext("StNotApp")
                                                   : ZXnumText(h.lineLength, 4) + " " + UnitWord(h.lineLengthUnit);
          line = ZXformatText(format, {text});
          break;
        }
        case 20: line = ZXformatText(format, {ZXnumText(rec->nominalFrequency, 4) + " Hz"}); break;
        case 21: line = ZXformatText(format, {std::to_string(h.sampleRate) + " Hz"}); break;
        // Counter 22 ends the section; any other unlisted counter is skipped.
        case 22: done = 1; break;
        default: skip = 1; break;
      }
      return ZX_OK;
    }
    case 1: {
      // Section 1 ends once the counter passes the last analogue channel.
      if (counter < 0 || static_cast<size_t>(counter) >= h.analogue.size()) {
        done = 1;
        return ZX_OK;
      }
      const ZXnatAnaDef& a = h.analogue[static_cast<size_t>(counter)];
      std::string blank = " ";
      // The ratio's "/" goes to the format as the character it is (the
      // COMTRADE line gives a blank in its place).
      line = ZXformatText(format, {n1, a.id, ZXnumText(a.prim, 5), std::int64_t{'/'}, ZXnumText(a.secRated, 5), a.unit,
                                   std::int64_t{a.low}, YesNo(a.enabL), std::int64_t{a.high}, YesNo(a.enabH),
                                   TriggerText(a.trigL, a.trigH), ZXnumText(a.val, 4), ZXnumText(a.prRms, 4),
                                   ZXnumText(a.poRms, 4), h.anglesPresent ? ZXnumText(a.prAng, 4) : blank,
                                   h.anglesPresent ? ZXnumText(a.poAng, 4) : blank, YesNo(a.inUse)});
      return ZX_OK;
    }
    case 2:
    case 3:
    case 4: {
      // Sections 2, 3 and 4 share one line layout and differ only in the list they read.
      const std::vector<ZXnatInputDef>& list =
          section == 2 ? h.digital : section == 3 ? h.externalStart : h.mutualStart;
      if (counter < 0 || static_cast<size_t>(counter) >= list.size()) {
        done = 1;
        return ZX_OK;
      }
      const ZXnatInputDef& d = list[static_cast<size_t>(counter)];
      // A spare place of a digital group of 16 is no channel.
      if (section == 2 && d.inUse == 0) {
        skip = 1;
        return ZX_OK;
      }
      line = ZXformatText(format, {n1, d.id, ZXtext(d.setting ? "StNormClosed" : "StNormOpen"), YesNo(d.enabled),
                                   ZXtext(d.value ? "StClosed" : "StOpenStatus"),
                                   d.trig ? ZXtext("StXyes") : std::string(" ")});
      return ZX_OK;
    }
    case 5: {
      if (counter < 0 || static_cast<size_t>(counter) >= h.frequency.size()) {
        done = 1;
        return ZX_OK;
      }
      const ZXnatFreqDef& f = h.frequency[static_cast<size_t>(counter)];
      // The nominal frequency is shown truncated to a whole number, and the measured value only
      // when the channel is in use.
      line = ZXformatText(format, {n1, f.id, std::int64_t{static_cast<int>(rec->nominalFrequency)},
                                   std::int64_t{f.low}, YesNo(f.enabL), std::int64_t{f.high}, YesNo(f.enabH),
                                   f.inUse ? ZXfmtArg{std::to_string(f.val)} : ZXfmtArg{std::string(" ")},
                                   TriggerText(f.trigL, f.trigH)});
      return ZX_OK;
    }
    case 6: {
      if (counter < 0 || static_cast<size_t>(counter) >= h.events.size()) {
        done = 1;
        return ZX_OK;
      }
      line = ZXformatText(format, {n1, h.events[static_cast<size_t>(counter)]});
      return ZX_OK;
    }
    // An unknown section ends at once with no line.
    default:
      done = 1;
      return ZX_OK;
  }
}
