// MVZip_RunBundlex: a zipped recording unpacked, converted and named by
// Bundlex, and what Bundlex says of it.
#include "movan/remote/bundlex_handoff.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "common/bundlex_job_turn.h"
#include "common/bundlex_set_line.h"
#include "common/job_file_text.h"
#include "movan/logs/event_log.h"
#include "movan/remote/bundlex_status.h"
#include "movan/state/run_state.h"
#include "platform/base/win_errors.h"
#include "platform/fs/code_file.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace {

// Window messages go through at least this often while Bundlex runs.
constexpr DWORD kWaitSliceMs = 20;

std::string JobText(const std::string& zipFile) {
  const MVRunState& run = MVRun();
  bundlex::JobEntries e;
  e.zipMode = 2;  // unzip and convert
  e.zipFileName = run.currentPath + "\\" + zipFile;
  e.extractDir = run.currentPath;
  e.tempDir = run.installDir + "\\Tmp";
  e.convertComment = !run.earlierBuild;  // the earlier build writes no "ZipMode=3" comment
  return bundlex::JobFileText(e);
}

// The size of a file, 0 when there is none.
size_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<size_t>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// What Bundlex wrote into its log since `from`.
std::string LogSince(const std::string& log, size_t from) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(log, bytes) || bytes.size() <= from) return {};
  return bytes.substr(from);
}

// Takes this hand-off's turn at the job file of Bundlex's folder and
// writes the job there, waiting in line up to waitSeconds for the
// conversions before it, letting window messages through meanwhile. False
// when the turn did not come (GetLastError ERROR_SHARING_VIOLATION, or
// ERROR_CANCELLED when the program is being stopped) or the file cannot be
// written.
bool WriteJobInTurn(bundlex::JobFileTurn& turn, const std::string& folder, const std::string& text, int waitSeconds) {
  const auto slice = std::chrono::milliseconds(kWaitSliceMs);
  auto next = std::chrono::steady_clock::now() + slice;
  return turn.Write(folder, text, static_cast<unsigned>(std::max(waitSeconds, 0)) * 1000u, [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now < next) return true;
    next = now + slice;
    return MVApp_PumpMessages(0) != 0;
  });
}

// That text on one line, for the event log.
std::string OneLine(const std::string& logged) {
  std::string text;
  for (char c : logged) {
    if (c == '\r') continue;
    text += c == '\n' ? ' ' : c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.size() > 300 ? text.substr(0, 300) : text;
}

// The set Bundlex named in the folder (the last such line of what it
// logged): its configuration file's name there; empty when it named none.
std::string SetNamedIn(const std::string& logged, const std::string& folder) {
  std::string set;
  for (const std::string& line : tqv::text::SplitLines(logged)) {
    const std::string cfg = bundlex::SetNamedOn(line);
    const size_t sep = tqv::fs::LastSeparator(cfg);
    if (cfg.empty() || sep == std::string::npos || sep + 1 == cfg.size()) continue;
    if (tqv::text::EqualsNoCase(cfg.substr(0, sep), folder)) set = cfg.substr(sep + 1);
  }
  return set;
}

// The bytes of the file, or none when it cannot be read.
std::optional<std::string> BytesOf(const std::string& path) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(path, bytes)) return std::nullopt;
  return bytes;
}

// A fetched archive that Bundlex converted but left beside the set, as the
// set's archive had its name already (the recording converted once more
// after an earlier conversion was cut once the set was made): it goes when
// the set's archive holds the same bytes, and stays, said in the event log,
// when it holds others.
void DropArchiveTheSetHas(const std::string& folder, const std::string& zipFile, const std::string& set) {
  const size_t point = set.rfind('.');
  if (zipFile == "Dist.zip" || point == std::string::npos) return;
  const std::string archive = folder + "\\" + zipFile;
  const std::string setArchive = folder + "\\" + set.substr(0, point) + ".zip";
  if (tqv::text::EqualsNoCase(setArchive, archive) || !tqv::fs::IsFile(archive)) return;
  const auto bytes = BytesOf(archive);
  if (bytes && SizeOf(setArchive) == bytes->size() && bytes == BytesOf(setArchive)) DeleteFileA(archive.c_str());
  else MVLog_EventText("MVZip_RunBundlex: " + archive + " stays: the set's archive " + setArchive + " holds other bytes");
}

}  // namespace

