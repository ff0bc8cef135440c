// Header text of a display set and the COMTRADE header items.
#include "zentrix/records/zx_header_text.h"

#include <cmath>
#include <cstdio>

#include "platform/text/numbers.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"

namespace {

const char* const kDataObjects[ZX_HD_SECTIONS] = {"StHdUnitDt", "StHdAnaDt1", "StHdDigDt1", "StHdExtDt1",
                                                  "StHdMutDt1", "StHdFreqDt1", "StHdEveDt1"};
const char* const kHeadingObjects[ZX_HD_SECTIONS] = {nullptr,      "StHdAnaHd",  "StHdDigHd", "StHdExtHd",
                                                     "StHdMutHd",  "StHdFreqHd", "StHdEveHd"};
const int kHeadingCounts[ZX_HD_SECTIONS] = {0, 8, 6, 6, 6, 6, 2};

// A format handler that never ends a section cannot make the text endless.
constexpr int kMaxLinesPerRecord = 100000;

bool Put(std::FILE* f, const std::string& s) { return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size(); }

// The ratio column of a COMTRADE channel: the multiplier as the file gives
// it (0.01, not the single-precision value widened, whose three digits
// would be 0.01000) with 3 significant digits, in thousands for a unit
// with the prefix k or K, which the unit shown then leaves out (0.0305 kV
// reads 30.5 V), so that value and unit agree; any other unit as it is
// (a "k" elsewhere in it is no prefix). A ratio too small or too large for
// nine characters of fixed digits keeps its digits in exponent form
// (3.05e-05 Mvar, not 0.0 Mvar).
std::string RatioText(float multiplier, const std::string& fileUnit, std::string& unit) {
  double ratio = ZXdecimalOf(multiplier);
  unit = fileUnit;
  if (unit.size() > 1 && (unit[0] == 'k' || unit[0] == 'K')) {
    ratio *= 1000.0;
    unit.erase(0, 1);
  }
  const double magnitude = std::fabs(ratio);
  if (ratio == 0 || (magnitude >= 0.0001 && magnitude < 1e8)) return ZXnumFormat(ratio, 3);
  return tqv::text::Format("%.2e", ratio);
}

}  // namespace

int ZXrecHeaderLine(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line) {
  done = 0;
  skip = 0;
  line.clear();
  if (section < 0 || section >= ZX_HD_SECTIONS) return ZX_ERR_VALUE;
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_ARG;
  if (firstLine)
    rec->headerLine = 0;
  else
    ++rec->headerLine;
  std::string object = kDataObjects[section];
  if (section == ZX_HD_UNIT) object += std::to_string(rec->headerLine + 1);
  std::string format;
  ZXtextGet(object, format);
  const ZXformatOps* row = ZXformatRow(rec->path.format);
  if (!row || !row->headerItem) {
    done = 1;
    return 0;
  }
  return row->headerItem(id, firstLine, lineNumber, section, done, skip, line, format, rec->headerLine);
}

int ZXrecHeaderHeading(int heading, int section, int& done, std::string& line) {
  done = 0;
  line.clear();
  if (section < 0 || section >= ZX_HD_SECTIONS) return ZX_ERR_VALUE;
  if (heading < 0 || heading >= kHeadingCounts[section]) {
    done = 1;
    return 0;
  }
  ZXtextGet(std::string(kHeadingObjects[section]) + std::to_string(heading + 1), line);
  return 0;
}

