// Window commands.
#include "zentrix/app/zx_wincmd.h"

#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_template.h"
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

constexpr size_t kSelectionLine = 100;

struct Timer {
  UINT_PTR id = 0;
  std::string rule;
  std::string object;
};

struct WincmdState {
  int defaultDrive = 0;
  std::string defaultDir;
  int startDirCalls = 0;
  Timer timer;
  int mergeAsked = 0;  // the window whose changes the last merge question let go
};

WincmdState& S() {
  static WincmdState state;
  return state;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void TimerFired(HWND, UINT, UINT_PTR id, DWORD) {
  Timer& t = S().timer;
  if (id != t.id) return;
  KillTimer(nullptr, t.id);
  t.id = 0;
  DM_ExecRule(DM_PathToID(0, t.rule), DM_PathToID(0, t.object));
}

// The current folder (with a trailing backslash) and drive, as DEF_DIR and
// DEF_DRIVE keep them; ".\" and 0 when the folder cannot be read.
void CurrentDefaults(std::string& dir, int& drive) {
  char buffer[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n == 0 || n >= sizeof buffer) {
    dir = ".\\";
    drive = 0;
    return;
  }
  dir = buffer;
  if (!dir.empty() && !tqv::fs::IsSeparator(dir.back())) dir += '\\';
  drive = ZXcurrentDrive();
}

int AskYesNo(const char* textObject, std::string_view argument) {
  return ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext(textObject), {std::string(argument)}), 3);
}

void SetEnabled(DM_ID object, bool on) { ZXkitSetBool(object, DM_Attr::sensitive, on); }

DM_ID Named(const std::string& name) { return DM_PathToID(0, name); }

}  // namespace

int ZXwinFormatOfType(std::string_view fileType, std::string_view extension) {
  // All the evaluator reads: the name says the format (ZXformatOfName).
  if (fileType.rfind(ZX_ALL_RECORDINGS_TYPE, 0) == 0) return -1;
  if (Contains(fileType, "ZTX")) return ZX_FMT_NATIVE;
  if (Contains(fileType, "Pomra"))
    return Contains(tqv::text::UpperAnsi(extension), "ZTH") ? ZX_FMT_NATIVE : ZX_FMT_BINREC;
  if (Contains(fileType, "CFG")) return ZX_FMT_COMTRADE;
  return -1;
}

long DistWinOpen(int n, std::string_view fileName, std::string_view folder, std::string_view fileType,
                 std::string_view templateName, int setOption) {
  std::string name(fileName);
  ZXstrRemoveBracketed(name, '[', ']');
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // A name that says its format (a header typed while the type list shows
  // another type) opens as what it names; others as the type list says.
  int format = -1;
  if (ZXformatOfName(name, format) != 0) format = ZXwinFormatOfType(fileType, ZXextOf(name));
  long result = 0;
  int rc = format < 0 ? ZX_ERR_ARG : ZXsetOpen(n, name, folder, format, setOption);
  if (rc != ZX_OK) {
    // A broken file is named, with why.
    ZXmsgErrorIn(rc, tqv::fs::Join(folder, name));
  } else {
    // What the reading found the recording to say beside its samples goes
    // into the log; the browser starts on this recording's type next time.
    for (const std::string& note : ZXsetOpenNotes()) ZXlog(tqv::fs::Join(folder, name) + ": " + note, 0);
    TaskWinSetDefFileType(format);
    std::string tmpl(templateName);
    if (tmpl.empty()) {
      // The display template of the recording's folder.
      const std::string here = ZXdirCurrent();
      ZXdirChange(folder);
      ZXoptGetTemplate(ZX_TMPL_DISPLAY, tmpl);
      ZXdirChange(here);
    }
    if (ZXwinFill(n, tmpl) != 0) {
      ZXmsgError(1);
      ZXsetClose(n);
    } else {
      std::string equal;
      ZXiniGet("EQUAL_SCALE", equal, "y");
      if (!equal.empty() && (equal[0] == 'Y' || equal[0] == 'y')) ZXwinEqualScale(n, 1);
      std::string dir;
      int drive = 0;
      CurrentDefaults(dir, drive);
      ZXiniSet("DEF_DIR", dir);
      ZXiniSet("DEF_DRIVE", std::to_string(drive));
      result = 1;
    }
  }
  ZXdirToStart();
  return result;
}

long DistWinClose(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 1;
  if (w->modified) {
    if (ZXmsgBox("StOpMessage", "StContinueClose", 3) != IDYES) return 0;
    w->modified = 0;
  }
  ZXsetClose(n);
  ZXwinFree(n);
  DM_ID window = ZXwinObject(n);
  ZXkitSetInt(window, DM_Attr::xleft, ZXkitGetInt(window, DM_Attr::xorigin) - 1);
  ZXkitSetInt(window, DM_Attr::ytop, ZXkitGetInt(window, DM_Attr::yorigin) - 1);
  ZXkitSetInt(window, DM_Attr::width, ZXkitGetInt(window, DM_Attr::maxwidth) - 1);
  ZXkitSetInt(window, DM_Attr::height, ZXkitGetInt(window, DM_Attr::maxheight) - 1);
  DM_ResetValue(window, DM_Attr::iconic);
  return 1;
}

