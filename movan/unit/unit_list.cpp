#include "movan/unit/unit_list.h"

#include <cstdio>
#include <set>

#include "movan/logs/event_log.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "movan/unit/entry_times.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::Format;

constexpr char kData[] = "MVN-DATA.TMP";
constexpr char kRef[] = "MVN-REF.TMP";

struct StationFiles {
  std::string data, ref;  // the station's files, "" when none
};

StationFiles& Station() {
  static StationFiles files;
  return files;
}

// Writes a list file ("w" anew, "a" at its end) as a work file of the
// folder: never through a link or anything else under its name.
bool WriteText(const std::string& path, const std::string& text, const char* mode, const char* caller) {
  std::FILE* f =
      *mode == 'a' ? MVFile_AppendToWorkFile(path.c_str(), caller) : MVFile_CreateWorkFile(path.c_str(), caller);
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return true;
}

void Put(std::string& line, size_t column, const std::string& text, size_t width = std::string::npos) {
  const std::string t = text.substr(0, width);
  if (line.size() < column + t.size()) line.resize(column + t.size(), ' ');
  line.replace(column, t.size(), t);
}

constexpr char kLetters[] = "RHEDGT";

}  // namespace

int MVUnitList_CreateFiles() {
  const std::string dir = MVRun().currentPath;
  const std::string data = tqv::fs::Join(dir, kData);
  const std::string ref = tqv::fs::Join(dir, kRef);
  for (const std::string& path : {data, ref}) {
    if (!WriteText(path, "", "w", "MVUnitList_CreateFiles")) {
      MVLog_FileError(path.c_str());
      return 0;
    }
  }
  Station() = {data, ref};
  return 1;
}

void MVUnitList_Close() { Station() = {}; }

int MVUnitList_LetterSlot(short kind) {
  switch (kind) {
    case 1: case 5: return 0;
    case 2: case 6: return 1;
    case 3: case 7: return 2;
    case 4: case 8: return 3;
    case 9: case 10: return 4;
    case 11: case 12: return 5;
    default: return -1;
  }
}

std::string MVUnitList_Format(const MVUnitListLine& l) {
  std::string line(75, ' ');
  Put(line, 0, l.date, 6);
  Put(line, 10, MVEntry_ZeroPadded(l.number, 3), 3);
  if (l.ownNumber >= 0) Put(line, 14, Format("%d", l.ownNumber), 4);
  Put(line, 19, l.local, 6);
  Put(line, 28, l.remote, 6);
  if (l.markNew) line[35] = 'N';
  Put(line, 37, l.time, 12);
  Put(line, 50, l.trigger, 13);
  Put(line, 64, l.faultDistance, 7);
  Put(line, 72, l.faultLoop, 2);
  line.resize(75, ' ');
  return line + l.fileName + "\n";
}

std::string MVUnitList_FormatOverview(const std::string& object, const std::string& unit, int local, int remote,
                                      int newer) {
  std::string line(63, ' ');
  Put(line, 0, object, 30);
  Put(line, 31, unit, 30);
  line.resize(63, ' ');
  line += Format("%3d", local);
  line += "    ";
  line += Format("%3d", remote);
  line += Format("%3d\n", newer);
  return line;
}

void MVUnitList_WriteUnit(const std::vector<MVEntry>& joined, bool unitListAction) {
  const MVRunState& run = MVRun();
  const std::string dir = run.currentPath;
  const std::string data = tqv::fs::Join(dir, kData);
  const std::string ref = tqv::fs::Join(dir, kRef);
  std::string dataText, refText;
  const bool terminalStation = run.stationType == 0;
  const bool lstMode = run.unitMode == 8;
  for (size_t i = 0; i < joined.size();) {
    size_t end = i;
    while (end < joined.size() && joined[end].key == joined[i].key) ++end;
    MVUnitListLine l;
    l.local.assign(6, ' ');
    l.remote.assign(6, ' ');
    MVEntry times = MVEntry_TimesOfKey(joined, i, end);
    l.date = times.date.empty() ? joined[i].key.substr(0, 6) : times.date;
    // The key's number; a key without one (a configuration file's name)
    // takes the recording number of its file.
    const std::string number = joined[i].key.size() > 6 ? joined[i].key.substr(6) : "";
    const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    l.number = digits ? tqv::text::AtoI(number) : times.recordNumber;
    l.time = times.time;
    l.trigger = times.trigger;
    l.faultDistance = times.faultDistance;
    l.faultLoop = times.faultLoop;
    l.fileName = joined[i].fileName;
    for (size_t k = i; k < end; ++k) {
      const MVEntry& e = joined[k];
      const int slot = MVUnitList_LetterSlot(e.kind);
      const bool remote = e.kind == 5 || e.kind == 6 || e.kind == 7 || e.kind == 8 || e.kind == 10 || e.kind == 12;
      if (slot >= 0) (remote ? l.remote : l.local)[slot] = kLetters[slot];
      if (remote && unitListAction && terminalStation && l.ownNumber < 0) l.ownNumber = e.terminal.number;
      if (remote && lstMode &&
          ((e.kind == 6 && terminalStation) || (e.kind == 5 && !terminalStation) || e.kind == 7 || e.kind == 10))
        l.markNew = true;
    }
    dataText += MVUnitList_Format(l);
    refText += dir + ";" + joined[i].key + ";" + joined[i].fileName + "\n";
    i = end;
  }
  if (dataText.empty()) return;
  WriteText(data, dataText, "w", "MVUnitList_WriteUnit");
  WriteText(ref, refText, "w", "MVUnitList_WriteUnit");
}

void MVUnitList_WriteOverview(const std::vector<MVEntry>& local, const std::vector<MVEntry>& remote) {
  const StationFiles& files = Station();
  if (files.data.empty()) return;
  const MVRunState& run = MVRun();
  const int remoteCount = run.unitKind == 1 ? static_cast<int>(remote.size()) : static_cast<int>(remote.size()) / 2;
  std::set<std::string> newer;
  const std::string last = MVEntry_Comparable(run.lastConnectDate, run.lastConnectTime);
  for (size_t i = 0; i < local.size();) {
    size_t end = i;
    while (end < local.size() && local[end].key == local[i].key) ++end;
    MVEntry times = MVEntry_TimesOfKey(local, i, end);
    if (MVEntry_Comparable(times.date, times.time) > last) newer.insert(local[i].key);
    i = end;
  }
  WriteText(files.data,
            MVUnitList_FormatOverview(run.objectName, run.unitDisplayName, static_cast<int>(local.size()),
                                      remoteCount, static_cast<int>(newer.size())),
            "a", "MVUnitList_WriteOverview");
  WriteText(files.ref, run.currentPath + "\n", "a", "MVUnitList_WriteOverview");
}
