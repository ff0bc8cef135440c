// The automation: scripted answers, the transcript, input through messages
// and the read-back of control state.
#include "platform/ui/automation.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/log/log_file.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

struct State {
  std::mutex mu;
  bool active = false;
  std::map<AnswerKind, std::deque<Answer>> queues;
  std::vector<automation::Shown> transcript;
  std::vector<std::string> problems;
};
State& S() {
  static State* s = new State;
  return *s;
}

const char* KindName(AnswerKind k) {
  switch (k) {
    case AnswerKind::MessageBox: return "MessageBox";
    case AnswerKind::OpenFile: return "OpenFile";
    case AnswerKind::SaveFile: return "SaveFile";
    case AnswerKind::Print: return "Print";
    case AnswerKind::PageSetup: return "PageSetup";
    case AnswerKind::Color: return "Color";
    case AnswerKind::PopupMenu: return "PopupMenu";
  }
  return "?";
}

void Queue(Answer a) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().queues[a.kind].push_back(std::move(a));
}

}  // namespace

bool NextAnswer(AnswerKind kind, Answer* out) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto& q = S().queues[kind];
  if (q.empty()) return false;
  *out = std::move(q.front());
  q.pop_front();
  return true;
}

void RecordShown(const std::string& kind, const std::string& caption, const std::string& text, UINT type,
                 int answer, bool expected) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().transcript.push_back(automation::Shown{kind, caption, text, type, answer, expected});
  if (!expected && S().active) S().problems.push_back("unexpected " + kind + " \"" + caption + "\": " + text);
}

void LogAnswer(const std::string& line) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  tqv::log::LogFile log;
  if (log.Open(tqv::machine::TempDir() + "ui-answers.log", tqv::log::LogFile::Mode::Append)) {
    log.WriteLine(tqv::log::Timestamp(tqv::log::LocalNow()) + " " + line);
  }
}

void RunDialogScript(HWND dialog) {
  Answer a;
  bool have = false;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    auto& d = S().queues[static_cast<AnswerKind>(100)];
    if (!d.empty()) {
      a = std::move(d.front());
      d.pop_front();
      have = true;
    }
  }
  std::string caption = TextOf(dialog);
  bool active;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    active = S().active;
  }
  RecordShown("Dialog", caption, "", 0, 0, have || !active);
  if (have && a.action) {
    a.action(dialog);
    return;
  }
  if (active) {
    // Unexpected in a test: cancelled at once so that the test goes on.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    UiWindow* m = Model(dialog);
    if (m && !m->ended) EndDialog(dialog, IDCANCEL);
  }
}

}  // namespace tqv::ui::detail

namespace tqv::ui::automation {

using namespace tqv::ui::detail;

void Begin() {
  tqv::ui::Init();
  std::lock_guard<std::mutex> lock(S().mu);
  S().active = true;
  S().queues.clear();
  S().transcript.clear();
  S().problems.clear();
}

std::vector<std::string> End() {
  std::lock_guard<std::mutex> lock(S().mu);
  std::vector<std::string> out = S().problems;
  for (auto& [kind, q] : S().queues) {
    for (size_t i = 0; i < q.size(); ++i) {
      out.push_back(std::string("unused answer for ") +
                    (static_cast<int>(kind) == 100 ? "Dialog" : KindName(kind)));
    }
  }
  S().active = false;
  S().queues.clear();
  S().problems.clear();
  return out;
}

void AnswerMessageBox(int button) {
  Answer a;
  a.kind = AnswerKind::MessageBox;
  a.button = button;
  Queue(a);
}

void OnNextDialog(std::function<void(HWND)> action) {
  Answer a;
  a.kind = static_cast<AnswerKind>(100);
  a.action = std::move(action);
  Queue(a);
}

void AnswerOpenFile(const std::string& path) {
  Answer a;
  a.kind = AnswerKind::OpenFile;
  a.ok = !path.empty();
  a.text = path;
  Queue(a);
}

void AnswerSaveFile(const std::string& path) {
  Answer a;
  a.kind = AnswerKind::SaveFile;
  a.ok = !path.empty();
  a.text = path;
  Queue(a);
}

void AnswerPrintDialog(const PrintAnswer& answer) {
  Answer a;
  a.kind = AnswerKind::Print;
  a.ok = answer.ok;
  a.text = answer.printer;
  a.value = static_cast<DWORD>(answer.copies);
  a.button = answer.landscape ? 1 : 0;
  Queue(a);
}

void AnswerPageSetup(bool ok) {
  Answer a;
  a.kind = AnswerKind::PageSetup;
  a.ok = ok;
  Queue(a);
}

void AnswerColor(bool ok, COLORREF color) {
  Answer a;
  a.kind = AnswerKind::Color;
  a.ok = ok;
  a.value = color;
  Queue(a);
}

void AnswerPopupMenu(UINT command) {
  Answer a;
  a.kind = AnswerKind::PopupMenu;
  a.button = static_cast<int>(command);
  Queue(a);
}

std::vector<Shown> Transcript() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().transcript;
}

