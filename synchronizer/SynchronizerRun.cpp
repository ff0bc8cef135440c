#include "synchronizer/SynchronizerRun.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/textfile.h"
#include "platform/ui/ui.h"
#include "synchronizer/InstancePaths.h"
#include "synchronizer/ModuleQueries.h"
#include "synchronizer/RunError.h"
#include "synchronizer/RunState.h"
#include "synchronizer/SynchronizerWindow.h"
#include "synchronizer/ValueCheck.h"
#include "synchronizer/ValueLines.h"

namespace synchronizer {
namespace {

std::string MachineKeyText(const std::string& key) { return "HKEY_LOCAL_MACHINE\\" + key; }

// A registry value the run needs; a failure ends the run.
std::string RequiredValue(const std::string& key, const char* name) {
  std::string value;
  if (LONG rc = ReadMachineString(key, name, &value); rc != 0) {
    throw RunError(HRESULT_FROM_WIN32(static_cast<DWORD>(rc)),
                   "The registry value " + std::string(name) + " of " + MachineKeyText(key) + " cannot be read.");
  }
  return value;
}

// The hourglass for the run; the default pointer again however it ends.
class WaitPointer {
 public:
  WaitPointer() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
  ~WaitPointer() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

// The run's own file, made anew and exclusively (a link in its place is
// never followed, a pipe never opened). A regular file found under the name
// - what a stopped run left, or another file's second name (a hard link) -
// is removed first, so the run never writes into a file that has another
// name too; anything else there is refused and left as it is.
std::FILE* MakeOwnFile(const std::string& path) {
  std::FILE* file = tqv::fs::OpenFile(path, "wbx");
  if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  const auto native = tqv::fs::ToNative(path);
  if (!native || tqv::fs::KindOf(*native) != tqv::fs::EntryKind::kFile || !DeleteFileA(path.c_str())) return nullptr;
  return tqv::fs::OpenFile(path, "wbx");
}

// The new value file while it is written: closed and removed unless the
// run gets to put it in the value file's place. It is the run's own file: a
// link, a pipe or anything else but a regular file under its name is
// refused, never written through, waited on or renamed over the value file.
class NewValueFile {
 public:
  explicit NewValueFile(std::string path) : path_(std::move(path)) {
    file_ = MakeOwnFile(path_);
    if (!file_) {
      throw RunError(RunTimeError(kErrPathFileAccess),
                     "The new value file " + path_ + " cannot be created (path/file access error).");
    }
  }
  ~NewValueFile() {
    if (file_) std::fclose(file_);
    if (!kept_) DeleteFileA(path_.c_str());
  }
  void WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
  }
  // Closes the file and renames it over target in one step.
  void Replace(const std::string& target) {
    const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
      throw RunError(RunTimeError(kErrPathFileAccess), "The new value file " + path_ + " cannot be written.");
    }
    if (!MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      throw RunError(RunTimeError(kErrPathFileAccess),
                     "The value file " + target + " cannot be replaced by " + path_ + " (error " +
                         std::to_string(GetLastError()) + ").");
    }
    kept_ = true;
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
  bool kept_ = false;
};

[[noreturn]] void Stop(const InstancePaths& paths, size_t lineNumber, const std::string& why) {
  throw RunError(E_FAIL, paths.valueFile + ", line " + std::to_string(lineNumber) + ": " + why +
                             ". The value file is unchanged.");
}

// The window must still be there after messages ran (its close box ends it).
void RequireWindow(const InstancePaths& paths, size_t lineNumber) {
  if (!SynchronizerWindow::Get().IsOpen()) Stop(paths, lineNumber, "the window was closed during the run");
}

void OpenModuleDatabase(const std::string& path) {
  RunState& state = State();
  state.moduleDatabase.Close();
  if (!tqv::fs::Exists(path)) {
    throw RunError(RunTimeError(kErrDatabaseFileNotFound), "The module database " + path + " cannot be found.");
  }
  try {
    state.moduleDatabase = tqv::sql::Database::Open(path, tqv::sql::Database::Access::ReadOnly);
  } catch (const tqv::sql::SqlError& e) {
    throw RunError(RunTimeError(kErrDatabaseCannotOpen),
                   "The module database " + path + " cannot be opened: " + e.what());
  }
}

std::vector<std::string> ReadValueLines(const std::string& path) {
  std::string data;
  if (!tqv::fs::ReadFileBytes(path, data)) {
    const DWORD err = GetLastError();
    const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    throw RunError(RunTimeError(missing ? kErrFileNotFound : kErrPathFileAccess),
                   "The value file " + path + (missing ? " is not there." : " cannot be read."));
  }
  std::vector<std::string> lines = tqv::text::SplitLines(data);
  if (lines.empty()) {
    throw RunError(RunTimeError(kErrInputPastEnd), "The value file " + path + " is empty (input past end of file).");
  }
  return lines;
}

// Rewrites the value file through the value check; stops with RunError.
void RewriteValueFile(const InstancePaths& paths) {
  RunState& state = State();
  SynchronizerWindow& window = SynchronizerWindow::Get();
  std::vector<std::string> lines = ReadValueLines(paths.valueFile);
  NewValueFile out(paths.newValueFile);
  out.WriteLine(lines[0]);
  const int count = static_cast<int>(lines.size());
  window.SetProgressRange(0, count);
  window.SetProgress(static_cast<int>(std::nearbyint(1.0 / count)));
  PumpMessages();
  RequireWindow(paths, 1);

  OptionFlags options(paths.optionFile);
  int handled = 1;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& text = lines[i];
    const size_t lineNumber = i + 1;
    if (IsCommentOrEmptyLine(text)) {
      out.WriteLine(text);
    } else {
      std::optional<DatLine> line = SplitDatLine(text);
      if (!line) Stop(paths, lineNumber, "the line has fewer than four tabs");
      try {
        std::optional<std::string> flagId = FlagIdOf(state.moduleDatabase, line->parIdx);
        if (!flagId) Stop(paths, lineNumber, "parameter " + line->parIdx + " has no flag identifier in [QRB(T)]");
        std::optional<std::string> flag = options.Flag(*flagId);
        if (!flag) {
          Stop(paths, lineNumber,
               options.readable() ? "flag " + *flagId + " of parameter " + line->parIdx + " has no line in " +
                                        paths.optionFile
                                  : "the option file " + paths.optionFile + " cannot be read");
        }
        if (*flag == "1") {
          std::string written, failure;
          if (!CheckParameterValue(state.moduleDatabase, *line, text, state.lists, &written, &failure))
            Stop(paths, lineNumber, failure);
          out.WriteLine(written);
        } else {
          out.WriteLine(text);
        }
      } catch (const tqv::sql::SqlError& e) {
        Stop(paths, lineNumber, std::string("the module database fails: ") + e.what());
      }
    }
    window.SetProgress(++handled);
    PumpMessages();
    RequireWindow(paths, lineNumber);
  }
  window.SetProgress(count);
  PumpMessages();
  RequireWindow(paths, lines.size());
  window.BuildChangeTree();
  out.Replace(paths.valueFile);
  window.SetProgress(0);
}

}  // namespace

