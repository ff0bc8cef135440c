// The file browser and the task window commands.
#include "zentrix/app/zx_browser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/app/zx_window_fill.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

constexpr size_t kFolderSize = 260;   // the browser folder, terminating zero included
constexpr size_t kListName = 254;
constexpr size_t kDescLine = 79;
// The most bytes of a folder's description file (the upload program reads
// the same files within the same bound); a larger one is refused unread.
constexpr std::uint64_t kDescFileBound = std::uint64_t{16} << 20;
constexpr size_t kDescText = 29;
constexpr size_t kFilterItem = 19;
constexpr int kMaxSubfolders = 200;
constexpr int kMaxDepth = 32;

struct BrowserState {
  std::string folder;      // the browser folder
  std::string chosen;      // the file chosen by the last step
  std::string lastFolder;  // the folder the browser was last in
};

BrowserState& S() {
  static BrowserState state;
  return state;
}

std::string Current() {
  char buffer[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

void TrimBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t lead = s.find_first_not_of(' ');
  s.erase(0, lead == std::string::npos ? s.size() : lead);
}

// Drive ("C:"), folder ("\DATA\") and name parts of a path.
void SplitPath(const std::string& text, std::string& drive, std::string& folder, std::string& name) {
  std::string rest = text;
  drive.clear();
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  size_t sep = tqv::fs::LastSeparator(rest);
  if (sep == std::string::npos) {
    folder.clear();
    name = rest;
  } else {
    folder = rest.substr(0, sep + 1);
    name = rest.substr(sep + 1);
  }
}

// The browser folder's parent: its drive and folder without the last
// separator (a root stays).
std::string ParentText(const std::string& folder) {
  std::string drive, dir, name;
  SplitPath(folder, drive, dir, name);
  if (name.empty() && dir.size() > 1) {
    // A folder text with a trailing separator: its last component is the name.
    std::string trimmed = dir.substr(0, dir.size() - 1);
    size_t sep = tqv::fs::LastSeparator(trimmed);
    dir = sep == std::string::npos ? std::string() : trimmed.substr(0, sep + 1);
  }
  if (dir.size() > 1) dir.pop_back();
  return drive + dir;
}

void FillList(DM_ID list, const std::vector<std::string>& names, size_t active = 0) {
  if (list == 0) return;
  std::vector<DM_ContentItem> items;
  items.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    items.push_back({names[i].substr(0, std::min(names[i].size(), kListName)), active != 0 && i + 1 == active});
  DM_SetContent(list, items);
}

template <class F>
void ForEachEntry(const std::string& folder, const std::string& pattern, F f) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(tqv::fs::Join(folder, pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    f(fd);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

// The patterns of a filter's pattern text, separated by ";" ("*.ZTH;*.CFG").
std::vector<std::string> PatternsOf(const std::string& pattern) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= pattern.size();) {
    const size_t end = std::min(pattern.find(';', at), pattern.size());
    if (end > at) out.push_back(pattern.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void WalkFiles(const std::string& folder, const std::string& pattern, bool subfolders, int depth,
               std::vector<std::string>& out, std::map<std::string, int>& seen) {
  // Several patterns: every file that matches one of them, once.
  const std::vector<std::string> patterns = PatternsOf(pattern);
  const bool several = patterns.size() > 1;
  ForEachEntry(folder, several ? "*.*" : pattern, [&](const WIN32_FIND_DATAA& fd) {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    std::string name = fd.cFileName;
    if (several && std::none_of(patterns.begin(), patterns.end(),
                                [&](const std::string& p) { return tqv::fs::MatchWildcard(p, name); }))
      return;
    if (!subfolders) {
      out.push_back(name);
      return;
    }
    auto it = seen.find(name);
    if (it == seen.end()) {
      seen[name] = static_cast<int>(out.size());
      out.push_back(name);
      return;
    }
    // A repeated name: the earlier item counts it.
    std::string& item = out[static_cast<size_t>(it->second)];
    std::string plain = item;
    ZXstrRemoveBracketed(plain, '[', ']');
    TrimBlanks(plain);
    int count = 2;
    size_t open = item.rfind('[');
    if (open != std::string::npos) count = std::atoi(item.c_str() + open + 1) + 1;
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s [%d]", plain.c_str(), count);
    item = buffer;
  });
  if (!subfolders || depth >= kMaxDepth) return;
  std::vector<std::string> dirs;
  ForEachEntry(folder, "*.*", [&](const WIN32_FIND_DATAA& fd) {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
    if (fd.cFileName[0] == '.' || static_cast<int>(dirs.size()) >= kMaxSubfolders) return;
    dirs.push_back(fd.cFileName);
  });
  for (const std::string& d : dirs) WalkFiles(tqv::fs::Join(folder, d), pattern, subfolders, depth + 1, out, seen);
}

std::string PatternOfFilter(std::string_view filterText) {
  size_t open = filterText.find('(');
  size_t close = open == std::string_view::npos ? std::string_view::npos : filterText.find(')', open + 1);
  if (close == std::string_view::npos || close == open + 1) return "*.*";
  return std::string(filterText.substr(open + 1, close - open - 1));
}

std::vector<std::string> FilterItems(std::string_view filterText) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos <= filterText.size()) {
    size_t comma = filterText.find(',', pos);
    std::string_view part = filterText.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    items.emplace_back(part.substr(0, std::min(part.size(), kFilterItem)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return items;
}

void FillDrives(DM_ID list) {
  if (list == 0) return;
  const int current = ZXcurrentDrive();
  std::vector<DM_ContentItem> items;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!tqv::machine::DriveRoot(letter)) continue;
    items.push_back({std::string(1, letter) + ":", letter - 'A' + 1 == current});
  }
  DM_SetContent(list, items);
}

// Whether the text's drive and folder part are there (a text without them
// is).
bool FolderThere(const std::string& text) {
  std::string drive, folder, name;
  SplitPath(text, drive, folder, name);
  if (!drive.empty() && !tqv::fs::IsFolder(drive + "\\")) return false;
  if (folder.empty()) return true;
  char full[MAX_PATH] = {};
  const std::string wanted = drive + folder;
  const DWORD n = GetFullPathNameA(wanted.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full && tqv::fs::IsFolder(full);
}

// Makes the text's drive, folder and (when it is a folder) name current;
// returns the name that is left.
std::string ChangeTo(const std::string& text) {
  std::string drive, folder, name;
  SplitPath(text, drive, folder, name);
  if (!drive.empty() && ZXdirChange(drive + "\\") != 0) drive.clear();
  if (!folder.empty()) {
    char full[MAX_PATH] = {};
    std::string wanted = drive + folder;
    DWORD n = GetFullPathNameA(wanted.c_str(), sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full) ZXdirChange(full);
  }
  if (!name.empty() && tqv::fs::IsFolder(name)) {
    ZXdirChange(name);
    name.clear();
  }
  return name;
}

long Step(DM_ID fileList, DM_ID nameField, DM_ID folderList, DM_ID filterList, std::string_view filterText,
          DM_ID folderField, DM_ID driveList, bool unique) {
  BrowserState& s = S();
  if (s.folder.empty()) s.folder = Current();
  std::string text = nameField ? ZXkitGetText(nameField, DM_Attr::content) : std::string();
  ZXstrRemoveBracketed(text, '[', ']');
  TrimBlanks(text);
  std::string name;
  if (!text.empty()) {
    if (text.find("..") != std::string::npos) {
      text = ParentText(s.folder);
    } else if (ZXpathIsRooted(text)) {
      // A full path ("C:\DATA\X.CFG", "/home/...") names its folder itself.
    } else if (text.find('\\') != std::string::npos || text.find(':') == std::string::npos) {
      text = tqv::fs::Join(s.folder, text);
    }
    // A path whose folder is not there is said, as the file box says it;
    // the name typed stays in the field and nothing else changes.
    if (!FolderThere(text)) {
      ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrNoPath"), {text}), 1);
      return 0;
    }
    name = ChangeTo(text);
  }
  std::string pattern;
  bool chosen = false;
  s.chosen.clear();
  if (nameField) {
    if (name.find('*') != std::string::npos || name.find('%') != std::string::npos) {
      pattern = name;
    } else if (!name.empty() && tqv::fs::IsFile(name)) {
      chosen = true;
      s.chosen = name;
    } else {
      name.clear();
    }
    ZXkitSetText(nameField, DM_Attr::content, name);
  }
  if (pattern.empty()) pattern = PatternOfFilter(filterText);
  const std::string here = Current();
  if (fileList) FillList(fileList, ZXbrowserFiles(here, pattern, unique));
  if (folderList) FillList(folderList, ZXbrowserFolders(here, ZXstart().kitLanguage));
  FillDrives(driveList);
  if (filterList) FillList(filterList, FilterItems(filterText), 1);
  s.folder = here.substr(0, std::min(here.size(), kFolderSize - 1));
  if (folderField) ZXkitSetText(folderField, DM_Attr::text, s.folder);
  s.lastFolder = here;
  return chosen ? 1 : 0;
}

}  // namespace

std::vector<std::string> ZXbrowserFiles(std::string_view folder, std::string_view pattern, bool unique) {
  std::vector<std::string> out;
  std::map<std::string, int> seen;
  WalkFiles(std::string(folder), std::string(pattern), unique, 0, out, seen);
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

std::string ZXbrowserMapText(std::string_view text, int kitLanguage) {
  std::string out(text);
  for (char& ch : out) {
    auto c = static_cast<unsigned char>(ch);
    if (kitLanguage == 2) {
      if (c == 142) c = 196;
      else if (c == 143) c = 197;
      else if (c == 153) c = 214;
    } else if (kitLanguage == 6) {
      if (c >= 128 && c <= 175) c = static_cast<unsigned char>(c + 64);
      else if (c >= 224 && c <= 239) c = static_cast<unsigned char>(c + 16);
    }
    ch = static_cast<char>(c);
  }
  return out;
}

std::vector<std::string> ZXbrowserFolders(std::string_view folder, int kitLanguage) {
  std::vector<std::string> names;
  const std::string dir(folder);
  ForEachEntry(dir, "*.*", [&](const WIN32_FIND_DATAA& fd) {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || std::string_view(fd.cFileName) == ".") return;
    names.push_back(fd.cFileName);
  });
  std::sort(names.begin(), names.end());
  std::string text;
  if (!ZXreadFile(tqv::fs::Join(dir, "choices.dsc"), text, kDescFileBound)) return names;
  std::vector<std::string> lines = tqv::text::SplitLines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i].substr(0, std::min(lines[i].size(), kDescLine));
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string key = line.substr(0, comma);
    size_t next = line.find(',', comma + 1);
    std::string desc = line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    desc = desc.substr(0, std::min(desc.size(), kDescText));
    for (std::string& n : names) {
      if (n == key) n += "[" + ZXbrowserMapText(desc, kitLanguage) + "]";
    }
  }
  return names;
}

long ZXXdirOpen(DM_ID fileList, DM_ID nameField, DM_ID folderList, DM_ID filterList, std::string_view filterText,
                DM_ID folderField, DM_ID driveList) {
  return Step(fileList, nameField, folderList, filterList, filterText, folderField, driveList, false);
}

long ZXXdirMerge(DM_ID fileList, DM_ID nameField, DM_ID folderList, DM_ID filterList, std::string_view filterText,
                 DM_ID folderField, DM_ID driveList) {
  return Step(fileList, nameField, folderList, filterList, filterText, folderField, driveList, true);
}

long ZXXdirFillPtFilter(DM_ID list, std::string_view filterText) {
  if (list == 0) return 0;
  FillList(list, FilterItems(filterText), 1);
  return 1;
}

long ZXXdirFillPtTmpl(DM_ID list, std::string_view pattern) {
  if (list == 0) return 0;
  std::vector<std::string> names;
  ForEachEntry(ZXtmplFolder(), std::string(pattern), [&](const WIN32_FIND_DATAA& fd) {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  });
  if (names.empty()) {
    DM_SetContent(list, {});
    return 0;
  }
  // In the order of their names, without regard to case (the folder's own
  // order of the system).
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return tqv::text::CompareNoCase(a, b) < 0; });
  std::string display;
  ZXoptGetTemplate(ZX_TMPL_DISPLAY, display);
  size_t active = 1;
  for (size_t i = 0; i < names.size(); ++i)
    if (tqv::text::EqualsNoCase(names[i], display)) active = i + 1;
  FillList(list, names, active);
  return 1;
}