std::string DescribeMessageBoxType(UINT type) {
  static const char* buttons[] = {"OK", "OKCancel", "AbortRetryIgnore", "YesNoCancel", "YesNo", "RetryCancel"};
  std::string s = (type & MB_TYPEMASK) < 6 ? buttons[type & MB_TYPEMASK] : "OK";
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: s += ", Error"; break;
    case MB_ICONQUESTION: s += ", Question"; break;
    case MB_ICONEXCLAMATION: s += ", Warning"; break;
    case MB_ICONASTERISK: s += ", Information"; break;
    default: break;
  }
  if ((type & MB_DEFMASK) != 0) s += ", default button " + std::to_string(((type & MB_DEFMASK) >> 8) + 1);
  if (type & MB_SYSTEMMODAL) s += ", system modal";
  if (type & MB_TASKMODAL) s += ", task modal";
  return s;
}

// ---- finding ----

static std::string WithoutPrefix(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

static void Collect(HWND root, std::vector<HWND>* out) {
  for (HWND c : ChildWindows(root)) {
    out->push_back(c);
    Collect(c, out);
  }
}

static bool ClassIs(HWND hwnd, const char* cls) {
  if (!cls) return true;
  char name[128];
  GetClassNameA(hwnd, name, sizeof(name));
  return tqv::text::EqualsNoCase(name, cls);
}

HWND FindControl(HWND root, int id) {
  std::vector<HWND> all;
  Collect(root, &all);
  for (HWND h : all) {
    if (GetDlgCtrlID(h) == id) return h;
  }
  return nullptr;
}

HWND FindByText(HWND root, const std::string& text, const char* className) {
  std::vector<HWND> all{root};
  Collect(root, &all);
  for (HWND h : all) {
    if (ClassIs(h, className) && WithoutPrefix(TextOf(h)) == WithoutPrefix(text)) return h;
  }
  return nullptr;
}

HWND FindByClass(HWND root, const char* className, int index) {
  std::vector<HWND> all;
  Collect(root, &all);
  for (HWND h : all) {
    if (ClassIs(h, className) && index-- == 0) return h;
  }
  return nullptr;
}

// ---- acting ----

void Pump() {
  MSG msg;
  for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HWND dialog = msg.hwnd ? DialogAncestor(msg.hwnd) : nullptr;
    if (dialog && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

static LPARAM Point(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

static POINT Center(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return POINT{r.right / 2, r.bottom / 2};
}

static WPARAM Keys(UINT mods) {
  return ((mods & kShift) ? MK_SHIFT : 0) | ((mods & kControl) ? MK_CONTROL : 0);
}

static void SetMods(UINT mods, bool down) {
  if (mods & kShift) SetKeyDown(VK_SHIFT, down);
  if (mods & kControl) SetKeyDown(VK_CONTROL, down);
  if (mods & kAlt) SetKeyDown(VK_MENU, down);
}

void Click(HWND control) {
  POINT c = Center(control);
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(c));
  PostMessageA(control, WM_LBUTTONUP, 0, Point(c));
  Pump();
}

void DoubleClick(HWND control) {
  POINT c = Center(control);
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(c));
  PostMessageA(control, WM_LBUTTONUP, 0, Point(c));
  PostMessageA(control, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(c));
  PostMessageA(control, WM_LBUTTONUP, 0, Point(c));
  Pump();
}

void RightClick(HWND hwnd, POINT p) {
  PostMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, Point(p));
  PostMessageA(hwnd, WM_RBUTTONUP, 0, Point(p));
  Pump();
}

void TypeText(HWND control, const std::string& text) {
  SetFocus(control);
  for (char c : text) PostMessageA(control, WM_CHAR, static_cast<unsigned char>(c), 1);
  Pump();
}

void PressKey(HWND target, int vk, UINT mods) {
  HWND to = target ? target : GetFocus();
  if (!to) return;
  SetMods(mods, true);
  bool alt = (mods & kAlt) != 0;
  PostMessageA(to, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  int ch = 0;
  if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    PostMessageA(to, WM_SYSCHAR, static_cast<WPARAM>(vk), 0x20000001);
  }
  if (vk == VK_RETURN) ch = '\r';
  if (vk == VK_ESCAPE) ch = 0x1B;
  if (vk == VK_BACK) ch = '\b';
  if (vk == VK_TAB) ch = '\t';
  if (vk == VK_SPACE) ch = ' ';
  if (ch && !alt && !(mods & kControl)) PostMessageA(to, WM_CHAR, static_cast<WPARAM>(ch), 1);
  PostMessageA(to, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001u));
  Pump();
  SetMods(mods, false);
}