long DistWinQueryMerge(int n) {
  S().mergeAsked = 0;
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr || !w->modified) return 1;
  if (ZXmsgBox("StOpMessage", "StContinueClose", 3) != IDYES) return 0;
  w->modified = 0;
  S().mergeAsked = n;
  return 1;
}

void ZXmergeKeepChanges(int n) {
  if (S().mergeAsked == n) ZXwinSetModified(n, 1);
  S().mergeAsked = 0;
}

long DistWinExit(int n) {
  ZXsetClose(n);
  ZXwinOfferTemplate(n);
  return 1;
}

long DistWinSetMenuItems(int n) {
  ZXdistWin* w = ZXwinFind(n);
  if (w == nullptr) return 1;
  DM_ID main = Named("WiZentrix");
  ZXkitSetInt(main, DM_Attr::userdata, n);
  DM_QueueExtEvent(0, w->selSignal != 0 ? 4712 : 4713);
  DM_ExecRule(Named(ZXwinHasHidden(n) ? "RuMnShowActivate" : "RuMnShowInit"), main);
  return 1;
}

long DistWinSaveAs(int n, std::string_view folder, std::string_view fileName, std::string_view fileType) {
  int format = -1;
  if (Contains(fileType, "ZTX")) format = ZX_FMT_NATIVE;
  else if (Contains(fileType, "Pomra")) format = ZX_FMT_BINREC;
  else if (Contains(fileType, "CFG")) format = ZX_FMT_COMTRADE;
  if (format < 0) {
    ZXmsgBox("StOpMessage", "StErrSaveFile", 1);
    return 0;
  }
  // A name typed with its folder from a root ("C:\REC\EVAL\ASCEV.CFG")
  // is saved there, any other below the folder shown.
  ZXpath target;
  ZXpathSplit(target, ZXpathTyped(folder, ZXstrTrim(fileName)));
  int rc = ZXsetSaveAs(n, target.fileName, target.directory, format);
  ZXdirToStart();
  if (rc != ZX_OK) {
    ZXmsgErrorIn(rc, ZXpathFull(target));
    ZXmsgBox("StOpMessage", "StErrSaveFile", 1);
    return 0;
  }
  ZXwinSetModified(n, 0);
  // What the target format could not hold as the set does, said once.
  if (const std::vector<std::string>& notes = ZXsetSaveNotes(); !notes.empty()) {
    std::string text = ZXtext("StSavedOtherwise");
    for (const std::string& note : notes) text += "\n" + note;
    ZXmsgBoxText("StOpMessage", text, 1);
  }
  return 1;
}

long DistWinSetStartDir() {
  WincmdState& s = S();
  ++s.startDirCalls;
  std::string dir, file;
  ZXiniGet("MOVAN_DIR", dir, ZXdirStart() + "..\\MOVAN");
  ZXiniGet("MOVAN_FILE", file, "MVN-SEL.DAT");
  std::string line;
  bool have = false;
  if (ZXtmplNameOk(file)) {
    ZXpath selection;
    ZXpathMake(selection, file, dir, 0);
    if (std::FILE* f = ZXpathOpen(selection, "r")) {
      have = ZXlineRead(line, kSelectionLine + 1, f) == 1 && !line.empty();
      std::fclose(f);
    }
  }
  if (have) {
    std::string target = line;
    if (s.startDirCalls > 1 && !ZXbrowserLastFolder().empty()) target = ZXbrowserLastFolder();
    ZXdirToStart();
    ZXdirChange(target);
    return 1;
  }
  if (s.defaultDrive <= 0) {
    std::string currentDir;
    int currentDrive = 0;
    CurrentDefaults(currentDir, currentDrive);
    std::string drive;
    ZXiniGet("DEF_DIR", s.defaultDir, currentDir);
    ZXiniGet("DEF_DRIVE", drive, std::to_string(currentDrive));
    s.defaultDrive = tqv::text::AtoI(drive);
  }
  ZXdirToStart();
  // Without a drive number the folder alone is made current.
  if (s.defaultDrive > 0 && s.defaultDrive <= 26) {
    std::string root = std::string(1, static_cast<char>('A' + s.defaultDrive - 1)) + ":\\";
    ZXdirChange(root);
  }
  ZXdirChange(s.defaultDir);
  return 1;
}

long ZXmergeInit(int source, int window1, int window2, int window3) {
  const int flags[3] = {window1, window2, window3};
  int rows[2] = {0, 0};
  int used = 0;
  for (int w = 1; w <= 3 && used < 2; ++w)
    if (w != source && flags[w - 1]) rows[used++] = w;
  ZXtextSet("StMergeFromWin", std::to_string(source));
  if (used == 0) return 0;
  for (int r = 1; r <= 2; ++r) {
    const int w = rows[r - 1];
    DM_ID box = Named("CbMergeRow" + std::to_string(r));
    ZXkitSetBool(box, DM_Attr::sensitive, w != 0);
    ZXkitSetBool(box, DM_Attr::active, w != 0);
    ZXtextSet("StMergeRow" + std::to_string(r), w != 0 ? std::to_string(w) : " ");
    SetEnabled(Named("EdMergeRow" + std::to_string(r)), w != 0);
  }
  return 1;
}