long ZXXdirChToDefDir() {
  ZXdirToStart();
  return 1;
}

long TaskWinDelete(std::string_view folder, std::string_view fileName, std::string_view filterText) {
  int format = ZX_FMT_BINREC;
  if (filterText.find("ZTX") != std::string_view::npos) format = ZX_FMT_NATIVE;
  else if (filterText.find("Pomra") != std::string_view::npos) format = ZX_FMT_BINREC;
  else if (filterText.find("CFG") != std::string_view::npos) format = ZX_FMT_COMTRADE;
  std::string name(fileName);
  ZXstrRemoveBracketed(name, '[', ']');
  TrimBlanks(name);
  // All the evaluator reads: the name says the format.
  if (filterText.rfind(ZX_ALL_RECORDINGS_TYPE, 0) == 0 && ZXformatOfName(name, format) != 0) format = ZX_FMT_BINREC;
  long result = 1;
  if (ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StDeleteFileOK"), {name}), 3) == IDYES) {
    int rc = ZXfileDelete(name, folder, format);
    if (rc != ZX_OK) {
      ZXmsgBox("StOpMessage", "StErrDeleteFile", 1);
      ZXmsgError(rc);
      result = 0;
    }
  }
  ZXdirToStart();
  return result;
}

namespace {

// A window's raster (pixels per unit) and its frame (borders, caption and
// menu bar) in whole units, across and down.
struct WindowUnits {
  long long rx = 1, ry = 1, frameX = 0, frameY = 0;
};

WindowUnits UnitsOf(DM_ID window) {
  WindowUnits u;
  const long long width = ZXkitGetInt(window, DM_Attr::width), height = ZXkitGetInt(window, DM_Attr::height);
  if (width > 0) u.rx = std::max(1LL, ZXkitGetInt(window, DM_Attr::realwidth) / width);
  if (height > 0) u.ry = std::max(1LL, ZXkitGetInt(window, DM_Attr::realheight) / height);
  DM_ToolkitData data;
  RECT outer{}, inner{};
  if (DM_GetToolkitData(window, DM_ToolkitItem::Window, &data) && GetWindowRect(data.hwnd, &outer) &&
      GetClientRect(data.hwnd, &inner)) {
    const long long x = (outer.right - outer.left) - (inner.right - inner.left);
    const long long y = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    u.frameX = (std::max(0LL, x) + u.rx - 1) / u.rx;
    u.frameY = (std::max(0LL, y) + u.ry - 1) / u.ry;
  }
  return u;
}

}  // namespace