void MouseMove(HWND hwnd, POINT p, UINT mods) {
  PostMessageA(hwnd, WM_MOUSEMOVE, Keys(mods), Point(p));
  Pump();
}

void Drag(HWND hwnd, POINT from, POINT to, UINT mods) {
  SetMods(mods, true);
  // The pointer moves on the screen; each message gets the point in the
  // receiving window's coordinates as they are when it is sent.
  POINT screenFrom = from, screenTo = to;
  ClientToScreen(hwnd, &screenFrom);
  ClientToScreen(hwnd, &screenTo);
  PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | Keys(mods), Point(from));
  Pump();
  POINT mid{(screenFrom.x + screenTo.x) / 2, (screenFrom.y + screenTo.y) / 2};
  auto send = [&](UINT msg, WPARAM keys, POINT screen) {
    HWND target = GetCapture() ? GetCapture() : hwnd;
    POINT p = screen;
    ScreenToClient(target, &p);
    PostMessageA(target, msg, keys, Point(p));
    Pump();
  };
  send(WM_MOUSEMOVE, MK_LBUTTON | Keys(mods), mid);
  send(WM_MOUSEMOVE, MK_LBUTTON | Keys(mods), screenTo);
  send(WM_LBUTTONUP, Keys(mods), screenTo);
  SetMods(mods, false);
}

bool SelectListItem(HWND list, const std::string& text) {
  LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (i < 0) return false;
  int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  if (i < top) SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
  top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  POINT p{4, static_cast<LONG>((i - top) * kItemHeight + 2)};
  PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, Point(p));
  PostMessageA(list, WM_LBUTTONUP, 0, Point(p));
  Pump();
  return true;
}

bool SelectComboItem(HWND combo, const std::string& text) {
  LRESULT i = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (i < 0) return false;
  SetFocus(combo);
  PostMessageA(combo, kMsgPick, static_cast<WPARAM>(i), 0);
  Pump();
  return true;
}

bool SelectTreeItem(HWND tree, const std::string& path) {
  HTREEITEM parent = nullptr;
  size_t start = 0;
  HTREEITEM found = nullptr;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (parent) PostMessageA(tree, kMsgExpandByUser, TVE_EXPAND, reinterpret_cast<LPARAM>(parent)), Pump();
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    found = nullptr;
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      char buf[512];
      TVITEMA it;
      it.mask = TVIF_TEXT;
      it.hItem = item;
      it.pszText = buf;
      it.cchTextMax = sizeof(buf);
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      if (part == buf) {
        found = item;
        break;
      }
    }
    if (!found) return false;
    parent = found;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  SetFocus(tree);
  PostMessageA(tree, kMsgPick, 0, reinterpret_cast<LPARAM>(found));
  Pump();
  return true;
}

bool SelectListViewItem(HWND listView, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0))) return false;
  SetFocus(listView);
  PostMessageA(listView, kMsgPick, static_cast<WPARAM>(index), 0);
  Pump();
  return true;
}

