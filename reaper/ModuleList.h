#pragma once
// Finding and ending the listed processes.
//
// Matching (ListedFiles): a process is meant when its executable's path, in
// capitals, equals one of four forms of a listed file: the short path, the
// full path (folder of the slot's group, "\", the name), the short path's
// folder with the name's last part, and the full path's folder with the
// file's 8.3 alternate name (the full path when there is none). The forms
// are made once per scan, in slot order, when the first process is
// examined. A listed file that does not exist is reported once per scan
// ("Failed to get short path for ...") and its slot is skipped; the others
// are still compared. On the 9x family the path is cut at its first zero
// and system files (slots 41 to 60) are never compared.
//
// Scanning (ScanNT, Scan9x): every process that can be opened (the NT
// family: by id, its first module naming the executable; the 9x family: a
// tool help snapshot) is examined; listing adds the matching ones to the
// window's list, terminating ends them one after the other. Before
// NTVDM.EXE is ended in the window, the user is asked. The wait for a
// terminated process lasts at most kTerminateWaitMs; then the next one is
// handled.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "reaper/ReaperState.h"

namespace reaper {

inline constexpr DWORD kTerminateWaitMs = 10000;
inline constexpr DWORD kListAccess = 0x410;       // query information, read memory
inline constexpr DWORD kTerminateAccess = 0x1F0FFF;  // all access

// The platform identifier of the system (2: the NT family). Tests may
// pretend another system.
DWORD GetPlatformId();
void SetPlatformIdForTesting(std::optional<DWORD> id);

// The number as decimal text with leading blanks up to width.
std::string PadNumber(DWORD number, int width);

// The four forms of every listed file, for one scan.
class ListedFiles {
 public:
  explicit ListedFiles(const ReaperState& state) : state_(state) {}
  // True when the executable's path matches a listed file (shows the boxes
  // of missing files on the first call).
  bool SameShortPath(std::string path);

 private:
  struct Slot {
    std::string forms[4];
  };
  void Resolve();

  const ReaperState& state_;
  bool resolved_ = false;
  std::vector<Slot> slots_;
};

// What a scan shows and asks; the process list window implements it.
class ScanTarget {
 public:
  virtual ~ScanTarget() = default;
  // Debug mode: the all-processes window is loaded; the list is cleared.
  virtual void BeginScan() = 0;
  virtual void AddListed(const std::string& pid, const std::string& path) = 0;
  // A row of the all-processes window (debug mode).
  virtual void AddExamined(const std::string& pid, const std::string& path) = 0;
  // Debug mode: the all-processes window is shown modally.
  virtual void EndScan() = 0;
  // The question before NTVDM.EXE is ended; true for Yes.
  virtual bool ConfirmNtvdm() = 0;
};

void ScanNT(ReaperState& state, ScanTarget& target, bool terminate);
void Scan9x(ReaperState& state, ScanTarget& target, bool terminate);

}  // namespace reaper
