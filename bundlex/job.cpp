#include "bundlex/job.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "bundlex/comtrade_ascii.h"
#include "bundlex/header_convert.h"
#include "bundlex/job_file.h"
#include "bundlex/log.h"
#include "bundlex/recording_set.h"
#include "bundlex/registry_reader.h"
#include "bundlex/status.h"
#include "common/bundlex_set_line.h"
#include "common/comtrade_file_type.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_turn.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"

namespace bundlex {
namespace {

// The evaluator's job file is the one beside the program; the other
// callers' is in the installation's ZIP folder.
std::string ProgramJobFile(const JobEnvironment& env) { return tqv::fs::Join(env.programDir, "Bundlex.ini"); }

// The data file of a conversion (kind 3): the configuration file's name up
// to the point of its ".CFG", then "DAT" (looked for in the file name, not
// in folders); empty without one.
std::string DataFileOf(const std::string& cfg) {
  const size_t sep = tqv::fs::LastSeparator(cfg);
  const size_t nameAt = sep == std::string::npos ? 0 : sep + 1;
  const size_t at = tqv::text::UpperAnsi(cfg).find(".CFG", nameAt);
  return at == std::string::npos ? std::string() : cfg.substr(0, at + 1) + "DAT";
}

constexpr const char* kWorkNames[] = {"Dist.cfg", "Dist.dat", "Dist.hdr", "Dist.zth", "Dist.ztx"};

void MakeFolders(const std::string& path) {
  if (auto native = tqv::fs::ToNative(path)) tqv::fs::MakeFolders(*native);
}

// A work folder of a run holds this file, held by the run while it works
// there (tqv::fs::WorkFileHold) and removed when the run keeps the folder
// for good: a work folder with the file and nobody holding it is what a
// killed run, or one that converted nothing, left.
constexpr char kWorkHold[] = "~Bundlex.run";
// Work folders are "~Bundlex<pid>_<n>".
constexpr char kWorkPrefix[] = "~Bundlex";

// A new folder of this run inside the extract folder: the archive is
// unpacked and converted there, so no file of the extract folder is taken
// for a work file and no work file of another run is touched. The run
// holds it through `hold`.
std::string MakeWorkFolder(const std::string& extractDir, tqv::fs::WorkFileHold& hold) {
  for (unsigned i = 0; i < 1000; ++i) {
    std::string dir = tqv::fs::Join(extractDir, tqv::fs::WorkFolderName(kWorkPrefix, i));
    if (tqv::fs::MakeHeldWorkFolder(dir, kWorkHold, hold)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// Whether the work folder holds anything but its hold file.
bool HoldsFiles(const std::string& work) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(tqv::fs::Join(work, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool holds = false;
  do {
    const std::string name = fd.cFileName;
    holds = name != "." && name != ".." && name != kWorkHold;
  } while (!holds && FindNextFileA(h, &fd));
  FindClose(h);
  return holds;
}

// Ends the run's work folder, held through hold; true when it is gone. The
// set of a converted recording has its names in the extract folder
// already: the work files go, and whatever else the archive held stays in
// the work folder, which is kept for a person (its hold file goes, so no
// later run removes it). A run that converted nothing keeps its folder as it
// is, hold file and all: the next job in the extract folder removes it as
// it removes what a killed run left, so failed runs' folders do not pile
// up. An empty folder goes, its hold file last.
bool FinishWorkFolder(const std::string& work, bool converted, tqv::fs::WorkFileHold& hold) {
  if (converted)
    for (const char* name : kWorkNames) DeleteFileA(tqv::fs::Join(work, name).c_str());
  if (!HoldsFiles(work)) return tqv::fs::RemoveHeldWorkFolder(work, kWorkHold, hold);
  if (converted) DeleteFileA(tqv::fs::Join(work, kWorkHold).c_str());
  hold.Release();
  return false;
}

// What earlier runs left in the extract folder: the work folders of runs
// killed mid-way or that converted nothing ("~Bundlex<pid>_<n>" with a hold
// file nobody holds), with everything in them, and what killed runs left
// of such folders. Folders of runs still at work, folders kept for good and
// every other file stay. A hold file that is no regular file (a pipe put
// there) is passed over and named in the log once; the job goes on.
void RemoveAbandonedWorkFiles(const std::string& extractDir, const std::string& logFile) {
  tqv::fs::RemoveAbandonedWorkFolders(extractDir, kWorkPrefix, kWorkHold,
                                      [&](const std::string& line) { WriteLog(logFile, line, true); });
}

class Run {
 public:
  explicit Run(const JobEnvironment& env) : env_(env), krt740_(env.word == "KRT740") {}

  std::string Start() {
    std::string workDir;
    if (env_.word != "ZTX") {
      std::string status = ReadRegistry();
      if (!IsOk(status)) return status;
      workDir = installedDir_ + "\\ZIP";
      paths_.jobFile = workDir + "\\Bundlex.ini";
      paths_.logFile = workDir + "\\Bundlex.log";
    } else {
      paths_.jobFile = ProgramJobFile(env_);
      paths_.logFile = tqv::fs::Join(env_.programDir, "Bundlex.log");
    }

    std::string mode, zipFile, filter, sourceDir, extractDir, tempDir;
    if (!Read("ZipMode", mode) || !Read("ZipFileName", zipFile)) return ended_;
    // What killed runs left where this job works goes first, whatever
    // becomes of the job.
    if (std::string folder; IsOk(jobFile_->Value("ExtractDir", folder)) && tqv::fs::IsFolder(folder))
      RemoveAbandonedWorkFiles(folder, paths_.logFile);
    if (mode != "0" && !IsRegularFile(zipFile)) return End(zipFile + kLineBreak + kPathNotFound);
    if (!Read("FileFilter", filter)) return ended_;
    if (mode == "0") {
      if (!Read("SourceDir", sourceDir)) return ended_;
      if (!tqv::fs::IsFolder(sourceDir)) return End(sourceDir + kLineBreak + kPathNotFound);
    }
    if (!Read("ExtractDir", extractDir)) return ended_;
    if (!tqv::fs::IsFolder(extractDir)) return End(extractDir + kLineBreak + kPathNotFound);
    if (!Read("TempDir", tempDir)) return ended_;
    if (!tqv::fs::IsFolder(tempDir)) MakeFolders(tempDir);

    if (mode == "0") {
      const bool packed = ZipCall(kZipPack, {{kZipRecurse, tqv::com::Variant::Bool(true)},
                                             {kZipFileName, tqv::com::Variant::StrAnsi(zipFile)},
                                             {kZipFileFilter, tqv::com::Variant::StrAnsi(filter)},
                                             {kZipSourceDir, tqv::com::Variant::StrAnsi(sourceDir)},
                                             {kZipTempDir, tqv::com::Variant::StrAnsi(tempDir)},
                                             {kZipReplaceArchive, tqv::com::Variant::Bool(true)}});
      return packed ? kOk : ended_;
    }

    std::string cfg, dat, work;
    if (mode == "3") {
      cfg = zipFile;
      dat = DataFileOf(zipFile);
      // The data file's text of a conversion killed mid-way goes (its
      // temporary beside it); nothing else of the folder.
      if (!dat.empty()) tqv::fs::RemoveStaleTemporaries(std::string_view(dat));
    } else {
      // Kind 1 unpacks into the extract folder; kind 2 into a work folder
      // of its own from which the converted set is named into it.
      std::string target = extractDir;
      if (mode != "1") {
        work = MakeWorkFolder(extractDir, workHold_);
        if (work.empty()) return End(FunctionFailure(kProcStart, kPermissionDenied));
        work_ = work;
        target = work;
      }
      const bool unpacked = ZipCall(kZipUnpack, {{kZipFileName, tqv::com::Variant::StrAnsi(zipFile)},
                                                 {kZipFileFilter, tqv::com::Variant::StrAnsi(filter)},
                                                 {kZipExtractDir, tqv::com::Variant::StrAnsi(target)},
                                                 {kZipTempDir, tqv::com::Variant::StrAnsi(tempDir)}});
      if (!unpacked) return ended_;
      if (mode == "1") return kOk;
      cfg = tqv::fs::Join(work, "Dist.cfg");
      dat = tqv::fs::Join(work, "Dist.dat");
    }

    // A data file that is there but no regular file is refused, not opened.
    if (!dat.empty() && tqv::fs::Exists(dat) && !IsRegularFile(dat)) return End(dat + kLineBreak + kPathNotFound);
    if (!dat.empty() && IsRegularFile(cfg) && IsRegularFile(dat)) {
      std::string type;
      std::string status = ReadCfgFile(cfg, type);
      if (!IsOk(status)) return End(status);
      if (comtrade::DataFileTypeOf(type) == comtrade::DataFileType::kBinary) {
        status = ConvertDatToAscii(dat, cfg);
        if (!IsOk(status)) return End(status);
        if (env_.word != "ZTX") {
          status = RewriteCfgAscii(cfg);
          if (!IsOk(status)) return End(status);
        }
      }
    }
    if (mode == "3") return kOk;

    const std::string hdr = tqv::fs::Join(work, "Dist.hdr");
    if (tqv::fs::IsFile(hdr)) {
      DecimalSeparator separator;
      GetDecimalSeparator(separator);
      RecordingFiles files;
      files.relayHeader = hdr;
      files.configuration = cfg;
      files.data = dat;
      files.convertedHeader = tqv::fs::Join(work, "Dist.zth");
      files.archive = zipFile;
      files.extractDir = extractDir;
      RecordingContext context;
      context.identity = identity_;
      context.installedDir = installedDir_;
      context.logFile = paths_.logFile;
      std::string setName;
      bool named = false;
      std::string status = ConvertRecording(files, context, setName, &named);
      if (!IsOk(status)) return End(status);
      // A set whose files could not all be named keeps what was unpacked.
      if (named) {
        DeleteFileA(hdr.c_str());
        converted_ = true;
        // The upload program learns from the log which set it got (the
        // configuration tool's recordings go onto the upload list).
        if (env_.word != "ZTX" && !krt740_) Log(SetNamedText(setName + ".cfg"));
      }
    }
    return kOk;
  }

  // Ends the run's work folder (FinishWorkFolder); one that stays is named
  // in the log.
  void Finish() {
    if (!work_.empty() && !FinishWorkFolder(work_, converted_, workHold_))
      Log(std::string(kFilesKept) + kLineBreak + work_);
    workHold_.Release();
  }

  void Log(const std::string& text) {
    if (!paths_.logFile.empty()) WriteLog(paths_.logFile, text, true);
  }

 private:
  std::string ReadRegistry() {
    const std::string log = RegistryLogPath();
    auto read = [&](const char* key, const char* name, std::string& value) {
      std::string status = ReadRegistryValue(HKEY_LOCAL_MACHINE, key, name, value);
      if (!IsOk(status)) WriteLog(log, status + kLineBreak + key + "\\" + name, true);
      return status;
    };
    std::string installed = read(kKrt740Key, "InstalledDir", installedDir_);
    read(kKrt740FtpKey, "StationId", identity_.stationId);
    read(kKrt740FtpKey, "ObjectId", identity_.objectId);
    read(kKrt740FtpKey, "UnitId", identity_.unitId);
    read(kKrt740FtpKey, "UnitDir", identity_.unitDir);
    identity_.krt740 = krt740_;
    if (!IsOk(installed) || installedDir_.empty()) {
      // Without the installation folder there is no work folder to find the
      // job in: the run ends here.
      const std::string status = std::string(kPathNotFound) + kLineBreak + kKrt740Key + "\\InstalledDir";
      WriteLog(log, status, true);
      ended_ = status;
      return status;
    }
    return kOk;
  }

  bool Read(const char* key, std::string& value) {
    if (!jobFile_) jobFile_.emplace(paths_.jobFile);
    std::string status = jobFile_->Value(key, value);
    if (IsOk(status)) return true;
    End(status);
    return false;
  }

  std::string End(const std::string& status) {
    Log(status);
    ended_ = status;
    return status;
  }

  bool Zip() {
    if (zip_) return true;
    std::string failure;
    zip_ = env_.makeZipClient ? env_.makeZipClient(failure) : CreateZipControl(failure);
    if (zip_) return true;
    End(FunctionFailure(kProcStart, failure));
    return false;
  }

  // A failing call of the zip control is a run-time failure of the start.
  bool ZipStep(const std::string& status) {
    if (IsOk(status)) return true;
    End(FunctionFailure(kProcStart, status));
    return false;
  }

  // Makes the zip control (once), sets its properties in order and calls
  // method; false at the first step that fails (the run has ended then).
  bool ZipCall(LONG method, std::initializer_list<std::pair<LONG, tqv::com::Variant>> properties) {
    if (!Zip()) return false;
    for (const auto& [id, value] : properties)
      if (!ZipStep(zip_->Put(id, value))) return false;
    return ZipStep(zip_->Call(method));
  }

  const JobEnvironment& env_;
  bool krt740_;
  JobPaths paths_;
  std::optional<JobFileReader> jobFile_;  // read at the first key asked for
  std::string installedDir_;
  HeaderIdentity identity_;
  std::unique_ptr<ZipClient> zip_;
  std::string work_;
  tqv::fs::WorkFileHold workHold_;  // the work folder's, while the run works there
  bool converted_ = false;
  std::string ended_;
};

}  // namespace

std::string RegistryLogPath() {
  char cwd[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  if (n >= 2 && n < sizeof cwd && cwd[1] == ':') return std::string(cwd, 2) + "\\Krt740.log";
  return "C:\\Krt740.log";
}

JobOutline OutlineJob(const JobEnvironment& env) {
  JobOutline outline;
  if (env.word != "ZTX") return outline;
  JobFileReader jobFile(ProgramJobFile(env));
  std::string mode, cfg;
  if (!IsOk(jobFile.Value("ZipMode", mode))) {
    outline.endsAtOnce = true;
    return outline;
  }
  if (mode != "3") return outline;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const std::string dat = IsOk(jobFile.Value("ZipFileName", cfg)) ? DataFileOf(cfg) : std::string();
  if (dat.empty() || !GetFileAttributesExA(dat.c_str(), GetFileExInfoStandard, &data)) {
    outline.endsAtOnce = true;  // nothing to convert: the run ends with its check
    return outline;
  }
  const unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  outline.endsAtOnce = bytes < kAtOnceBytes;
  return outline;
}

std::string RunJob(const JobEnvironment& env) {
  Run run(env);
  std::string status;
  try {
    status = run.Start();
  } catch (const std::exception& e) {
    status = FunctionFailure(kProcStart, e.what());
    run.Log(status);
  }
  run.Finish();
  return status;
}

}  // namespace bundlex