int MVZip_RunBundlex(const std::string& zipFile, MVZipResult* result) {
  MVZipResult none;
  MVZipResult& outcome = result ? *result : none;
  outcome = MVZipResult{};
  const MVRunState& run = MVRun();
  const std::string folder = run.installDir + "\\Zip";
  // The job file is this hand-off's from its writing until its Bundlex has
  // ended: a conversion of another program there has its turn first.
  bundlex::JobFileTurn turn;
  if (!WriteJobInTurn(turn, folder, JobText(zipFile), run.bundlexWait)) {
    // A program being stopped gives its wait up as well.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_CANCELLED)
      MVLog_EventText("MVZip_RunBundlex: " + folder + "\\" + bundlex::kJobFileName +
                      " was held by another conversion; " + zipFile + " is not converted now");
    else
      MVLog_EventNumber(401);
    return 0;
  }
  const std::string log = folder + "\\Bundlex.log";
  const size_t loggedFrom = SizeOf(log);
  tqv::process::StartInfo start;
  start.program = folder + "\\Bundlex.exe";
  start.args = {"MVN"};
  start.currentDir = run.currentPath;
  start.showCommand = 0;  // hidden
  // The conversion is part of this upload: a poll that is killed takes
  // Bundlex with it, and the next poll converts the recording again.
  start.endsWithStarter = true;
  // The registry names the folder: a Bundlex there that another user may
  // change is not run as this user's, and one that is taken is started by
  // its canonical path (a missing one fails to start, as before).
  const std::string named = start.program;
  std::string refusal;
  if (const auto native = tqv::fs::ToNative(start.program)) {
    const tqv::fs::CodeFile code = tqv::fs::CheckCodeFile(*native);
    if (!code.missing) refusal = code.refusal;
    if (!code.path.empty()) start.program = code.path;
  }
  auto bundlex = refusal.empty() ? tqv::process::Process::Start(start) : std::nullopt;
  bool converted = false;
  if (bundlex) {
    // Waits for the process it started (not for any window of that title),
    // letting window messages through, and not for ever; it goes on as
    // soon as Bundlex has ended, not at the next whole second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(run.bundlexWait);
    bool ended = false;
    while (!(ended = bundlex->Wait(kWaitSliceMs)) && std::chrono::steady_clock::now() < end)
      if (!MVApp_PumpMessages(0)) break;
    const std::string archive = run.currentPath + "\\" + zipFile;
    if (!ended) {
      bundlex->Terminate(1);
      bundlex->Wait(5000);
      MVLog_EventText("MVZip_RunBundlex: Bundlex did not end in time with " + archive + " and was ended");
    } else {
      // Bundlex ends with 0 only when its job ran through, and names the
      // set it made in its log; why it did not stands in its log.
      const std::string logged = LogSince(log, loggedFrom);
      const DWORD code = bundlex->ExitCode();
      outcome.set = code == 0 ? SetNamedIn(logged, run.currentPath) : std::string();
      converted = !outcome.set.empty();
      // A job a status ended (exit code 1) may have ended on the archive's
      // own data; any other end is the run's.
      if (code == 1) outcome.archiveFault = MVZip_ArchiveFault(logged);
      if (!converted) {
        const std::string why = OneLine(logged);
        MVLog_EventText("MVZip_RunBundlex: " +
                        (code != 0 ? "Bundlex failed (" + std::to_string(code) + ") with " + archive
                                   : "Bundlex named no recording set for " + archive) +
                        (why.empty() ? ", and its log " + log + " says nothing" : ": " + why));
      }
    }
  } else {
    MVLog_EventText(refusal.empty() ? "MVZip_RunBundlex: Bundlex could not be started (" + named + ")"
                                    : "MVZip_RunBundlex: Bundlex is not started: " + refusal);
  }
  // The archive of a terminal's packets goes; a fetched archive stays (the
  // set has taken it under its own name, or a person keeps it).
  DeleteFileA("Dist.zip");
  if (converted) DropArchiveTheSetHas(run.currentPath, zipFile, outcome.set);
  return converted ? 1 : 0;
}