void SynchronizeInstance(const std::string& instance, bool* createdTextServer) {
  RunState& state = State();
  if (!IsValidInstanceId(instance)) {
    throw RunError(E_INVALIDARG, "The instance identifier \"" + instance +
                                     "\" is not valid: it must not be empty, \".\" or \"..\", nor hold \"\\\", \"/\" "
                                     "or control characters.");
  }
  state.strQMTInstance = instance;

  tqv::com::ComPtr<ILanguageServer> texts;
  HRESULT hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                texts.PutVoid());
  if (FAILED(hr)) throw RunError(hr, "The resource text server cannot be created.");
  state.textServer = texts;
  *createdTextServer = true;

  const std::string resourceDb = RequiredValue(kQmtBaseKey, "ResourceDBPath");
  if (hr = texts->OpenTextDatabase(tqv::com::Bstr::FromAnsi(resourceDb).Get()); FAILED(hr))
    throw RunError(hr, "The resource text server cannot open the text database " + resourceDb + ".");
  // A success other than S_OK (a language the database does not offer) is no failure.
  if (hr = texts->SetLanguage(tqv::com::Bstr::FromAnsi(state.strLanguage).Get()); FAILED(hr))
    throw RunError(hr, "The resource text server refuses the language \"" + state.strLanguage + "\".");

  WaitPointer pointer;
  SynchronizerWindow& window = SynchronizerWindow::Get();
  window.Show();
  window.Prepare(texts.Get());
  state.lists.Clear();

  std::string modulesFolder, instancesFolder;
  const std::string environmentPath = RequiredValue(kQmtBaseKey, "EnvironmentPath");
  if (!ModulesFolderFrom(environmentPath, &modulesFolder)) {
    throw RunError(E_FAIL, "The modules folder cannot be found from EnvironmentPath \"" + environmentPath +
                               "\": it needs a folder above the file's folder.");
  }
  const std::string module = RequiredValue(kInstancesKey + instance, "Module");
  const std::string instanceDir = RequiredValue(kQmtBaseKey, "InstanceDir");
  if (!InstancesFolderFrom(instanceDir, &instancesFolder))
    throw RunError(E_FAIL, "The instances folder cannot be found from InstanceDir \"" + instanceDir + "\".");
  const InstancePaths paths = MakeInstancePaths(modulesFolder, module, instancesFolder, instance);

  OpenModuleDatabase(paths.moduleDatabase);
  RewriteValueFile(paths);
}

}  // namespace synchronizer
