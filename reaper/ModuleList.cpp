#include "reaper/ModuleList.h"

#include <cstring>

#include "platform/fs/file_api.h"
#include "platform/process/os_version.h"
#include "platform/session/process_status.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace reaper {

namespace {

std::optional<DWORD> g_platformIdForTesting;

bool ContainsNtvdm(const std::string& path) {
  std::string upper = path;
  for (char& c : upper) c = tqv::text::ToUpperAnsi(c);
  return upper.find("NTVDM.EXE") != std::string::npos;
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The entry's name part: its text after its first "\", else the whole entry.
std::string NamePart(const std::string& entry) {
  const std::size_t cut = entry.find('\\');
  return cut == std::string::npos ? entry : entry.substr(cut + 1);
}

void ShowMissing(const std::string& fullPath) {
  const std::string text = "Failed to get short path for " + fullPath +
                           "\r\n\r\nPossible reason is that the checked file do not exist on that location.";
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONWARNING);
}

// Ends one process and waits for it, a bounded time.
void EndProcess(HANDLE process) {
  TerminateProcess(process, 0);
  WaitForSingleObject(process, kTerminateWaitMs);
}

}  // namespace

DWORD GetPlatformId() {
  if (g_platformIdForTesting) return *g_platformIdForTesting;
  OSVERSIONINFOA info;
  return GetVersionExA(&info) ? info.dwPlatformId : 0;
}

void SetPlatformIdForTesting(std::optional<DWORD> id) { g_platformIdForTesting = id; }

std::string PadNumber(DWORD number, int width) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

void ListedFiles::Resolve() {
  resolved_ = true;
  const bool nineX = !state_.IsWinNT();
  for (int i = 0; i < kKillListSlots; ++i) {
    const std::string& entry = state_.killList[static_cast<std::size_t>(i)];
    if (entry.empty()) continue;
    // System files are not compared on the 9x family.
    if (nineX && i >= kSystemFirstSlot) break;
    const std::string& folder =
        i < kKrtFirstSlot ? state_.qmtFolder : i < kSystemFirstSlot ? state_.krtFolder : state_.windowsFolder;
    // The tool is not installed here.
    if (folder.empty()) continue;
    const std::string full = folder + "\\" + entry;
    char shortPath[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(full.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      ShowMissing(full);
      continue;
    }
    Slot slot;
    slot.forms[0] = shortPath;
    slot.forms[1] = full;
    slot.forms[2] = FolderOf(slot.forms[0]) + "\\" + NamePart(entry);
    // The 8.3 name as the directory search reports it: the first 12 of its
    // 14 characters, so only a name of exactly 12 characters can match.
    slot.forms[3] = full;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(full.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      const std::string alternate(found.cAlternateFileName, 12);
      if (alternate[0] != '\0' && alternate.find_first_not_of(' ') != std::string::npos)
        slot.forms[3] = FolderOf(full) + "\\" + alternate;
    }
    slots_.push_back(std::move(slot));
  }
}

bool ListedFiles::SameShortPath(std::string path) {
  if (!resolved_) Resolve();
  if (!state_.IsWinNT()) path = path.substr(0, std::strlen(path.c_str()));
  for (const Slot& slot : slots_) {
    for (const std::string& form : slot.forms) {
      if (tqv::text::EqualsNoCase(path, form)) return true;
    }
  }
  return false;
}

void ScanNT(ReaperState& state, ScanTarget& target, bool terminate) {
  target.BeginScan();
  ListedFiles listed(state);
  // Room for 4 ids, doubled while the list comes back full.
  std::vector<DWORD> ids(4);
  DWORD bytes = 0;
  for (;;) {
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) bytes = 0;
    if (bytes < ids.size() * sizeof(DWORD)) break;
    ids.resize(ids.size() * 2);
  }
  ids.resize(bytes / sizeof(DWORD));
  HMODULE modules[1024];
  for (DWORD id : ids) {
    HANDLE process = OpenProcess(terminate ? kTerminateAccess : kListAccess, FALSE, id);
    if (!process) continue;
    DWORD needed = 0;
    char path[MAX_PATH] = {};
    const bool read = EnumProcessModules(process, modules, 256 * sizeof(HMODULE), &needed) &&
                      needed <= sizeof modules && EnumProcessModules(process, modules, needed, &needed) &&
                      GetModuleFileNameExA(process, modules[0], path, MAX_PATH) > 0;
    if (read) {
      const std::string pid = PadNumber(id, state.pidWidth);
      if (listed.SameShortPath(path)) {
        if (!terminate) {
          target.AddListed(pid, path);
          if (state.debugMode) target.AddExamined(pid, path);
        } else if (state.delayMode || !ContainsNtvdm(path) || target.ConfirmNtvdm()) {
          EndProcess(process);
        }
      } else if (state.debugMode) {
        target.AddExamined(pid, path);
      }
    }
    CloseHandle(process);
  }
  target.EndScan();
}

void Scan9x(ReaperState& state, ScanTarget& target, bool terminate) {
  target.BeginScan();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot || snapshot == INVALID_HANDLE_VALUE) return;
  ListedFiles listed(state);
  PROCESSENTRY32 entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    const std::string path(entry.szExeFile, strnlen(entry.szExeFile, sizeof entry.szExeFile));
    const std::string pid = PadNumber(entry.th32ProcessID, state.pidWidth);
    if (!listed.SameShortPath(path)) {
      if (state.debugMode) target.AddExamined(pid, path);
      continue;
    }
    if (!terminate) {
      target.AddListed(pid, path);
      if (state.debugMode) target.AddExamined(pid, path);
      continue;
    }
    if (HANDLE process = OpenProcess(kTerminateAccess, FALSE, entry.th32ProcessID)) {
      EndProcess(process);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
  target.EndScan();
}

}  // namespace reaper
