#include "movan/logs/lists.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/print_list_hold.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

struct FamilyInfo {
  const char* name;
  int keep;
};

constexpr FamilyInfo kFamilies[3] = {{"MVN-ZTX", 5}, {"MVN-KLF", 40}, {"MVN-FTP", 5}};

// How long a poll waits for the evaluator's print run to be done with the
// print list it chose (one it holds is deleted once printed).
constexpr unsigned kPrintListWaitMs = 120000;

struct List {
  std::FILE* file = nullptr;
  std::string path;
  int lines = 0;
  // The print list's hold while it is open (common/print_list_hold.h).
  std::unique_ptr<tqv::fs::WorkFileHold> hold;
};

List (&Lists())[3] {
  static List lists[3];
  return lists;
}

struct Found {
  std::string name;
  ULONGLONG created = 0;
};

std::vector<Found> FamilyFiles(const std::string& home, const char* name, int keep) {
  std::vector<Found> files;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(tqv::fs::Join(home, std::string(name) + ".*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return files;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    Found f{data.cFileName, 0};
    FILETIME created;
    if (tqv::fs::GetFileTime(tqv::fs::Join(home, f.name), &created, nullptr, nullptr))
      f.created = tqv::fs::FileTimeToUInt64(created);
    files.push_back(f);
  } while (static_cast<int>(files.size()) < keep && FindNextFileA(h, &data));
  FindClose(h);
  return files;
}

int ChooseNumber(const FamilyInfo& family) {
  const std::string& home = MVRun().homeDir;
  for (;;) {
    std::vector<Found> files = FamilyFiles(home, family.name, family.keep);
    if (files.empty()) return 1;
    if (static_cast<int>(files.size()) == family.keep) {
      const Found* oldest = &files[0];
      for (const Found& f : files) {
        if (f.created < oldest->created) oldest = &f;
      }
      if (!DeleteFileA(tqv::fs::Join(home, oldest->name).c_str())) return 1;
      continue;
    }
    const Found* newest = &files[0];
    for (const Found& f : files) {
      if (f.created > newest->created) newest = &f;
    }
    size_t dot = newest->name.find('.');
    int number = dot == std::string::npos ? 0 : tqv::text::AtoI(newest->name.substr(dot + 1));
    return number <= 10 ? number + 1 : 1;
  }
}

}  // namespace

int MVList_Open(MVListFamily family) {
  if (MVInit_IsRemoteList()) return 0;
  List& list = Lists()[family];
  if (list.file) return 1;
  const FamilyInfo& info = kFamilies[family];
  int number = ChooseNumber(info);
  list.path = tqv::fs::Join(MVRun().homeDir, std::string(info.name) + tqv::text::Format(".%03d", number));
  list.lines = 0;
  if (family == kMVListPrint) {
    // The print list is this run's while it is open: the evaluator's print
    // run leaves it alone meanwhile. One that a print run holds now is
    // waited for: the run deletes it, and it is made anew.
    list.hold = std::make_unique<tqv::fs::WorkFileHold>();
    const auto pump = [] { return MVApp_PumpMessages(0) != 0; };
    if (!printlist::HoldForWriting(*list.hold, list.path, kPrintListWaitMs, pump) &&
        (printlist::HeldByOther() || GetLastError() == ERROR_CANCELLED)) {
      MVLog_EventText("MVList_Open: " + list.path +
                      " was held by another program (the evaluator's print run, another poll); no line goes into it");
      list.hold.reset();
      list.path.clear();
      return 0;
    }
  }
  list.file = tqv::fs::OpenFile(list.path, "a");
  if (!list.file) {
    list.hold.reset();
    if (family == kMVListRecorder) MVLog_FileError(list.path.c_str());
    list.path.clear();
    return 0;
  }
  return 1;
}

int MVList_Append(MVListFamily family, const std::string& text) {
  if (MVInit_IsRemoteList()) return 0;
  List& list = Lists()[family];
  if (!list.file && !MVList_Open(family)) return 0;
  std::fseek(list.file, 0, SEEK_END);
  if (std::fwrite(text.data(), 1, text.size(), list.file) != text.size() || std::fflush(list.file) != 0) {
    MVLog_EventNumber(11);
    return 0;
  }
  ++list.lines;
  return 1;
}

int MVList_AppendOnce(MVListFamily family, const std::string& text) {
  if (MVInit_IsRemoteList()) return 0;
  const std::string& home = MVRun().homeDir;
  for (const Found& f : FamilyFiles(home, kFamilies[family].name, 1000)) {
    std::string bytes;
    if (!tqv::fs::ReadFileBytes(tqv::fs::Join(home, f.name), bytes)) continue;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
      if (at == 0 || bytes[at - 1] == '\n') return 1;
  }
  return MVList_Append(family, text);
}

void MVList_Close(MVListFamily family) {
  List& list = Lists()[family];
  if (!list.file) return;
  std::fclose(list.file);
  list.file = nullptr;
  if (family != kMVListUpload && list.lines == 0) {
    if (list.hold && list.hold->held()) list.hold->Remove();
    else DeleteFileA(list.path.c_str());
  }
  list.hold.reset();
  if (family == kMVListPrint && list.lines > 0 && !MVRun().evaluatorDir.empty()) {
    // The evaluator folder is made current, then the current path again.
    const std::string back = MVRun().currentPath;
    if (SetCurrentDirectoryA(MVRun().evaluatorDir.c_str())) {
      MVPath_SetToCurrent();
      if (!back.empty() && SetCurrentDirectoryA(back.c_str())) MVPath_SetToCurrent();
    }
  }
  list.path.clear();
  list.lines = 0;
}

std::string MVList_Path(MVListFamily family) { return Lists()[family].path; }
int MVList_LineCount(MVListFamily family) { return Lists()[family].lines; }
