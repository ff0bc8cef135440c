#include "movan/logs/lists.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/print_list_hold.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

struct FamilyInfo {
  const char* name;
  int keep;
  // Whether its lists are held by the programs that share them (the print
  // list, common/print_list_hold.h).
  bool held;
};

constexpr FamilyInfo kFamilies[3] = {{"MVN-ZTX", 5, true}, {"MVN-KLF", 40, false}, {"MVN-FTP", 5, false}};

// The numbers run from 001 to 011.
constexpr int kNumbers = 11;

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

int NextNumber(int number) { return number <= 10 ? number + 1 : 1; }

enum class Oldest { kDeleted, kFailed, kAllHeld };

// Deletes the oldest of a full family's files; of the print family the
// oldest that no other program holds (a poll still writing it, a print run
// printing it), held while it is deleted.
Oldest DeleteOldest(const std::string& home, const FamilyInfo& family, std::vector<Found> files) {
  std::stable_sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return a.created < b.created; });
  for (const Found& f : files) {
    const std::string path = tqv::fs::Join(home, f.name);
    if (family.held) {
      tqv::fs::WorkFileHold hold;
      if (printlist::HoldForWriting(hold, path)) {
        hold.Remove();
        return Oldest::kDeleted;
      }
      if (printlist::HeldByOther()) continue;
    }
    return DeleteFileA(path.c_str()) ? Oldest::kDeleted : Oldest::kFailed;
  }
  return Oldest::kAllHeld;
}

int ChooseNumber(const FamilyInfo& family) {
  const std::string& home = MVRun().homeDir;
  for (;;) {
    std::vector<Found> files = FamilyFiles(home, family.name, family.keep);
    if (files.empty()) return 1;
    if (static_cast<int>(files.size()) == family.keep) {
      const Oldest oldest = DeleteOldest(home, family, files);
      if (oldest == Oldest::kDeleted) continue;
      if (oldest == Oldest::kFailed) return 1;
      // Every one is held: the family stays above its count until they
      // are done with.
    }
    const Found* newest = &files[0];
    for (const Found& f : files) {
      if (f.created > newest->created) newest = &f;
    }
    size_t dot = newest->name.find('.');
    return NextNumber(dot == std::string::npos ? 0 : tqv::text::AtoI(newest->name.substr(dot + 1)));
  }
}

std::string ListPath(const FamilyInfo& family, int number) {
  return tqv::fs::Join(MVRun().homeDir, std::string(family.name) + tqv::text::Format(".%03d", number));
}

}  // namespace

int MVList_Open(MVListFamily family) {
  if (MVInit_IsRemoteList()) return 0;
  List& list = Lists()[family];
  if (list.file) return 1;
  const FamilyInfo& info = kFamilies[family];
  int number = ChooseNumber(info);
  list.path = ListPath(info, number);
  list.lines = 0;
  if (family == kMVListPrint) {
    // The print list is this run's while it is open: the evaluator's print
    // run and other polls leave it alone meanwhile. One that another
    // program holds now (a poll writing it after the numbers wrapped, a
    // print run printing it) is left to it: the next number is taken.
    list.hold = std::make_unique<tqv::fs::WorkFileHold>();
    const std::string chosen = list.path;
    for (int tries = 1; !printlist::HoldForWriting(*list.hold, list.path) && printlist::HeldByOther(); ++tries) {
      if (tries == kNumbers) {
        MVLog_EventText("MVList_Open: " + chosen +
                        " was held by another program (the evaluator's print run, another poll); no line goes into "
                        "it");
        list.hold.reset();
        list.path.clear();
        return 0;
      }
      number = NextNumber(number);
      list.path = ListPath(info, number);
    }
  }
  // The list is the program's own file of its home folder: whatever else
  // stands under its name is set aside first (logs/work_file.h).
  list.file = MVFile_AppendToWorkFile(list.path.c_str(), "MVList_Open");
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
