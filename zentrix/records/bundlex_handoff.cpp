// Binary COMTRADE data through Bundlex on a private copy.
#include "zentrix/records/bundlex_handoff.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/job_file_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "platform/fs/path.h"
#include "platform/fs/read_only_file.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_path.h"

namespace {

// How long a held file of the private folder may outlast its removal.
constexpr unsigned kFreedAfterMs = 500;

// A new folder of this process inside the private temporary folder, removed
// with everything in it when the hand-off ends.
class PrivateFolder {
 public:
  PrivateFolder() {
    char temp[MAX_PATH] = {};
    if (GetTempPathA(sizeof temp, temp) == 0) return;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      char name[MAX_PATH] = {};
      if (GetTempFileNameA(temp, "ZXC", 0, name) == 0) return;
      lock_ = name;
      std::string dir = lock_ + ".d";
      if (CreateDirectoryA(dir.c_str(), nullptr)) {
        path_ = dir;
      } else {
        DeleteFileA(lock_.c_str());
        lock_.clear();
      }
    }
  }
  ~PrivateFolder() {
    // What stays behind is only scratch in the private temporary folder,
    // and a destructor has no one to tell.
    if (!path_.empty()) tqv::fs::RemoveTree(path_);
    // Removed while held, the files are freed at their last close, which
    // waits for the end of this process (at most kFreedAfterMs): a
    // converter's run does not share the processors with the freeing.
    for (auto& file : held_) file->CloseAfterThisProcess(kFreedAfterMs, 0);
    if (!lock_.empty()) DeleteFileA(lock_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  // The file of this folder is held until the folder is removed and then
  // let go of in the background: the removal does not wait for the file
  // system to free it (tens of megabytes of text, where freed blocks are
  // discarded on the disk), nor does the work that follows it.
  void HoldUntilRemoved(std::string_view name) {
    auto file = std::make_unique<tqv::fs::ReadOnlyFile>();
    if (file->Open(File(name))) held_.push_back(std::move(file));
  }
  std::string File(std::string_view name) const { return tqv::fs::Join(path_, name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string lock_;
  std::vector<std::unique_ptr<tqv::fs::ReadOnlyFile>> held_;
};

std::string JobFile(const std::string& cfg, const std::string& folder) {
  const std::string extract = tqv::fs::Join(folder, "");
  bundlex::JobEntries e;
  e.zipMode = 3;
  e.zipFileName = cfg;
  e.extractDir = extract;
  e.tempDir = extract + "Tmp";
  return bundlex::JobFileText(e);
}

}  // namespace

bool ZXbundlexText::Open(tqv::fs::ReadOnlyFile& file) const {
  for (int look = 0;; ++look) {
    // Once it has ended, Bundlex's text has its final name or is gone.
    if (Ended()) return false;
    const std::string temporary = tqv::fs::WritersTemporary(target_, writer_);
    if (!temporary.empty()) return file.Open(temporary);
    // A Bundlex that has not begun its text within a tenth of a second is
    // looked at less often.
    if (look < 400) {
      Wait();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void ZXbundlexText::Wait() const {
  // Bundlex writes tens of megabytes in tens of milliseconds.
  std::this_thread::sleep_for(std::chrono::microseconds(250));
}

void ZXbundlexSetWait(unsigned ms) { ZXstore().bundlexWaitMs = ms; }

void ZXbundlexSetFolder(std::string_view folder) { ZXstore().bundlexFolder = std::string(folder); }

std::string ZXbundlexFolder() {
  const std::string folder = ZXstore().bundlexFolder;
  return folder.empty() ? ZXdirStart() : folder;
}

int ZXcomToAscii(std::string_view cfgFull, const std::function<int(std::string_view asciiPath)>& read,
                 const std::function<void(const ZXbundlexText& text)>& meanwhile) {
  // The text as Bundlex writes it, for the meanwhile work, which is joined
  // on every way out, before read.
  std::optional<ZXbundlexText> text;
  std::jthread aside;
  ZXpath cfg;
  ZXpathSplit(cfg, cfgFull);
  ZXpath dat = cfg;
  ZXextSet(dat.fileName, "DAT");

  // The recording is copied; Bundlex converts the copy.
  PrivateFolder work;
  if (!work.ok()) return ZX_ERR_FILE;
  const std::string cfgCopy = work.File("RECORD.CFG");
  const std::string datCopy = work.File("RECORD.DAT");
  // The job file is written while the data file is copied.
  const std::string folder = ZXbundlexFolder();
  bool jobWritten = false;
  std::jthread job([&] {
    jobWritten = tqv::fs::WriteFileAtomic(tqv::fs::Join(folder, "Bundlex.ini"), JobFile(cfgCopy, work.path()));
  });
  // Bundlex replaces the data file by a rename and never writes through
  // it: the data file can be the user's own under a second name.
  bool datLinked = false;
  const bool copied = tqv::fs::CopyScratchFile(ZXpathFull(cfg), cfgCopy) &&
                      tqv::fs::LinkOrCopyScratchFile(ZXpathFull(dat), datCopy, &datLinked);
  job.join();
  if (!copied || !jobWritten) return ZX_ERR_FILE;
  // A binary copy, which Bundlex replaces, is freed with the text.
  if (!datLinked) work.HoldUntilRemoved("RECORD.DAT");

  tqv::process::StartInfo start;
  start.program = tqv::fs::Join(folder, "Bundlex.exe");
  start.args = {"ZTX"};
  start.currentDir = folder;
  start.showCommand = 0;  // hidden (SW_HIDE)
  auto bundlex = tqv::process::Process::Start(start);
  if (!bundlex) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ZX_ERR_NOBUNDLEX : ZX_ERR_FILE;
  }
  // The meanwhile work waits for Bundlex's start: a start forks this
  // process, and memory made present before it would be shared with the
  // child until it runs Bundlex, and written to again page by page.
  text.emplace(datCopy, static_cast<int>(bundlex->id()));
  if (meanwhile) aside = std::jthread([&] { meanwhile(*text); });
  const bool ended = bundlex->Wait(ZXstore().bundlexWaitMs);
  text->End();
  if (!ended) {
    bundlex->Terminate(1);
    bundlex->Wait(5000);
    return ZX_ERR_FILE;
  }
  // A data file that is still the binary one was not converted.
  tqv::fs::MappedFile ascii, binary;
  if (!ascii.Open(datCopy) || !binary.Open(ZXpathFull(dat))) return ZX_ERR_FILE;
  if (!binary.view().empty() && ascii.view() == binary.view()) return ZX_ERR_FILE;
  work.HoldUntilRemoved("RECORD.DAT");
  if (aside.joinable()) aside.join();
  return read(datCopy);
}
