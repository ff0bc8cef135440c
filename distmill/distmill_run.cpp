// Distmill's run: job file, the time-stamp path, the conversion.
#include <cerrno>
#include <string>
#include <vector>

#include "distmill/distmill.h"
#include "distmill/distmill_window.h"
#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_set.h"

namespace {

std::string InFolder(const std::string& folder, const std::string& name) { return tqv::fs::Join(folder, name); }

// The files a save of that format to the name writes, its main file
// (configuration, header or recorder file) first.
std::vector<ZXpath> TargetFiles(const std::string& name, const std::string& dir, int format) {
  ZXpath target;
  ZXpathMake(target, name, dir, format);
  return ZXformatTargetFiles(target);
}

// True when a save of that format to the name has been made: its main file
// exists, which a save puts in place only together with the others.
bool Written(const std::string& name, const std::string& dir, int format) {
  return ZXpathExists(TargetFiles(name, dir, format).front());
}

// The system's error of the write that failed last: what the platform's
// file functions set, else what the system call itself said (the record
// store writes through stdio streams); 0 when neither says anything.
DWORD WriteError() {
  const DWORD set = GetLastError();
  if (set != ERROR_SUCCESS) return set;
  return errno != 0 ? tqv::fs::Win32FromErrno(errno) : ERROR_SUCCESS;
}

// "cannot write <output as the job file names it>: <the system's text>".
std::string CannotWrite(const DistmillJob& job, DWORD error) {
  std::string text = tqv::base::SystemMessageText(error);
  if (text.empty()) text = "error " + std::to_string(error);
  return "cannot write " + tqv::fs::Join(job.outputPath, job.outputFile) + ": " + text;
}

// Why a file of the run was refused, after its message: ": it is a pipe,
// not a file"; nothing for a file that is not there (the message says so).
std::string Refused(const tqv::fs::ReadRefusal& why) {
  if (!why || why.kind == tqv::fs::ReadRefusal::Kind::kMissing) return {};
  return ": it " + why.Text();
}

// Why the conversion failed, after the input's path: what the record store
// said (the reasons' table, zx_reason.h), else a write that failed, else
// why the BINARY hand-off failed, else the words of the code.
std::string WhyNotConverted(int rc, const DistmillJob& job, DWORD writeError) {
  if (const ZXreason* why = ZXreasonFor(rc)) return why->text;
  if (writeError != ERROR_SUCCESS) return CannotWrite(job, writeError);
  if (std::string why = ZXbundlexFailure(); !why.empty()) return why;
  return ZXcodeWords(rc);
}

// The end of a run: the window goes, the exit code tells the caller.
int End(int code) {
  DistWinClose();
  return code;
}

}  // namespace

int DistmillConvert(std::string_view inName, std::string_view inDir, int inFormat, std::string_view outName,
                    std::string_view outDir, int outFormat, DWORD* writeError) {
  ZXsetConverterMode(true);
  int rc = ZXsetOpenFile(0, inName, inDir, inFormat);
  if (rc == 0) {
    // The error of this save, not one that a look before it left.
    SetLastError(ERROR_SUCCESS);
    errno = 0;
    rc = ZXsetSaveAs(0, outName, outDir, outFormat);
    if (rc != 0 && writeError) *writeError = WriteError();
  }
  ZXsetClose(0);
  return rc;
}