// The windows stacked from the first one's place down, in the room the
// dialog gives (width x height units), each window whole (its frame and
// menu bar too) inside that room and inside the screen, one unit apart.
long TaskWinArrange(int width, int height, int count) {
  bool first = true;
  long long left = 0, top = 0, slot = 0, across = 0;
  for (int n = 1; n <= ZX_WIN_COUNT; ++n) {
    if (ZXwinFind(n) == nullptr) continue;
    DM_ID window = ZXwinObject(n);
    const WindowUnits u = UnitsOf(window);
    if (first) {
      left = ZXkitGetInt(window, DM_Attr::xorigin) - 1;
      top = ZXkitGetInt(window, DM_Attr::yorigin) - 1;
      const long long down = std::min<long long>(height, GetSystemMetrics(SM_CYSCREEN) / u.ry - top);
      slot = count > 0 ? down / count : down;
      across = std::min<long long>(width - 2, GetSystemMetrics(SM_CXSCREEN) / u.rx - left - u.frameX);
      first = false;
    }
    long long h = slot - 1 - u.frameY;
    if (count == 1) --h;
    ZXkitSetInt(window, DM_Attr::xleft, left);
    ZXkitSetInt(window, DM_Attr::ytop, top);
    ZXkitSetInt(window, DM_Attr::width, std::max<long long>(across, 1));
    ZXkitSetInt(window, DM_Attr::height, std::max<long long>(h, 1));
    top += slot;
    DM_ExecRule(DM_PathToID(0, "RuResizeDist" + std::to_string(n)), window);
  }
  return 1;
}