bool ClickToolbarButton(HWND toolbar, int command) {
  if (SendMessageA(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0) < 0) return false;
  if (!SendMessageA(toolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0)) return false;
  PostMessageA(toolbar, kMsgClickButton, static_cast<WPARAM>(command), 0);
  Pump();
  return true;
}

bool ClickColumnHeader(HWND listView, int column) {
  PostMessageA(listView, kMsgClickColumn, static_cast<WPARAM>(column), 0);
  Pump();
  return true;
}

bool SelectTab(HWND tab, int index) {
  if (index < 0 || index >= static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0))) return false;
  PostMessageA(tab, kMsgPick, static_cast<WPARAM>(index), 0);
  Pump();
  return true;
}

static bool FindMenuItem(HMENU menu, UINT command, HMENU* owner, UINT* flags) {
  for (const auto& item : MenuItems(menu)) {
    if (item.popup) {
      if (FindMenuItem(item.popup, command, owner, flags)) return true;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == command) {
      *owner = menu;
      *flags = item.flags;
      return true;
    }
  }
  return false;
}

bool PickMenuItem(HWND window, UINT command) {
  HMENU bar = GetMenu(window);
  if (!bar) return false;
  SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  HMENU owner = nullptr;
  UINT flags = 0;
  if (!FindMenuItem(bar, command, &owner, &flags)) return false;
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(owner), 0);
  flags = GetMenuState(owner, command, MF_BYCOMMAND);
  if (flags & (MF_GRAYED | MF_DISABLED)) return false;
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  Pump();
  return true;
}

void Resize(HWND hwnd, int width, int height) {
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
}

void Activate(HWND hwnd) {
  SendMessageA(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  SetForegroundWindow(hwnd);
  Pump();
}

std::string ToolTipText(HWND toolbar, int command) {
  HWND parent = GetParent(toolbar);
  if (!parent) return {};
  NMTTDISPINFOA info;
  HWND tips = reinterpret_cast<HWND>(SendMessageA(toolbar, TB_GETTOOLTIPS, 0, 0));
  info.hdr.hwndFrom = tips ? tips : toolbar;
  info.hdr.idFrom = static_cast<UINT_PTR>(command);
  info.hdr.code = TTN_NEEDTEXTA;
  SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
  if (info.hinst && info.lpszText && IS_INTRESOURCE(info.lpszText)) {
    return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(info.lpszText));
  }
  if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return info.lpszText;
  return std::string(info.szText, strnlen(info.szText, sizeof(info.szText)));
}

void Scroll(HWND hwnd, int bar, int code, int pos) {
  if (bar == SB_CTL) {
    HWND parent = GetParent(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    UINT msg = (style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    PostMessageA(parent, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
    PostMessageA(parent, msg, SB_ENDSCROLL, reinterpret_cast<LPARAM>(hwnd));
  } else {
    UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    PostMessageA(hwnd, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
    PostMessageA(hwnd, msg, SB_ENDSCROLL, 0);
  }
  Pump();
}

void Close(HWND hwnd) {
  PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
}

// ---- reading back ----

std::string Describe(HWND hwnd) {
  char cls[128] = {};
  GetClassNameA(hwnd, cls, sizeof(cls));
  std::string s = cls;
  int id = GetDlgCtrlID(hwnd);
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) s += "#" + std::to_string(id);
  UiWindow* m = Model(hwnd);
  if (m && m->control) {
    std::string more = m->control->Describe(hwnd);
    if (!more.empty()) s += " " + more;
  } else {
    s += " text=\"" + TextOf(hwnd) + "\"";
  }
  if (!IsWindowVisible(hwnd)) s += " hidden";
  if (!IsWindowEnabled(hwnd)) s += " disabled";
  if (GetFocus() == hwnd) s += " focused";
  return s;
}

static void DescribeInto(HWND hwnd, int depth, std::string* out) {
  out->append(static_cast<size_t>(depth) * 2, ' ');
  *out += Describe(hwnd) + "\n";
  for (HWND c : ChildWindows(hwnd)) DescribeInto(c, depth + 1, out);
}

std::string DescribeTree(HWND root) {
  std::string out;
  DescribeInto(root, 0, &out);
  return out;
}

}  // namespace tqv::ui::automation