long ZXtestTest(int number) {
  auto field = [](int i) { return Named("EdTest" + std::to_string(i)); };
  auto read = [&](int i) { return tqv::text::AtoI(ZXkitGetText(field(i), DM_Attr::content)); };
  auto write = [&](int i, long long v) { ZXkitSetText(field(i), DM_Attr::content, std::to_string(v)); };
  switch (number) {
    case 4: {
      RECT r{read(2), read(3), read(4), read(5)};
      ClipCursor(&r);
      break;
    }
    case 5: ClipCursor(nullptr); break;
    case 6: {
      write(2, 2);
      DM_ToolkitData data;
      RECT r{};
      if (DM_GetToolkitData(ZXwinArea(1, 0), DM_ToolkitItem::Window, &data) && data.hwnd) GetWindowRect(data.hwnd, &r);
      write(2, r.left);
      write(3, r.top);
      write(4, r.right);
      write(5, r.bottom);
      break;
    }
    case 7: DistWinGotoTrigg(1); break;
    case 8:
      if (ZXchannelRow* row = ZXrowFind(1, 0, read(2))) write(3, ZXkitGetInt(row->canvas, DM_Attr::ytop) + 1);
      break;
    default: break;
  }
  return 1;
}

long ZXXwinSetCursor(int wait) {
  SetCursor(LoadCursorA(nullptr, wait ? IDC_WAIT : IDC_ARROW));
  return 1;
}

long ZXXwinSetTimer(std::string_view rule, std::string_view object, int seconds) {
  Timer& t = S().timer;
  if (t.id != 0) KillTimer(nullptr, t.id);
  t.rule = std::string(rule);
  t.object = std::string(object);
  t.id = SetTimer(nullptr, 0, static_cast<UINT>(std::max(seconds, 0)) * 1000, &TimerFired);
  return 1;
}

long ZXXwinLetOtherRun() {
  UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
  MSG msg;
  if (id != 0) {
    while (GetMessageA(&msg, nullptr, WM_TIMER, WM_TIMER) > 0 && msg.wParam != id) {
      // Another timer's message: served as the loop would.
      DispatchMessageA(&msg);
    }
    KillTimer(nullptr, id);
  }
  ZXXwinServePending();
  return 1;
}

void ZXXwinServePending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // left for the loop that ends on it
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int ZXwinLoadTemplate(int n, std::string_view templateName) {
  if (templateName.empty()) {
    ZXmsgBox("StOpMessage", "StErrLoadTmpl", 1);
    return 1;
  }
  std::string previous;
  ZXtmplGetName(n, previous);
  ZXwinFree(n);
  ZXXwinSetCursor(1);
  int rc = 0;
  if (ZXwinFill(n, templateName) != 0) {
    // The window keeps the template it had when the new one cannot be shown.
    if (previous.empty() || ZXwinFill(n, previous) != 0) ZXsetClose(n);
    ZXmsgBox("StOpMessage", "StErrLoadTmpl", 1);
    rc = 1;
  }
  ZXXwinSetCursor(0);
  ZXdirToStart();
  return rc;
}

int ZXwinSaveTemplate(int n, std::string_view templateName, int display, int print) {
  // A name the folder's options file would read back as another is said
  // before anything is saved.
  if ((display || print) && !templateName.empty() && !ZXoptKeeps(templateName)) {
    ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrTmplNameBlank"), {std::string(templateName)}), 1);
    return 1;
  }
  if (templateName.empty() || ZXwinFind(n) == nullptr || ZXtmplSaveAs(n, templateName) != 0) {
    ZXmsgBox("StOpMessage", "StErrSaveTmpl", 1);
    return 1;
  }
  std::string saved;
  ZXtmplGetName(n, saved);
  ZXpath path;
  int rc = 0;
  if (ZXsetGetPath(n, path) == ZX_OK && ZXdirChange(path.directory) == 0) {
    if (display && ZXoptSetTemplate(ZX_TMPL_DISPLAY, saved) != 0) rc = 1;
    if (print && ZXoptSetTemplate(ZX_TMPL_PRINTOUT, saved) != 0) rc = 1;
  } else if (display || print) {
    rc = 1;
  }
  ZXdirToStart();
  return rc;
}

void ZXwinOfferTemplate(int n) {
  int changed = 0;
  std::string name;
  if (ZXtmplGetChanged(n, changed) == 0 && changed && ZXtmplGetName(n, name) == 0 &&
      tqv::text::UpperAnsi(name) != ZX_NORMAL_TPL) {
    if (AskYesNo("StSaveTmplFileOK", name) == IDYES) ZXtmplSave(n);
  }
  ZXtmplClose(n);
  ZXdirToStart();
}

void ZXwincmdReset() {
  if (S().timer.id != 0) KillTimer(nullptr, S().timer.id);
  S() = WincmdState{};
}
