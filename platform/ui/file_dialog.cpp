// The open and save dialog a person answers on the display: the folder
// shown, its folders ("[name]", "[..]" above) and the files the chosen
// filter lets through, the file name, the filters and the machine's drives.
// Enter (or Open / Save) on a folder or a drive goes into it, on a pattern
// filters by it, on a file name checks it and closes.
#include <cstring>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/ui/common_dialogs_person.h"

namespace tqv::ui::detail {
namespace {

// The ids the system's own file dialog gives these controls.
constexpr int kFolder = 1088;    // the folder shown
constexpr int kList = 1120;      // folders and files
constexpr int kTypes = 1136;     // filters
constexpr int kDrives = 1137;    // drives
constexpr int kName = 1152;      // file name
constexpr LPARAM kFolderItem = 1;

struct Filter {
  std::string text;
  std::vector<std::string> patterns;
};

struct FileDialogState {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  std::string title;
  std::string folder;  // Windows form where the drive map has it
  std::vector<Filter> filters;
  size_t filter = 0;
  std::string pattern;  // typed by the person; replaces the filter's until another is picked
  std::string chosen;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> SplitPatterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = list.find(';', start);
    std::string p = Trim(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (!p.empty()) out.push_back(p);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

// The caller's filter: pairs of text and patterns, each ended by a zero,
// the list by two.
std::vector<Filter> ReadFilters(const char* f) {
  std::vector<Filter> out;
  while (f && *f) {
    Filter one;
    one.text = f;
    f += one.text.size() + 1;
    if (!*f) break;
    std::string patterns = f;
    f += patterns.size() + 1;
    one.patterns = SplitPatterns(patterns);
    if (one.patterns.empty()) one.patterns.push_back("*.*");
    out.push_back(std::move(one));
  }
  if (out.empty()) out.push_back(Filter{"", {"*.*"}});
  return out;
}

bool IsAbsolute(const std::string& p) {
  return (p.size() >= 2 && p[1] == ':') || (!p.empty() && tqv::fs::IsSeparator(p[0]));
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A full path with "." and ".." taken out; a drive's root keeps its "\".
std::string FullPath(const std::string& p) {
  char buf[MAX_PATH * 4] = "";
  DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
  std::string out = n > 0 && n < sizeof buf ? std::string(buf, n) : p;
  while (out.size() > 1 && tqv::fs::IsSeparator(out.back()) && !(out.size() == 3 && out[1] == ':')) out.pop_back();
  if (out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

DWORD Attributes(const std::string& p) { return GetFileAttributesA(p.c_str()); }

std::string CurrentFolder() {
  char buf[MAX_PATH * 4] = "";
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : "C:\\";
}

bool OnDrive(const std::string& folder) { return folder.size() >= 2 && folder[1] == ':'; }

// Where a dialog without a folder of the caller's starts: the current
// folder when it lies on one of the machine's drives; else (a program
// started in a folder of its own outside the machine) the machine's C:
// drive, or its first drive without one.
std::string StartFolder() {
  const std::string current = CurrentFolder();
  if (OnDrive(current)) return current;
  if (tqv::machine::DriveRoot('c')) return "C:\\";
  for (char d = 'a'; d <= 'z'; ++d)
    if (tqv::machine::DriveRoot(d)) return std::string(1, static_cast<char>(d - 'a' + 'A')) + ":\\";
  return current;
}

bool AtRoot(const std::string& folder) {
  return (folder.size() == 3 && folder[1] == ':') || folder == "/" || folder == "\\";
}

std::string ParentFolder(const std::string& folder) {
  if (AtRoot(folder)) return folder;
  return FullPath(tqv::fs::Join(folder, ".."));
}

std::vector<std::string> Patterns(const FileDialogState& s) {
  if (!s.pattern.empty()) return SplitPatterns(s.pattern);
  return s.filters[s.filter].patterns;
}

void ShowFolder(HWND dlg, FileDialogState& s) {
  SetDlgItemTextA(dlg, kFolder, s.folder.c_str());
  HWND list = GetDlgItem(dlg, kList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  std::vector<std::string> folders, files;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(tqv::fs::Join(s.folder, "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    std::vector<std::string> patterns = Patterns(s);
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back(name);
        continue;
      }
      for (const auto& p : patterns) {
        if (tqv::fs::MatchWildcard(p, name)) {
          files.push_back(name);
          break;
        }
      }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  // A folder's item holds kFolderItem as its data, so that a file named
  // like "[x]" stays a file.
  auto add = [&](const std::string& t, LPARAM data) {
    LRESULT i = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    if (i >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), data);
  };
  if (!AtRoot(s.folder)) add("[..]", kFolderItem);
  for (const auto& f : folders) add("[" + f + "]", kFolderItem);
  for (const auto& f : files) add(f, 0);
  if (OnDrive(s.folder)) {
    std::string drive = std::string(1, tqv::text::ToLowerAnsi(s.folder[0])) + ":";
    SendMessageA(GetDlgItem(dlg, kDrives), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(drive.c_str()));
  }
}

std::string ListText(HWND dlg, int index) {
  HWND list = GetDlgItem(dlg, kList);
  LRESULT len = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (len < 0) return "";
  std::string t(static_cast<size_t>(len) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(std::strlen(t.c_str()));
  return t;
}

// The list's item is a folder ("[name]"); gives its name.
bool ListFolder(HWND dlg, int index, std::string* name) {
  if (SendMessageA(GetDlgItem(dlg, kList), LB_GETITEMDATA, static_cast<WPARAM>(index), 0) != kFolderItem) return false;
  std::string item = ListText(dlg, index);
  if (item.size() < 3) return false;
  *name = item.substr(1, item.size() - 2);
  return true;
}

void GoTo(HWND dlg, FileDialogState& s, const std::string& folder) {
  s.folder = folder;
  ShowFolder(dlg, s);
}

std::string WithDefaultExtension(const std::string& path, const char* ext) {
  std::string name = tqv::fs::FileNameOf(path);
  if (!ext || !*ext || name.find('.') != std::string::npos) return path;
  std::string e = ext;
  while (!e.empty() && (e[0] == '*' || e[0] == '.')) e.erase(0, 1);
  return e.empty() ? path : path + "." + e;
}

void Complain(HWND dlg, const FileDialogState& s, const std::string& text) {
  MessageBoxA(dlg, text.c_str(), s.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
  HWND name = GetDlgItem(dlg, kName);
  SetFocus(name);
  SendMessageA(name, EM_SETSEL, 0, -1);
}

// Enter on a file name: checked as the caller asked; true when the dialog may close.
bool TakeFile(HWND dlg, FileDialogState& s, const std::string& typed) {
  const DWORD flags = s.ofn->Flags;
  // Characters no file name may hold (after a drive's colon).
  const std::string rest = typed.size() >= 2 && typed[1] == ':' ? typed.substr(2) : typed;
  if (rest.find_first_of("<>:\"|") != std::string::npos) {
    Complain(dlg, s, typed + "\nThe file name is not valid.");
    return false;
  }
  std::string path = FullPath(IsAbsolute(typed) ? typed : tqv::fs::Join(s.folder, typed));
  if (s.save) path = WithDefaultExtension(path, s.ofn->lpstrDefExt);
  std::string name = tqv::fs::FileNameOf(path);
  std::string parent = tqv::fs::ParentOf(path);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  if (!(flags & OFN_NOVALIDATE) && (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST) || s.save) &&
      !parent.empty() && !tqv::fs::IsFolder(parent)) {
    Complain(dlg, s, path + "\nPath does not exist.\nCheck the path and try again.");
    return false;
  }
  if (!s.save && !tqv::fs::IsFile(path) && tqv::fs::IsFile(WithDefaultExtension(path, s.ofn->lpstrDefExt)))
    path = WithDefaultExtension(path, s.ofn->lpstrDefExt);
  // A path the caller's buffer cannot hold would close the dialog with
  // nothing handed back: the person hears why and picks again.
  if (path.size() + 1 > s.ofn->nMaxFile) {
    Complain(dlg, s,
             tqv::fs::FileNameOf(path) + "\nThe path is too long.\nChoose a shorter name or a folder nearer the root.");
    return false;
  }
  if (!s.save) {
    if ((flags & OFN_FILEMUSTEXIST) && !tqv::fs::IsFile(path)) {
      Complain(dlg, s, name + "\nFile not found.\nPlease verify the correct file name was given.");
      return false;
    }
  } else if ((flags & OFN_NOREADONLYRETURN) && tqv::fs::IsFile(path) && (Attributes(path) & FILE_ATTRIBUTE_READONLY)) {
    Complain(dlg, s, name + "\nThis file is set to read-only.\nTry again with a different file name.");
    return false;
  } else if ((flags & OFN_OVERWRITEPROMPT) && tqv::fs::IsFile(path)) {
    std::string q = name + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(dlg, q.c_str(), s.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      SetFocus(GetDlgItem(dlg, kName));
      return false;
    }
  }
  s.chosen = path;
  return true;
}

// Open / Save, Enter or a double click.
void Accept(HWND dlg, FileDialogState& s, bool fromList) {
  HWND list = GetDlgItem(dlg, kList);
  char buf[MAX_PATH * 4] = "";
  GetDlgItemTextA(dlg, kName, buf, sizeof buf);
  std::string typed = Trim(buf);
  int sel = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  std::string folderName;
  if ((fromList || GetFocus() == list || typed.empty()) && sel >= 0 && ListFolder(dlg, sel, &folderName)) {
    GoTo(dlg, s, folderName == ".." ? ParentFolder(s.folder) : FullPath(tqv::fs::Join(s.folder, folderName)));
    return;
  }
  if (typed.empty()) return;
  if (HasWildcard(typed)) {
    // A pattern: shown in place of the filter's own until another filter is picked.
    std::string where = tqv::fs::ParentOf(typed);
    if (!where.empty() && tqv::fs::IsFolder(FullPath(IsAbsolute(where) ? where : tqv::fs::Join(s.folder, where))))
      s.folder = FullPath(IsAbsolute(where) ? where : tqv::fs::Join(s.folder, where));
    s.pattern = tqv::fs::FileNameOf(typed);
    SetDlgItemTextA(dlg, kName, s.pattern.c_str());
    ShowFolder(dlg, s);
    return;
  }
  std::string target = FullPath(IsAbsolute(typed) ? typed : tqv::fs::Join(s.folder, typed));
  if (tqv::fs::IsFolder(target)) {
    SetDlgItemTextA(dlg, kName, "");
    GoTo(dlg, s, target);
    return;
  }
  if (TakeFile(dlg, s, typed)) EndDialog(dlg, IDOK);
}

void Init(HWND dlg, FileDialogState& s) {
  const OPENFILENAMEA& ofn = *s.ofn;
  HWND types = GetDlgItem(dlg, kTypes);
  for (const auto& f : s.filters) SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text.c_str()));
  SendMessageA(types, CB_SETCURSEL, s.filter, 0);
  HWND drives = GetDlgItem(dlg, kDrives);
  for (char d = 'a'; d <= 'z'; ++d) {
    if (!tqv::machine::DriveRoot(d)) continue;
    std::string t = std::string(1, d) + ":";
    SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // The folder: the caller's initial folder, else that of the file it
  // gives, else the start folder (StartFolder); the name: the file's name part.
  std::string file = ofn.lpstrFile ? ofn.lpstrFile : "";
  std::string folder;
  if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) folder = ofn.lpstrInitialDir;
  if (!file.empty() && IsAbsolute(file) && tqv::fs::LastSeparator(file) != std::string::npos) {
    if (folder.empty()) folder = tqv::fs::ParentOf(file);
    file = tqv::fs::FileNameOf(file);
  }
  if (!folder.empty()) folder = FullPath(IsAbsolute(folder) ? folder : tqv::fs::Join(CurrentFolder(), folder));
  if (folder.empty() || !tqv::fs::IsFolder(folder)) folder = FullPath(StartFolder());
  if (HasWildcard(file)) {
    s.pattern = file;
  }
  SetDlgItemTextA(dlg, kName, file.c_str());
  GoTo(dlg, s, folder);
  HWND name = GetDlgItem(dlg, kName);
  SetFocus(name);
  SendMessageA(name, EM_SETSEL, 0, -1);
}

INT_PTR FileDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<FileDialogState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    Init(dlg, *reinterpret_cast<FileDialogState*>(lParam));
    return FALSE;  // the focus is in the name field
  }
  if (!s || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDOK: Accept(dlg, *s, false); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case kList:
      if (code == LBN_SELCHANGE) {
        int sel = static_cast<int>(SendMessageA(GetDlgItem(dlg, kList), LB_GETCURSEL, 0, 0));
        std::string folderName;
        if (sel >= 0 && !ListFolder(dlg, sel, &folderName)) SetDlgItemTextA(dlg, kName, ListText(dlg, sel).c_str());
      } else if (code == LBN_DBLCLK) {
        Accept(dlg, *s, true);
      }
      return TRUE;
    case kTypes:
      if (code == CBN_SELCHANGE) {
        LRESULT i = SendMessageA(GetDlgItem(dlg, kTypes), CB_GETCURSEL, 0, 0);
        if (i >= 0 && static_cast<size_t>(i) < s->filters.size()) s->filter = static_cast<size_t>(i);
        s->pattern.clear();
        ShowFolder(dlg, *s);
      }
      return TRUE;
    case kDrives:
      if (code == CBN_SELCHANGE) {
        char d[8] = "";
        GetDlgItemTextA(dlg, kDrives, d, sizeof d);
        if (*d) GoTo(dlg, *s, FullPath(std::string(1, d[0]) + ":\\"));
      }
      return TRUE;
    default: return FALSE;
  }
}

DialogTemplate FileTemplate(const std::string& title, bool save) {
  DialogTemplate t;
  t.caption = title;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 280;
  t.cy = 206;
  // In the order Tab goes through them: the name first. Each label comes
  // right before its field, whose letter leads there: "Look in" names the
  // folder shown and its list.
  t.items = {
      MakeDialogItem("Static", "File &name:", -1, SS_LEFT, 6, 142, 60, 9),
      MakeDialogItem("Edit", "", kName, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 140, 148, 13),
      MakeDialogItem("Static", "Look &in:", -1, SS_LEFT, 6, 8, 40, 9),
      MakeDialogItem("Static", "", kFolder, SS_LEFT | SS_NOPREFIX, 48, 8, 226, 9),
      MakeDialogItem("ListBox", "", kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 20, 268, 112),
      MakeDialogItem("Static", "Files of &type:", -1, SS_LEFT, 6, 162, 60, 9),
      MakeDialogItem("ComboBox", "", kTypes, CBS_DROPDOWNLIST | WS_TABSTOP, 70, 160, 148, 80),
      MakeDialogItem("Static", "Dri&ves:", -1, SS_LEFT, 6, 182, 60, 9),
      MakeDialogItem("ComboBox", "", kDrives, CBS_DROPDOWNLIST | WS_TABSTOP, 70, 180, 148, 80),
      MakeDialogItem("Button", save ? "&Save" : "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 226, 140, 48, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 226, 160, 48, 14),
  };
  return t;
}

}  // namespace

bool AskFileName(OPENFILENAMEA* ofn, bool save, const std::string& title, std::string* path) {
  FileDialogState s;
  s.ofn = ofn;
  s.save = save;
  s.title = title;
  s.filters = ReadFilters(ofn->lpstrFilter);
  if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= s.filters.size()) s.filter = ofn->nFilterIndex - 1;
  DialogTemplate t = FileTemplate(title, save);
  if (DialogBoxIndirectParamA(nullptr, &t, ofn->hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&s)) != IDOK)
    return false;
  ofn->nFilterIndex = static_cast<DWORD>(s.filter + 1);
  *path = s.chosen;
  return true;
}

}  // namespace tqv::ui::detail