int ZXsetWriteHeader(int setNumber, std::string& fileName) {
  ZXset* set = nullptr;
  if (ZXsetLookup(setNumber, set) != 1 || !set) return ZX_ERR_ARG;
  fileName = "HEADER.TMP";
  ZXpath path;
  ZXpathMake(path, fileName, ZXdirCurrent(), ZX_FMT_UNKNOWN);
  ZXatomicFile out(path, "wb", ZXatomicFile::kOwn);
  if (!out.ok()) return ZX_ERR_FILE;
  std::FILE* f = out.file();

  // Display set 0 keeps its labels in those of set 1.
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  std::string station, object;
  ZXsetGetStation(labelSet, station);
  if (!Put(f, ZXformatText(ZXtext("StHdStation"), {station}))) return ZX_ERR_FILE;
  ZXsetGetObject(labelSet, object);
  if (!object.empty() && !Put(f, ZXformatText(ZXtext("StHdObject"), {object}))) return ZX_ERR_FILE;

  for (int section = 0; section < ZX_HD_SECTIONS; ++section) {
    int lineNumber = 0;
    bool headed = false;
    for (int r = 0; r < set->count; ++r) {
      const int id = set->records[r];
      for (int n = 0; n < kMaxLinesPerRecord; ++n) {
        int done = 0, skip = 0;
        std::string line;
        int rc = ZXrecHeaderLine(id, n == 0 ? 1 : 0, lineNumber, section, done, skip, line);
        if (rc != 0) return rc;
        if (done) break;
        if (!skip) {
          if (!headed) {
            headed = true;
            for (int h = 0;; ++h) {
              int hdone = 0;
              std::string heading;
              ZXrecHeaderHeading(h, section, hdone, heading);
              if (hdone) break;
              if (!Put(f, heading)) return ZX_ERR_FILE;
            }
          }
          if (!Put(f, line)) return ZX_ERR_FILE;
        }
        ++lineNumber;
      }
    }
  }
  return out.Commit() ? 0 : 1;
}

int ZXrecHeaderItem(int id, int firstLine, int lineNumber, int section, int& done, int& skip, std::string& line,
                    const std::string& format, int counter) {
  done = 0;
  skip = 0;
  line.clear();
  ZXrecord* rec = nullptr;
  if (ZXrecLookup(id, rec) != 1 || !rec) return ZX_ERR_ARG;
  const int c = counter;
  switch (section) {
    case ZX_HD_UNIT:
      if (c == 0) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        ZXtimeSplit(rec->triggerTime, year, month, day, hour, minute, second, ms);
        std::string monthName = ZXtext("StMon" + std::to_string(month + 1));
        line = tqv::text::Format("%d %s %d  %02d:%02d:%02d.%03d\n", day, monthName.c_str(), year + 1900, hour, minute,
                                 second, ms);
      } else if (c == 3) {
        line = ZXpathFull(rec->path) + "\n";
      } else if (c == 7) {
        // Whole: a slow recording may hold more than 32767 ms before its
        // trigger, which 16 bits turned into a negative or a short time.
        const std::int64_t pre =
            rec->rate > 0 ? (static_cast<std::int64_t>(rec->triggerSample) - 1) * 1000 / rec->rate : 0;
        line = ZXformatText(format, {pre});
      } else if (c > 7) {
        done = 1;
      } else {
        skip = 1;
      }
      return 0;
    case ZX_HD_ANALOGUE: {
      if (c >= rec->anaCount) {
        done = 1;
        return 0;
      }
      ZXanaChan* chan = nullptr;
      if (ZXanaLookup(id, c + 1, chan) != 0 || !chan) return ZX_ERR_VALUE;
      std::string unit;
      const std::string ratio = RatioText(chan->scale, chan->unit, unit);
      const std::string blank = " ";
      // The character 32, a blank, stands where a native line has the "/"
      // of its ratio: the format takes it as a character (%c), so the ratio
      // and the unit stand apart ("0.0100   A").
      line = ZXformatText(format, {static_cast<std::int64_t>(lineNumber + 1), chan->name, ratio,
                                   std::int64_t{' '}, blank, unit, blank, blank, blank, blank, blank, blank,
                                   blank, blank, blank, blank});
      return 0;
    }
    case ZX_HD_DIGITAL: {
      if (c >= rec->digCount) {
        done = 1;
        return 0;
      }
      ZXdigChan* chan = nullptr;
      if (ZXdigLookup(id, c + 1, chan) != 0 || !chan) return ZX_ERR_VALUE;
      const std::string blank = " ";
      line = ZXformatText(format, {static_cast<std::int64_t>(lineNumber + 1), chan->name, blank, blank, blank, blank});
      return 0;
    }
    default:
      done = 1;
      return 0;
  }
}