int DistmillMain() {
  ZXdirStartSave();
  DistWinOpen();
  if (!DistWinPump()) return End(1);

  std::string jobText;
  tqv::fs::ReadRefusal refused;
  if (!tqv::fs::ReadFileBytes("KLF_CONV.INI", jobText, {kDistmillSmallFileBound}, &refused)) {
    DistmillLog("Can't open file KLF_CONV.INI" + Refused(refused));
    return End(1);
  }
  DistmillJob job = DistmillParseJob(jobText);
  if (!DistWinPump()) return End(1);

  // A recorder's time-stamp file: first made into a native recording.
  std::string stampFile, sampleFile;
  std::vector<std::string> made;  // what this run wrote, removed when it fails
  auto fail = [&](const std::string& message) {
    for (const std::string& f : made) DeleteFileA(f.c_str());
    DistmillLog(message);
    return End(1);
  };
  // A COMTRADE recording is named by its configuration file: its data file
  // named instead would be taken for a recorder's time-stamp file.
  if (job.inputType == ZX_FMT_COMTRADE && job.inputFile.find(".DAT") != std::string::npos) {
    const std::string cfg = job.inputFile.substr(0, job.inputFile.rfind('.')) + ".CFG";
    ZXreasonSet(ZX_ERR_ARG, ZXwhy::jobNamesData, cfg.c_str());
    return fail(tqv::text::Format("%s %s\\%s: %s", "Can't convert input file", job.inputPath.c_str(),
                                  job.inputFile.c_str(), ZXreasonFor(ZX_ERR_ARG)->text.c_str()));
  }
  if (job.inputFile.find(".DAT") != std::string::npos) {
    const size_t point = job.inputFile.find('.');
    if (point == std::string::npos || point == 0) {
      DistmillLog("Error when creating ZTH file name from REC file");
      return End(1);
    }
    const std::string base = job.inputFile.substr(0, point);
    stampFile = InFolder(job.inputPath, base + ".dat");
    DistmillStamp stamp;
    if (!tqv::fs::Exists(stampFile) || DistmillStampName(stampFile, base, stamp, &refused) != 0) {
      DistmillLog(tqv::text::Format("%s %s", "Can't open input file", stampFile.c_str()) + Refused(refused));
      return End(1);
    }
    const std::string header = InFolder(job.inputPath, stamp.headerName);
    const std::string headerBase = stamp.headerName.substr(0, stamp.headerName.rfind('.'));
    const std::string samples = InFolder(job.inputPath, headerBase + ".ztx");
    // The recording of this time stamp is there already: nothing to do (the
    // recorder's files stay; they may hold another recording). A header
    // without that recording is what a stopped run left: it is made anew.
    const std::string output = headerBase + ".cfg";
    if (tqv::fs::Exists(header) && (job.inputType == job.outputType
                               ? tqv::fs::Exists(samples)
                               : Written(output, job.outputPath, job.outputType)))
      return End(0);
    const std::string templ = InFolder(job.inputPath, "dist000.zth");
    if (DistmillRewriteHeader(templ, stamp, header, &refused) != 0)
      return fail(tqv::text::Format("%s %s", "Can't copy input file", templ.c_str()) + Refused(refused));
    made.push_back(header);
    sampleFile = InFolder(job.inputPath, job.outputFile);
    if (DistmillSwapBytes(sampleFile, samples, &refused) != 0)
      return fail(tqv::text::Format("%s %s", "Can't convert input file", sampleFile.c_str()) + Refused(refused));
    made.push_back(samples);
    job.inputFile = stamp.headerName;
    job.outputFile = output;
  }

  if (job.inputType != job.outputType) {
    // What runs killed while they wrote this output left beside it goes
    // first: the temporaries of its files whose writer has ended, nothing
    // else of the output folder.
    std::vector<std::string> outputs;
    for (const ZXpath& file : TargetFiles(job.outputFile, job.outputPath, job.outputType))
      outputs.push_back(ZXpathFull(file));
    tqv::fs::RemoveStaleTemporaries(outputs);
    DWORD writeError = ERROR_SUCCESS;
    const int rc = DistmillConvert(job.inputFile, job.inputPath, job.inputType, job.outputFile, job.outputPath,
                                   job.outputType, &writeError);
    if (rc != 0) {
      // The message says why after the input's path: where the recording
      // is wrong, a write that failed (naming the output as given), why
      // Bundlex did not convert a BINARY recording.
      std::string message = tqv::text::Format("%s %s\\%s", "Can't convert input file", job.inputPath.c_str(),
                                              job.inputFile.c_str());
      if (const std::string why = WhyNotConverted(rc, job, writeError); !why.empty()) message += ": " + why;
      return fail(message);
    }
    // What the reading found the input to say beside its samples (samples
    // marked as missing, time stamps that disagree with the rates), a line
    // for each; what the output holds otherwise than the input did (a unit
    // the format has not, a step widened), a line for each channel
    // concerned.
    for (const std::string& note : ZXsetOpenNotes())
      DistmillLog(tqv::text::Format("%s\\%s: %s", job.inputPath.c_str(), job.inputFile.c_str(), note.c_str()));
    for (const std::string& note : ZXsetSaveNotes())
      DistmillLog(tqv::text::Format("%s\\%s: %s", job.inputPath.c_str(), job.inputFile.c_str(), note.c_str()));
  }
  // The recorder's files go only once their recording is safely written.
  if (!stampFile.empty()) {
    DeleteFileA(stampFile.c_str());
    DeleteFileA(sampleFile.c_str());
  }
  return End(0);
}
