// The suite's programs at the places their callers look for them, as an
// installer puts them:
// - the parameter tool's programs in its folder, which all its registry
//   values name: QmtBase "InstanceDir" (the tool starters look for
//   "QmtClient.exe" there), the folder of "EnvironmentPath" (where Reaper
//   looks for the kill list's parameter tool group) and Hexmire
//   "Hexmirepath" (the client starts Hexmire.exe from there); a value a
//   person moved elsewhere gets its program there too;
// - the configuration tool's group of the kill list in KrtApp "InstanceDir"
//   (set-up writes it as that tool's installer does, where it is missing),
//   the tool's own program "Krt731" being its stand-in krt731-fake (a window
//   "KRT 731" that starts a program with its handle, as the tool starts
//   Kelcom): Reaper reports a listed file that is not there in a box at
//   every scan of the processes, so every name of the group must be a
//   file; the communication manager Linkhub with the Messenger there, else
//   in the Krt740 folder;
// - Bundlex in Krt740 "InstalledDir" + "\Zip" (Movan starts it there);
// - Movan in its home folder, Kelcom with Dorvix in the Krt740 folder;
// - the evaluator Zentrix with its dialog file, its default template, a
//   Bundlex of its own and Distmill in "TQV\ZENTRIX" of the Krt740 folder:
//   its start folder, which must hold Bundlex, and beside "..\MOVAN";
// - Reaper with its kill list in the parameter tool's folder;
// - the bus DDE server QRBBus in its folder beside its configuration file
//   (its service is installed from there: "QRBBus -install" names the copy
//   that runs it);
// - the SCADA system's objects the starter creates in their folder;
// - the shared libraries (the platform's and the in-process servers) and
//   the session broker tqv-sessiond in the machine's system folder.
// Each is a copy of the machine's own (installed_files.h), so that it runs
// under its installed name: it finds the files of its own folder (Bundlex
// its job file) and Reaper sees it where its list names it. Every copy that
// loads libraries finds them in the system folder of the machine it lies in
// (installed_run_path.h), so the machine runs nothing of the build, and a
// moved or copied machine runs its own. A refresh replaces a copy only while
// it is as set-up placed it. The windowed programs a person starts get one
// freedesktop entry each in the machine's folder "applications", starting
// them in their folder (desktop_entries.cpp).
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/installed_files.h"
#include "tools/tqv-setup/installed_run_path.h"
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

// The configuration tool's own program, named in Reaper's kill list, is
// outside the suite: its stand-in takes its name.
constexpr char kConfigurationTool[] = "Krt731";
constexpr char kConfigurationToolStandIn[] = "krt731-fake";

struct Counts {
  int placed = 0;
  int replaced = 0;
  int kept = 0;
  std::vector<std::string> skipped;  // listed names that are no program of the suite
  std::vector<std::string> notes;    // files kept as a person or a program left them
};