long TaskWinMerge(int target, int useFirst, int first, long long firstOffset, int useSecond, int second,
                  long long secondOffset) {
  for (const auto& [used, offset] : {std::pair{useFirst, firstOffset}, std::pair{useSecond, secondOffset}}) {
    if (used && (offset < INT16_MIN || offset > INT16_MAX)) {
      ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrMergeOffset"), {std::to_string(offset)}), 1);
      ZXmergeKeepChanges(target);
      return 0;
    }
  }
  int rc = ZXsetMerge(target, useFirst, first, static_cast<std::int16_t>(firstOffset), useSecond, second,
                      static_cast<std::int16_t>(secondOffset));
  if (rc != ZX_OK) {
    ZXmsgError(rc);
    ZXmergeKeepChanges(target);
    return 0;
  }
  std::string name;
  ZXtmplGetName(target, name);
  if (name.empty()) name = ZX_NORMAL_TPL;
  ZXwinFree(target);
  if (ZXwinFill(target, name) != 0) {
    ZXsetClose(target);
    return 0;
  }
  // The merged set exists only in memory until it is saved.
  ZXwinSetModified(target, 1);
  ZXwinRedraw(target);
  return 1;
}

std::string ZXbrowserLastFolder() { return S().lastFolder; }
std::string ZXbrowserFolder() { return S().folder; }
void ZXbrowserReset() { S() = BrowserState{}; }

int ZXcurrentDrive() {
  char buffer[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n < 2 || n >= sizeof buffer || buffer[1] != ':') return 0;
  char letter = tqv::text::ToUpperAnsi(buffer[0]);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
}
