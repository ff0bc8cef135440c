// MVUploadStep: a recording's upload, from its first fetch to its list
// lines, as one step for the next poll.
#include "movan/unit/upload_step.h"

#include <algorithm>
#include <cstdio>

#include "movan/logs/event_log.h"
#include "movan/remote/remote_commands.h"
#include "movan/state/run_state.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace {

constexpr char kPrefix[] = "~";
constexpr char kSuffix[] = ".mvstep";

std::string StepFileName(const std::string& key) { return kPrefix + key + kSuffix; }

bool Has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The first line of a step file that counts the archive's faults.
constexpr char kArchiveFaults[] = "Archive faults: ";

// The most bytes of a step file (three lines: a count, an archive's path
// and Bundlex's status of at most 300 characters).
constexpr std::uint64_t kStepFileBound = 64 << 10;

// The text of a step file: the conversions that failed on the archive's
// own data, with the archive and Bundlex's last status, or the set its
// recording came as (the name of its configuration file, one line). Empty:
// a step a run left unended. A bare number (the earlier form, which counted
// failures of any cause) counts no fault. Any other text (a file cut short
// or written over by something else) is no step this program wrote: it
// counts no fault either, and is said (unknown).
struct StepText {
  int archiveFaults = 0;
  std::string archive;
  std::string status;
  bool cameAsAnotherSet = false;
  bool unknown = false;
};
// The one line of a step file that names the set a recording came as: a
// plain file name of a configuration file.
bool NamesASet(const std::vector<std::string>& lines) {
  if (lines.size() != 1 || lines[0].size() <= 4) return false;
  const std::string& name = lines[0];
  return MVRemote_IsPlainFileName(name) && tqv::text::EqualsNoCase(name.substr(name.size() - 4), ".cfg");
}
StepText ReadStepText(const std::string& stepFile) {
  StepText step;
  std::string text;
  if (!tqv::fs::ReadFileBytes(stepFile, text, {kStepFileBound, false})) {
    // Unreadable but there (too large, say): not this program's step.
    step.unknown = tqv::fs::IsFile(stepFile);
    return step;
  }
  std::vector<std::string> lines = tqv::text::SplitLines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return step;
  const std::string& first = lines[0];
  if (first.rfind(kArchiveFaults, 0) == 0) {
    step.archiveFaults = std::max(0, tqv::text::AtoI(first.substr(sizeof kArchiveFaults - 1)));
    if (lines.size() > 1) step.archive = lines[1];
    if (lines.size() > 2) step.status = lines[2];
  } else if (lines.size() == 1 && first.find_first_not_of("0123456789 ") == std::string::npos) {
    // The earlier form's count.
  } else if (NamesASet(lines)) {
    step.cameAsAnotherSet = true;
  } else {
    step.unknown = true;
  }
  return step;
}

// Writes the held step file's text whole. The file stays the one held
// (other programs wait for it) unless it has a second name, which is never
// written through: a fresh file then takes the step's name.
void WriteStepText(tqv::fs::WorkFileHold& hold, const std::vector<std::string>& lines) {
  hold.Replace(tqv::text::JoinLines(lines));
}

}  // namespace

bool MVStepFiles::IsPending(const std::string& key) const { return Has(pending, key); }
bool MVStepFiles::IsHeld(const std::string& key) const { return Has(held, key); }
bool MVStepFiles::IsSettled(const std::string& key) const { return Has(settled, key); }
const MVGivenUp* MVStepFiles::GivenUp(const std::string& key) const {
  for (const MVGivenUp& g : givenUp)
    if (g.key == key) return &g;
  return nullptr;
}

MVStepFiles MVStep_Find() {
  MVStepFiles files;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((std::string(kPrefix) + "*" + kSuffix).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return files;
  const size_t affixes = sizeof kPrefix - 1 + sizeof kSuffix - 1;
  do {
    const std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() <= affixes) continue;
    const std::string key = name.substr(sizeof kPrefix - 1, name.size() - affixes);
    if (StepFileName(key) != name) continue;  // the suffix in other letters
    // Held by a running program, or left by one that ended.
    tqv::fs::WorkFileHold probe;
    if (probe.Take(name)) {
      const StepText text = ReadStepText(name);
      if (text.unknown)
        MVLog_EventText("MVStep_Find: " + MVRun().currentPath + "\\" + name +
                        " holds no step of this program: its recording counts no fault and is fetched again");
      const bool givenUp = text.archiveFaults >= kMVConversionTries;
      (text.cameAsAnotherSet || givenUp ? files.settled : files.pending).push_back(key);
      if (givenUp) files.givenUp.push_back({key, text.archive, text.status});
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      files.held.push_back(key);
    }
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return files;
}

bool MVUploadStep::Begin(const std::string& key, bool pending) {
  m_hold.Release();
  m_key = key;
  m_path.clear();
  m_lines.clear();
  m_pending = pending;
  m_archiveFaults = 0;
  m_archive.clear();
  m_cameAs.clear();
  m_active = true;
  // A key no file can be named after is uploaded without a step file.
  const std::string name = StepFileName(key);
  if (!MVRemote_IsPlainFileName(name)) return true;
  if (m_hold.Take(name)) {
    m_path = name;
    const StepText text = ReadStepText(name);
    m_archiveFaults = text.archiveFaults;
    m_archive = text.archive;
    // A text this program does not know is said once: the step goes on as
    // one a run left unended.
    if (text.unknown) WriteStepText(m_hold, {});
    return true;
  }
  // Another running program is at this recording; a folder where no file
  // can be made fails the upload itself.
  if (GetLastError() != ERROR_SHARING_VIOLATION) return true;
  m_active = false;
  return false;
}

void MVUploadStep::AddLine(MVListFamily family, const std::string& line) { m_lines.emplace_back(family, line); }

int MVUploadStep::ArchiveFault(const std::string& archive, const std::string& status) {
  // The faults of another archive say nothing of this one.
  if (!tqv::text::EqualsNoCase(m_archive, archive)) m_archiveFaults = 0;
  m_archive = archive;
  ++m_archiveFaults;
  if (!m_path.empty()) WriteStepText(m_hold, {kArchiveFaults + std::to_string(m_archiveFaults), archive, status});
  return m_archiveFaults;
}

void MVUploadStep::End() {
  for (const auto& [family, line] : m_lines) {
    // The upload list is new with every run; a print or recorder line a
    // killed run wrote is in a list of the family already.
    if (m_pending && family != kMVListUpload) MVList_AppendOnce(family, line);
    else MVList_Append(family, line);
  }
  if (!m_path.empty() && !m_cameAs.empty()) WriteStepText(m_hold, {m_cameAs});
  else if (!m_path.empty()) m_hold.Remove();
  m_hold.Release();
  m_lines.clear();
  m_path.clear();
  m_active = false;
}

void MVUploadStep::Leave() {
  m_hold.Release();
  m_lines.clear();
  m_path.clear();
  m_active = false;
}