// Places the built file `built` (`name` when empty) at folder\name; false
// with *error set when it cannot.
bool PlaceFile(InstalledFiles& installed, const std::string& folder, const std::string& name, Counts* counts,
               std::string* error, const std::string& built = {}) {
  const std::string source = fs::JoinNative(BuiltProgramsDir(), built.empty() ? name : built);
  if (!fs::NativeExists(source)) {
    counts->skipped.push_back(name);
    return true;
  }
  const InstalledFiles::Result r = installed.Place(source, fs::Join(folder, name), LoadFromTheMachine);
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

std::string LibraryFolder() { return machine::SystemDir(); }

std::vector<ProgramPlace> ProgramPlaces() {
  const std::string hexmire = ReadText(Key("Hexmire"), "Hexmirepath", layout::kHexmireDir);
  const std::string environment = ReadText(Key("Qmt\\QmtBase"), "EnvironmentPath", layout::kEnvironmentFile);
  const std::string qmtListed = fs::ParentOf(environment);
  const std::string krtListed = ReadText(Key("Krt\\KrtApp"), "InstanceDir", "");
  const std::string krt740 = ReadText(Key("Krt740"), "InstalledDir", layout::kKrt740Dir);
  const std::string evaluator = fs::Join(krt740, "TQV\\ZENTRIX");
  std::string qmt = ReadText(Key("Qmt\\QmtBase"), "InstanceDir", layout::kQmtDir);
  while (qmt.size() > 3 && qmt.back() == '\\') qmt.pop_back();
  const std::string communication = krtListed.empty() ? krt740 : krtListed;

  std::string killList;
  fs::ReadFileBytes(fs::Join(BuiltProgramsDir(), "KillList.TXT"), killList);

  std::vector<ProgramPlace> places = {
      {qmt, "QmtClient", {}, nullptr},
      {qmt, "Reaper", {"KillList.TXT"}, "Reaper process stopper"},
  };
  for (const std::string& name : KillListGroup(killList, 0))
    places.push_back({qmtListed, name, {}, name == "Blockseek" ? "Blockseek function block finder" : nullptr});
  if (!krtListed.empty())
    for (const std::string& name : KillListGroup(killList, 1)) {
      const bool tool = text::EqualsNoCase(name, kConfigurationTool);
      places.push_back({krtListed, name, {}, nullptr, tool ? kConfigurationToolStandIn : ""});
    }
  const std::vector<ProgramPlace> more = {
      {hexmire, "Hexmire", {}, "Hexmire zone plotter"},
      {fs::Join(krt740, "Zip"), "Bundlex", {}, nullptr},
      {fs::Join(krt740, "TQV\\MOVAN"), "Movan", {}, "Movan disturbance upload"},
      {krt740, "Kelcom", {}, nullptr},
      {krt740, "Dorvix", {}, nullptr},
      {evaluator, "Zentrix", {"zentrix_nt.bin", "NORMAL.TPL"}, "Zentrix disturbance evaluator"},
      {evaluator, "Bundlex", {}, nullptr},
      {evaluator, "Distmill", {}, nullptr},
      {communication, "Linkhub", {}, nullptr},
      {communication, "Messenger", {}, nullptr},
      {layout::kQrbBusDir, "QRBBus", {}, "QRBBus bus DDE server"},
      {layout::kScadaDir, "UpdateQMTInstance", {}, nullptr},
      {layout::kScadaDir, "TrimoraRelease", {}, nullptr},
  };
  places.insert(places.end(), more.begin(), more.end());
  // One place for each program in each folder: the first (a listed program
  // named again, a value that names the folder of another).
  std::vector<ProgramPlace> out;
  for (ProgramPlace& p : places) {
    bool again = false;
    for (ProgramPlace& o : out) {
      if (!text::EqualsNoCase(o.folder, p.folder) || !text::EqualsNoCase(o.program, p.program)) continue;
      again = true;
      if (!o.title) o.title = p.title;
      for (const std::string& b : p.besides) o.besides.push_back(b);
    }
    if (!again) out.push_back(std::move(p));
  }
  return out;
}

std::string InstalledProgram(const std::string& program) {
  for (const ProgramPlace& p : ProgramPlaces())
    if (text::EqualsNoCase(p.program, program)) return fs::Join(p.folder, p.program);
  return {};
}

std::string InstalledLibrary(const std::string& fileName) { return fs::Join(LibraryFolder(), fileName); }

namespace {

// The shared libraries of the build and the session broker: what every
// installed program loads or starts from the machine's system folder.
std::vector<std::string> LibraryFiles() {
  std::vector<std::string> names = {"tqv-sessiond"};
  std::vector<fs::FolderEntry> entries;
  fs::ListFolder(BuiltProgramsDir(), false, entries);
  for (const fs::FolderEntry& e : entries)
    if (e.kind == fs::EntryKind::kFile && e.name.size() > 3 && e.name.compare(e.name.size() - 3, 3, ".so") == 0)
      names.push_back(e.name);
  return names;
}

}  // namespace

StepResult StepPrograms() {
  Counts counts;
  std::string error;
  InstalledFiles installed;
  const auto placeAll = [&] {
    for (const std::string& library : LibraryFiles())
      if (!PlaceFile(installed, LibraryFolder(), library, &counts, &error)) return false;
    for (const ProgramPlace& p : ProgramPlaces()) {
      if (!PlaceFile(installed, p.folder, p.program, &counts, &error, p.built)) return false;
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
  std::vector<std::string> notes = counts.notes;
  if (!PointCopiesAtTheMachine(&notes, &error)) return {false, error, notes};
  const StepResult entries = WriteDesktopEntries(ProgramPlaces());
  notes.insert(notes.end(), entries.notes.begin(), entries.notes.end());
  return {entries.ok, summary + "; " + entries.summary, notes};
}

}  // namespace tqv::setup
