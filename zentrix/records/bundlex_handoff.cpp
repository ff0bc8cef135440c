// Binary COMTRADE data through Bundlex on a private copy.
#include "zentrix/records/bundlex_handoff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/bundlex_job_turn.h"
#include "common/job_file_text.h"
#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/code_file.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_turn.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/read_only_file.h"
#include "platform/process/process.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_text.h"

namespace {

// Private folders of hand-offs in the machine's temporary folder are named
// "ZXC<pid>_<n>" and hold this file, held by their hand-off while it works
// there: one whose file nobody holds is what an ended hand-off left.
constexpr char kPrivatePrefix[] = "ZXC";
constexpr char kPrivateHold[] = "~ZXC.run";

// A new folder of this process inside the private temporary folder, removed
// with everything in it when the hand-off ends. Those that hand-offs killed
// before their end left are removed first.
class PrivateFolder {
 public:
  PrivateFolder() {
    char temp[MAX_PATH] = {};
    if (GetTempPathA(sizeof temp, temp) == 0) return;
    temp_ = temp;
    // A mark that is no regular file (a pipe put there) is passed over and
    // named in the log once; the hand-off goes on in a folder of its own.
    tqv::fs::RemoveAbandonedWorkFolders(temp_, kPrivatePrefix, kPrivateHold,
                                        [](const std::string& line) { ZXlog(line, 1); });
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string folder = tqv::fs::Join(temp_, tqv::fs::WorkFolderName(kPrivatePrefix, made++));
      if (tqv::fs::MakeHeldWorkFolder(folder, kPrivateHold, hold_)) {
        path_ = folder;
        return;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
  }
  ~PrivateFolder() {
    // Removed while held, its hold file last: no later hand-off takes it for
    // one left behind, and one killed meanwhile leaves what a later hand-off
    // knows as abandoned. What cannot be removed is scratch in the private
    // temporary folder, and a destructor has no one to tell.
    if (!path_.empty()) tqv::fs::RemoveHeldWorkFolder(path_, kPrivateHold, hold_);
    hold_.Release();
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string File(std::string_view name) const { return tqv::fs::Join(path_, name); }
  const std::string& path() const { return path_; }
  const std::string& temp() const { return temp_; }

 private:
  std::string temp_;
  std::string path_;
  tqv::fs::WorkFileHold hold_;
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

// The system's text of an error, for the failure's words.
std::string ErrorText(DWORD error) {
  std::string text = tqv::base::SystemMessageText(error);
  return text.empty() ? "error " + std::to_string(error) : text;
}

// A wait in seconds for the failure's words ("120 s", "0.3 s").
std::string Seconds(unsigned ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

// Notes why the hand-off failed and gives its code.
int Failed(int code, std::string why) {
  ZXstore().bundlexFailure = std::move(why);
  return code;
}

// Why a Bundlex that ended with exitCode left no conversion of the data.
std::string NoConversion(const std::string& program, const std::string& folder, DWORD exitCode, bool untouched) {
  switch (exitCode) {
    case 0:
      return program + (untouched ? " converted nothing" : " made a text that is not the conversion of the data");
    case 1:
      return program + " failed (its log: " + tqv::fs::Join(folder, "Bundlex.log") + ")";
    case 127:
      // What the system's loader ends a program with whose libraries it
      // cannot find.
      return program + " did not start (exit code 127)";
    default:
      return program + " ended with exit code " + std::to_string(exitCode);
  }
}

std::int32_t Le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// The data line Bundlex writes for one sample record (without its end).
std::string RecordLine(const unsigned char* r, int anaCount, int digCount) {
  std::string line = std::to_string(Le32(r)) + "," + std::to_string(Le32(r + 4));
  for (int i = 0; i < anaCount; ++i)
    line += "," + std::to_string(static_cast<std::int16_t>(std::uint16_t(r[8 + 2 * i]) | std::uint16_t(r[9 + 2 * i]) << 8));
  const unsigned char* bits = r + 8 + 2 * anaCount;
  for (int i = 0; i < digCount; ++i) line += ((bits[i / 8] >> (i % 8)) & 1) != 0 ? ",1" : ",0";
  return line;
}

// The bytes of the file at offset, n of them; false when they are not all there.
bool ReadExactly(const tqv::fs::ReadOnlyFile& file, size_t offset, size_t n, std::string& out) {
  out.resize(n);
  return file.ReadAt(offset, out.data(), n) == static_cast<long long>(n);
}

// A line without its end (CR LF or LF).
std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// How often a wait looks again, and lets the host's window answer.
constexpr unsigned kLookMs = 20;

// A wait for another program, told to the host (ZXhost::waiting) once it
// has lasted long enough to be seen, and ended with it.
class HostWait {
 public:
  HostWait() = default;
  ~HostWait() {
    if (told_) ZXstore().host.waiting(ZXwaitFor::nothing);
  }
  HostWait(const HostWait&) = delete;
  HostWait& operator=(const HostWait&) = delete;

  // Called while this waits for `what`.
  void Still(ZXwaitFor what) {
    const auto& waiting = ZXstore().host.waiting;
    if (!waiting || (!told_ && std::chrono::steady_clock::now() - begun_ < std::chrono::milliseconds(100))) return;
    told_ = true;
    waiting(what);
  }

 private:
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  bool told_ = false;
};

// Work of another thread that this one waits for.
class Done {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }
  // True once Set, waiting up to ms for it.
  bool WaitFor(unsigned ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// Waits up to ms for the process to end, letting the host's window answer
// meanwhile; true when it ended.
bool WaitForEnd(tqv::process::Process& process, unsigned ms, HostWait& wait) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    if (process.Wait(static_cast<DWORD>(std::clamp<long long>(left, 0, kLookMs)))) return true;
    if (left <= 0) return false;
    wait.Still(ZXwaitFor::conversion);
  }
}

}  // namespace

bool ZXcomConversionKeyOf(std::string_view binaryPath, int anaCount, int digCount, ZXcomConversionKey& key) {
  if (anaCount < 0 || digCount < 0) return false;
  tqv::fs::ReadOnlyFile binary;
  if (!binary.Open(binaryPath)) return false;
  key = ZXcomConversionKey();
  key.anaCount = static_cast<size_t>(anaCount);
  key.digCount = static_cast<size_t>(digCount);
  const size_t recordBytes = 8 + 2 * key.anaCount + 2 * ((key.digCount + 15) / 16);
  key.bytes = binary.size();
  key.records = key.bytes / recordBytes;
  if (key.records == 0) return true;
  std::string first, last;
  if (!ReadExactly(binary, 0, recordBytes, first) ||
      !ReadExactly(binary, (key.records - 1) * recordBytes, recordBytes, last))
    return false;
  key.firstLine = RecordLine(reinterpret_cast<const unsigned char*>(first.data()), anaCount, digCount);
  key.lastLine = RecordLine(reinterpret_cast<const unsigned char*>(last.data()), anaCount, digCount);
  return true;
}

bool ZXcomIsConversionOf(const ZXcomConversionKey& key, std::string_view textPath) {
  tqv::fs::ReadOnlyFile text;
  if (!text.Open(textPath)) return false;
  // A line per record: two numbers, a value per channel (up to 11, 6 and 1
  // characters), the commas and its end (LF, or CR LF).
  const size_t shortest = 3 + 2 * key.anaCount + 2 * key.digCount + 1;
  const size_t longest = 23 + 7 * key.anaCount + 2 * key.digCount + 2;
  const size_t size = text.size();
  if (size < key.records * shortest || size > key.records * longest) return false;
  if (key.records == 0) return true;
  // The text's first line, and its last with the end of the one before.
  std::string head, tail;
  const size_t headBytes = std::min(size, longest);
  const size_t tailBytes = std::min(size, longest + 1);
  if (!ReadExactly(text, 0, headBytes, head) || !ReadExactly(text, size - tailBytes, tailBytes, tail)) return false;
  const size_t firstEnd = head.find('\n');
  if (firstEnd == std::string::npos && headBytes < size) return false;
  const std::string_view lastLine = WithoutLineEnd(tail);
  const size_t lastStart = lastLine.rfind('\n');
  if (lastStart == std::string_view::npos && tailBytes < size) return false;
  return WithoutLineEnd(std::string_view(head).substr(0, firstEnd == std::string::npos ? head.size() : firstEnd + 1)) ==
             key.firstLine &&
         lastLine.substr(lastStart == std::string_view::npos ? 0 : lastStart + 1) == key.lastLine;
}

void ZXbundlexSetWait(unsigned ms) { ZXstore().bundlexWaitMs = ms; }

void ZXbundlexSetTurnWait(unsigned ms) { ZXstore().bundlexTurnMs = ms; }

void ZXbundlexSetFolder(std::string_view folder) { ZXstore().bundlexFolder = std::string(folder); }

std::string ZXbundlexFolder() {
  const std::string folder = ZXstore().bundlexFolder;
  return folder.empty() ? ZXdirStart() : folder;
}

std::string ZXbundlexFailure() { return ZXstore().bundlexFailure; }

int ZXcomToAscii(std::string_view cfgFull, int anaCount, int digCount,
                 const std::function<int(std::string_view asciiPath)>& read, const std::function<void()>& meanwhile) {
  ZXstore().bundlexFailure.clear();
  const unsigned runMs = ZXstore().bundlexWaitMs;
  const unsigned turnMs = ZXstore().bundlexTurnMs;
  // The host's window goes on answering while this waits for others.
  HostWait wait;
  // The meanwhile work; joined on every way out, before read.
  std::jthread aside;
  ZXpath cfg;
  ZXpathSplit(cfg, cfgFull);
  ZXpath dat = cfg;
  ZXextSet(dat.fileName, "DAT");
  const std::string datFull = ZXpathFull(dat);

  // The recording is copied; Bundlex converts the copy.
  PrivateFolder work;
  if (!work.ok()) return Failed(ZX_ERR_FILE, "no folder of its own can be made in " + work.temp() + ": " +
                                                 ErrorText(GetLastError()));
  const std::string cfgCopy = work.File("RECORD.CFG");
  const std::string datCopy = work.File("RECORD.DAT");
  // The recording is copied on a thread of its own while this hand-off
  // takes its turn at the start folder's job file (in line behind the
  // conversions that asked before it) and writes the job there; the file is
  // held until Bundlex has ended. What tells the conversion of the data
  // copied (the user's file may grow meanwhile: the copy is what Bundlex
  // converts).
  ZXcomConversionKey key;
  bool copied = false;
  DWORD copyError = ERROR_SUCCESS;
  Done copyDone;
  std::jthread copy([&] {
    copied = tqv::fs::CopyScratchFile(ZXpathFull(cfg), cfgCopy) && tqv::fs::CopyScratchFile(datFull, datCopy) &&
             ZXcomConversionKeyOf(datCopy, anaCount, digCount, key);
    if (!copied) copyError = GetLastError();
    copyDone.Set();
  });
  const std::string folder = ZXbundlexFolder();
  const std::string jobFile = tqv::fs::Join(folder, bundlex::kJobFileName);
  bundlex::JobFileTurn turn;
  const bool jobWritten = turn.Write(folder, JobFile(cfgCopy, work.path()), turnMs, [&] {
    wait.Still(ZXwaitFor::turn);
    // A recording that cannot be copied needs no turn.
    return !(copyDone.WaitFor(0) && !copied);
  });
  const DWORD jobError = jobWritten ? ERROR_SUCCESS : GetLastError();
  while (!copyDone.WaitFor(kLookMs)) wait.Still(ZXwaitFor::conversion);
  copy.join();
  if (!copied) {
    turn.Drop();
    return Failed(ZX_ERR_FILE, "the recording cannot be copied into " + work.path() + ": " + ErrorText(copyError));
  }
  if (!jobWritten) {
    if (jobError == ERROR_SHARING_VIOLATION)
      return Failed(ZX_ERR_TURN, jobFile + " was held by another conversion for " + Seconds(turnMs));
    return Failed(ZX_ERR_FILE, jobFile + " cannot be written: " + ErrorText(jobError));
  }

  tqv::process::StartInfo start;
  const std::string program = tqv::fs::Join(folder, "Bundlex.exe");  // as said in a failure
  start.program = program;
  start.args = {"ZTX"};
  start.currentDir = folder;
  start.showCommand = 0;  // hidden (SW_HIDE)
  // The conversion is one step of this process's: a process that is
  // killed takes its Bundlex along, and no Bundlex finishes a text nobody
  // reads.
  start.endsWithStarter = true;
  // The start folder names the program: a Bundlex there that another user
  // may change is not run as this user's, and one that is taken is started
  // by its canonical path (a missing one fails to start, as before).
  if (const auto native = tqv::fs::ToNative(start.program)) {
    const tqv::fs::CodeFile code = tqv::fs::CheckCodeFile(*native);
    if (!code.missing && !code.refusal.empty()) {
      turn.Drop();
      return Failed(ZX_ERR_FILE, program + " is not started: " + code.refusal);
    }
    if (!code.path.empty()) start.program = code.path;
  }
  auto bundlex = tqv::process::Process::Start(start);
  if (!bundlex) {
    const DWORD err = GetLastError();
    turn.Drop();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
      return Failed(ZX_ERR_NOBUNDLEX, program + " was not found");
    return Failed(ZX_ERR_FILE, program + " cannot be started: " + ErrorText(err));
  }
  // The meanwhile work waits for Bundlex's start: a start forks this
  // process, and memory made present before it would be shared with the
  // child until it runs Bundlex, and written to again page by page.
  if (meanwhile) aside = std::jthread(meanwhile);
  if (!WaitForEnd(*bundlex, runMs, wait)) {
    bundlex->Terminate(1);
    bundlex->Wait(5000);
    turn.Drop();
    return Failed(ZX_ERR_FILE, program + " did not end within " + Seconds(runMs) + " and was ended");
  }
  // The text is taken only when it is the conversion of this recording's
  // own data, whatever else Bundlex did.
  if (!ZXcomIsConversionOf(key, datCopy)) {
    tqv::fs::ReadOnlyFile copy;
    const bool untouched = copy.Open(datCopy) && copy.size() == key.bytes;
    turn.Drop();
    return Failed(ZX_ERR_FILE, NoConversion(program, folder, bundlex->ExitCode(), untouched));
  }
  turn.End();
  if (aside.joinable()) aside.join();
  return read(datCopy);
}
