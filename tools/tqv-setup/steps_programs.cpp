// The suite's programs at the places their callers look for them, as an
// installer puts them:
// - the zone plotter in the folder of Hexmire "Hexmirepath" (the client
//   starts Hexmire.exe from there);
// - the client in QmtBase "InstanceDir", where the tool starters look for
//   "QmtClient.exe";
// - each program of Reaper's kill list in the folder the list's group names
//   (the parameter tool's group in the folder of QmtBase "EnvironmentPath";
//   the configuration tool's group in KrtApp "InstanceDir" when that tool is
//   installed; its own program is not part of the suite and is left out);
// - Bundlex in Krt740 "InstalledDir" + "\Zip" (Movan starts it there);
// - Movan in its home folder, Kelcom with Dorvix in the Krt740 folder;
// - the evaluator Zentrix with its dialog file, its default template, a
//   Bundlex of its own and Distmill in "TQV\ZENTRIX" of the Krt740 folder:
//   its start folder, which must hold Bundlex, and beside "..\MOVAN";
// - Reaper with its kill list in the parameter tool's folder.
// Each is a copy of the machine's own (installed_files.h), so that it runs
// under its installed name: it finds the files of its own folder (Bundlex
// its job file) and Reaper sees it where its list names it. A refresh
// replaces a copy only while it is as set-up placed it. The windowed
// programs a person starts get one freedesktop entry each in the machine's
// folder "applications", starting them in their folder (desktop_entries.cpp).
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/installed_files.h"
#include "tools/tqv-setup/program_places.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

std::string Key(const char* sub) { return std::string(layout::kTqvKey) + "\\" + sub; }

// The names of one group of the kill list text: group 0 before any section
// line, 1 after "[KRT_FILES]"; program names without ".exe".
std::vector<std::string> KillListGroup(const std::string& text, int group) {
  std::vector<std::string> names;
  int current = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (line.empty()) continue;
    if (line.find('[') != std::string::npos) {
      current = line.find("[KRT_FILES]") != std::string::npos ? 1 : line.find("[NT_FILES]") != std::string::npos ? 2 : current;
      continue;
    }
    if (current != group) continue;
    if (line.size() > 4 && text::EqualsNoCase(line.substr(line.size() - 4), ".exe")) line.resize(line.size() - 4);
    names.push_back(line);
  }
  return names;
}

struct Counts {
  int placed = 0;
  int replaced = 0;
  int kept = 0;
  std::vector<std::string> skipped;  // listed names that are no program of the suite
  std::vector<std::string> notes;    // files kept as a person or a program left them
};

// Places the built file name at folder\name; false with *error set when it
// cannot.
bool PlaceFile(InstalledFiles& installed, const std::string& folder, const std::string& name, Counts* counts,
               std::string* error) {
  const std::string source = fs::JoinNative(BuiltProgramsDir(), name);
  if (!fs::NativeExists(source)) {
    counts->skipped.push_back(name);
    return true;
  }
  const InstalledFiles::Result r = installed.Place(source, fs::Join(folder, name));
  switch (r.outcome) {
    case InstalledFiles::Outcome::kPlaced: ++counts->placed; break;
    case InstalledFiles::Outcome::kReplaced: ++counts->replaced; break;
    case InstalledFiles::Outcome::kKept: ++counts->kept; break;
    case InstalledFiles::Outcome::kKeptOwn:
      ++counts->kept;
      counts->notes.push_back(r.note);
      break;
    case InstalledFiles::Outcome::kFailed: *error = r.note; return false;
  }
  return true;
}

}  // namespace

std::vector<ProgramPlace> ProgramPlaces() {
  const std::string hexmire = ReadText(Key("Hexmire"), "Hexmirepath", layout::kHexmireDir);
  const std::string environment = ReadText(Key("Qmt\\QmtBase"), "EnvironmentPath", layout::kEnvironmentFile);
  const std::string qmtListed = fs::ParentOf(environment);
  const std::string krtListed = ReadText(Key("Krt\\KrtApp"), "InstanceDir", "");
  const std::string krt740 = ReadText(Key("Krt740"), "InstalledDir", layout::kKrt740Dir);
  const std::string evaluator = fs::Join(krt740, "TQV\\ZENTRIX");
  const std::string qmt = ReadText(Key("Qmt\\QmtBase"), "InstanceDir", layout::kQmtDir);

  std::string killList;
  fs::ReadFileBytes(fs::Join(BuiltProgramsDir(), "KillList.TXT"), killList);

  std::vector<ProgramPlace> places = {
      {hexmire, "Hexmire", {}, "Hexmire zone plotter"},
      {fs::Join(krt740, "Zip"), "Bundlex", {}, nullptr},
      {fs::Join(krt740, "TQV\\MOVAN"), "Movan", {}, "Movan disturbance upload"},
      {krt740, "Kelcom", {}, nullptr},
      {krt740, "Dorvix", {}, nullptr},
      {evaluator, "Zentrix", {"zentrix_nt.bin", "NORMAL.TPL"}, "Zentrix disturbance evaluator"},
      {evaluator, "Bundlex", {}, nullptr},
      {evaluator, "Distmill", {}, nullptr},
      {qmt, "QmtClient", {}, nullptr},
      {qmt, "Reaper", {"KillList.TXT"}, "Reaper process stopper"},
  };
  for (const std::string& name : KillListGroup(killList, 0))
    places.push_back({qmtListed, name, {}, name == "Blockseek" ? "Blockseek function block finder" : nullptr});
  if (!krtListed.empty())
    for (const std::string& name : KillListGroup(killList, 1)) places.push_back({krtListed, name, {}, nullptr});
  return places;
}

StepResult StepPrograms() {
  Counts counts;
  std::string error;
  InstalledFiles installed;
  const auto placeAll = [&] {
    for (const ProgramPlace& p : ProgramPlaces()) {
      if (!PlaceFile(installed, p.folder, p.program, &counts, &error)) return false;
      for (const std::string& file : p.besides)
        if (!PlaceFile(installed, p.folder, file, &counts, &error)) return false;
    }
    return true;
  };
  // What was placed is recorded also when a later file failed.
  const bool placed = placeAll();
  std::string saveError;
  if (!installed.Save(&saveError) && placed) error = saveError;
  if (!placed || !saveError.empty()) return {false, error, counts.notes};
  std::string summary = text::Format("%d placed, %d replaced by the build's, %d kept", counts.placed,
                                     counts.replaced, counts.kept);
  if (!counts.notes.empty()) summary += text::Format(" (%zu as changed here)", counts.notes.size());
  if (!counts.skipped.empty()) {
    summary += "; not built here:";
    for (const auto& s : counts.skipped) summary += " " + s;
  }
  const StepResult entries = WriteDesktopEntries(ProgramPlaces());
  return {entries.ok, summary + "; " + entries.summary, counts.notes};
}

}  // namespace tqv::setup
