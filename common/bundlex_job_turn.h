#pragma once
// The turn at a folder's job file "Bundlex.ini", the rule every program of
// the suite that starts Bundlex keeps (Movan, the evaluator, Distmill): it
// holds the folder's job file from writing it until the Bundlex it started
// on it has ended. Conversions that share a folder so take turns, in the
// order they asked, and no Bundlex reads a job another program wrote for its
// own Bundlex; one first in line that is stopped or hung holds up those
// behind it for a second at most. The hold is the platform's turn at the
// job file itself (platform/fs/file_turn.h: written in place, so that it
// stays the file the next writer waits for, unless it has another name as
// well: then a fresh file takes its place and the other name keeps its
// bytes); it ends with the holder's process however that ends. Header
// only, so that callers need not link the common library.
#include <string>
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/fs/file_turn.h"
#include "platform/fs/path.h"

namespace bundlex {

// The job file's name in Bundlex's folder.
inline constexpr const char* kJobFileName = "Bundlex.ini";

class JobFileTurn {
 public:
  JobFileTurn() = default;
  ~JobFileTurn() { End(); }
  JobFileTurn(const JobFileTurn&) = delete;
  JobFileTurn& operator=(const JobFileTurn&) = delete;

  // Takes the folder's turn, waiting in line up to waitMs for those before
  // it (meanwhile, when given, runs between two looks: false gives the wait
  // up, ERROR_CANCELLED), and writes text as the folder's job file. False
  // when the turn did not come in time (GetLastError
  // ERROR_SHARING_VIOLATION) or the job file cannot be made or written (its
  // error; a job file written in part is removed, and the turn is then not
  // held).
  bool Write(std::string_view folder, std::string_view text, unsigned waitMs,
             const tqv::fs::WorkFileHold::Meanwhile& meanwhile = {}) {
    if (!hold_.Take(tqv::fs::Join(folder, kJobFileName), waitMs, meanwhile)) return false;
    if (hold_.Replace(text)) return true;
    const DWORD error = GetLastError();
    hold_.Remove();
    SetLastError(error);
    return false;
  }
  // The job's Bundlex has ended: the turn goes to the next writer and the
  // job file stays as written.
  void End() { hold_.Release(); }
  // The job failed: its job file goes with the turn, so a failed job leaves
  // none in the folder.
  void Drop() { hold_.Remove(); }
  bool held() const { return hold_.held(); }

 private:
  tqv::fs::WorkFileHold hold_;
};

}  // namespace bundlex
