// The suite's programs at the places their callers look for them, as an
// installer puts them:
// - the zone plotter in the folder of Hexmire "Hexmirepath" (the client
//   starts Hexmire.exe from there);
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
// A program is placed as a hard link to the built program (a copy when the
// machine lies on another file system), so that it runs under its installed
// name: it finds the files of its own folder (Bundlex its job file) and
// Reaper sees it where its list names it. A program already there is kept,
// unless the build made a newer one. The windowed programs a person starts
// get one freedesktop entry each in the machine's folder "applications",
// starting them in their folder (desktop_entries.cpp).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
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
  int kept = 0;
  std::vector<std::string> skipped;  // listed names that are no program of the suite
};

// Places the built file name at folder\name; false with *error set when it
// cannot.
bool PlaceFile(const std::string& folder, const std::string& name, Counts* counts, std::string* error) {
  const std::string source = fs::JoinNative(BuiltProgramsDir(), name);
  const std::string target = fs::Join(folder, name);
  if (!fs::NativeExists(source)) {
    counts->skipped.push_back(name);
    return true;
  }
  const auto native = fs::ToNative(target);
  if (!native) {
    *error = "no drive for " + target;
    return false;
  }
  if (!fs::MakeFolders(fs::ParentOf(*native))) {
    *error = "cannot create " + folder;
    return false;
  }
  if (fs::NativeExists(*native)) {
    // A time that cannot be read counts as the earliest.
    constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::min();
    const bool same = fs::IsSameFile(*native, source);
    const bool older =
        !same && fs::LastWriteTime(*native).value_or(kUnknown) < fs::LastWriteTime(source).value_or(kUnknown);
    if (!older) {
      ++counts->kept;
      return true;
    }
    fs::RemoveTree(*native);
  }
  if (!fs::MakeHardLink(source, *native) && !fs::CopyFileOver(source, *native)) {
    *error = "cannot place " + target + ": " + base::SystemMessageText(GetLastError());
    return false;
  }
  ++counts->placed;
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
      {ReadText(Key("Qmt\\QmtBase"), "InstanceDir", layout::kQmtDir), "Reaper", {"KillList.TXT"}, "Reaper process stopper"},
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
  for (const ProgramPlace& p : ProgramPlaces()) {
    if (!PlaceFile(p.folder, p.program, &counts, &error)) return {false, error};
    for (const std::string& file : p.besides)
      if (!PlaceFile(p.folder, file, &counts, &error)) return {false, error};
  }
  std::string summary = text::Format("%d placed, %d kept", counts.placed, counts.kept);
  if (!counts.skipped.empty()) {
    summary += "; not built here:";
    for (const auto& s : counts.skipped) summary += " " + s;
  }
  const StepResult entries = WriteDesktopEntries(ProgramPlaces());
  return {entries.ok, summary + "; " + entries.summary};
}

}  // namespace tqv::setup
