// The automation: scripted answers, the transcript, input through messages
// and the read-back of control state.
#include "platform/ui/automation.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/log/log_file.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation_input.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// An answer for the next box or common dialog with a caption (or a message
// box with a text).
struct CaptionAnswer {
  std::string caption;
  bool byText = false;  // caption holds the box's text
  int button = 0;       // IDOK ... IDNO, or 0 with a file name
  std::string file;     // file dialogs
};

// Process-wide automation state behind one mutex: answers queued per kind and served in order,
// answers matched by caption or text, the transcript of all that was shown, and the problems found
// while a test is active. The key 100 is the dialog queue shared by OnNextDialog, RunDialogScript
// and End.
struct State {
  std::mutex mu;
  bool active = false;
  std::map<AnswerKind, std::deque<Answer>> queues;
  std::deque<CaptionAnswer> byCaption;
  std::vector<automation::Shown> transcript;
  std::vector<std::string> problems;
};
State& S() {
  // Allocated once and never deleted, so no static destructor runs on it at exit.
  static State* s = new State;
  return *s;
}

// Names for End's "unused answer" lines. A value outside the listed kinds gives "?", which is why
// End names key 100 itself.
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

// The answer to a file dialog: the path picked, or cancel for an empty one.
void QueueFileAnswer(AnswerKind kind, const std::string& path) {
  Answer a;
  a.kind = kind;
  // An empty path makes the answer a cancel.
  a.ok = !path.empty();
  a.text = path;
  Queue(a);
}

}  // namespace

namespace {

// Whether a caption answer fits a box or dialog of this kind, and the answer it makes.
bool Fits(const CaptionAnswer& c, AnswerKind kind, Answer* out) {
  // out->kind is set even when the answer does not fit; the caller then throws a away. Message
  // boxes need a nonzero button. File dialogs take button 0 with the file (ok) or IDCANCEL (not
  // ok). Print and page setup take only IDOK or IDCANCEL. Colour and popup-menu answers never come
  // by caption.
  out->kind = kind;
  switch (kind) {
    case AnswerKind::MessageBox:
      out->button = c.button;
      return c.button != 0;
    case AnswerKind::OpenFile:
    case AnswerKind::SaveFile:
      // A file name, or Cancel.
      out->ok = c.button == 0;
      out->text = c.file;
      return c.button == 0 || c.button == IDCANCEL;
    case AnswerKind::Print:
    case AnswerKind::PageSetup:
      // OK keeps what the dialog shows (the default printer, one copy).
      out->ok = c.button == IDOK;
      out->value = 1;
      return c.button == IDOK || c.button == IDCANCEL;
    case AnswerKind::Color:
    case AnswerKind::PopupMenu:
      return false;
  }
  return false;
}

}  // namespace

// A queued answer of the kind wins. Otherwise the first caption answer, in the order added, that
// names this box and fits is used and removed. A by-text answer matches only a message box with
// exactly that text: AnswerByText("Save changes?", IDYES) answers that box whatever its caption.
bool NextAnswer(AnswerKind kind, const std::string& caption, const std::string& text, Answer* out) {
  std::lock_guard<std::mutex> lock(S().mu);
  // operator[] may add an empty queue here; End reports only entries, so empty queues add nothing.
  auto& q = S().queues[kind];
  if (!q.empty()) {
    *out = std::move(q.front());
    q.pop_front();
    return true;
  }
  auto& byCaption = S().byCaption;
  for (auto it = byCaption.begin(); it != byCaption.end(); ++it) {
    Answer a;
    bool named = it->byText ? kind == AnswerKind::MessageBox && it->caption == text : it->caption == caption;
    if (named && Fits(*it, kind, &a)) {
      *out = std::move(a);
      byCaption.erase(it);
      return true;
    }
  }
  return false;
}

void RecordShown(const std::string& kind, const std::string& caption, const std::string& text, UINT type,
                 int answer, bool expected) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Every box goes into the transcript; only an unexpected one during an active test also becomes
  // a problem.
  S().transcript.push_back(automation::Shown{kind, caption, text, type, answer, expected});
  if (!expected && S().active) S().problems.push_back("unexpected " + kind + " \"" + caption + "\": " + text);
}

void LogAnswer(const std::string& line) {
  // A separate mutex from the state's serialises appends to the log. Each call opens the file
  // again, and the line is dropped when it cannot be opened.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  tqv::log::LogFile log;
  if (log.Open(tqv::machine::TempDir() + "ui-answers.log", tqv::log::LogFile::Mode::Append)) {
    log.WriteLine(tqv::log::Timestamp(tqv::log::LocalNow()) + " " + line);
  }
}

// The lock is taken twice and released in between, so TextOf and the scripted action run without
// it and the action may queue further answers. A dialog counts as expected when an answer was
// queued or no test is active.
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

// Everything is reset here, the transcript included. End keeps the transcript, so Transcript can
// still be read after End.
void Begin() {
  tqv::ui::Init();
  std::lock_guard<std::mutex> lock(S().mu);
  S().active = true;
  S().queues.clear();
  S().byCaption.clear();
  S().transcript.clear();
  S().problems.clear();
}

// Returns the problems plus one line per answer never used, then clears everything but the
// transcript.
std::vector<std::string> End() {
  std::lock_guard<std::mutex> lock(S().mu);
  std::vector<std::string> out = S().problems;
  for (auto& [kind, q] : S().queues) {
    for (size_t i = 0; i < q.size(); ++i) {
      out.push_back(std::string("unused answer for ") +
                    (static_cast<int>(kind) == 100 ? "Dialog" : KindName(kind)));
    }
  }
  for (const auto& c : S().byCaption) out.push_back("unused answer for \"" + c.caption + "\"");
  S().active = false;
  S().queues.clear();
  S().byCaption.clear();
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

void AnswerOpenFile(const std::string& path) { QueueFileAnswer(AnswerKind::OpenFile, path); }

void AnswerSaveFile(const std::string& path) { QueueFileAnswer(AnswerKind::SaveFile, path); }

// The print answer packs landscape into button (1 or 0) and the copy count into value.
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

void AnswerByCaption(const std::string& caption, int button) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().byCaption.push_back(CaptionAnswer{caption, false, button, {}});
}

void AnswerByText(const std::string& text, int button) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().byCaption.push_back(CaptionAnswer{text, true, button, {}});
}

void AnswerFileByCaption(const std::string& caption, const std::string& path) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().byCaption.push_back(CaptionAnswer{caption, false, 0, path});
}

std::vector<Shown> Transcript() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().transcript;
}

std::string DescribeMessageBoxType(UINT type) {
  static const char* buttons[] = {"OK", "OKCancel", "AbortRetryIgnore", "YesNoCancel", "YesNo", "RetryCancel"};
  // The low type bits index the button names; a value of 6 or more is described as OK.
  std::string s = (type & MB_TYPEMASK) < 6 ? buttons[type & MB_TYPEMASK] : "OK";
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: s += ", Error"; break;
    case MB_ICONQUESTION: s += ", Question"; break;
    case MB_ICONEXCLAMATION: s += ", Warning"; break;
    case MB_ICONASTERISK: s += ", Information"; break;
    default: break;
  }
  // The default-button field, shifted down, is zero-based, so MB_DEFBUTTON2 (0x100) reads "default
  // button 2".
  if ((type & MB_DEFMASK) != 0) s += ", default button " + std::to_string(((type & MB_DEFMASK) >> 8) + 1);
  if (type & MB_SYSTEMMODAL) s += ", system modal";
  if (type & MB_TASKMODAL) s += ", task modal";
  return s;
}

// ---- finding ----

static void Collect(HWND root, std::vector<HWND>* out) {
  // Depth-first, each child before its own children; root itself is not added.
  for (HWND c : ChildWindows(root)) {
    out->push_back(c);
    Collect(c, out);
  }
}

// Returns the first descendant with that id in Collect's order, or null.
HWND FindControl(HWND root, int id) {
  std::vector<HWND> all;
  Collect(root, &all);
  for (HWND h : all) {
    if (GetDlgCtrlID(h) == id) return h;
  }
  return nullptr;
}

// Unlike FindControl, root itself is searched. Mnemonic marks are ignored on both sides, so "Save"
// finds "&Save".
HWND FindByText(HWND root, const std::string& text, const char* className) {
  std::vector<HWND> all{root};
  Collect(root, &all);
  for (HWND h : all) {
    if (ClassIs(h, className) && WithoutMnemonic(TextOf(h)) == WithoutMnemonic(text)) return h;
  }
  return nullptr;
}

HWND FindByClass(HWND root, const char* className, int index) {
  std::vector<HWND> all;
  Collect(root, &all);
  for (HWND h : all) {
    // index counts only matches of the class in Collect's order; 0 is the first.
    if (ClassIs(h, className) && index-- == 0) return h;
  }
  return nullptr;
}

// ---- acting ----

void Pump() {
  MSG msg;
  // At most 10000 messages per call, so a message that keeps posting itself cannot hold the caller
  // forever.
  for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again so the caller's own message loop still sees it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    HWND dialog = msg.hwnd ? DialogAncestor(msg.hwnd) : nullptr;
    // Messages inside a dialog go through IsDialogMessage first, so TAB, Enter and Escape work as
    // they do for a person.
    if (dialog && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Each coordinate is cut to its low 16 bits as MAKELPARAM packs it; a negative value keeps its
// two's-complement low word.
static LPARAM Point(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

static WPARAM Keys(UINT mods) {
  return ((mods & kShift) ? MK_SHIFT : 0) | ((mods & kControl) ? MK_CONTROL : 0);
}

// Alt changes the key state only; Keys has no flag for it in the mouse messages.
static void SetMods(UINT mods, bool down) {
  if (mods & kShift) SetKeyDown(VK_SHIFT, down);
  if (mods & kControl) SetKeyDown(VK_CONTROL, down);
  if (mods & kAlt) SetKeyDown(VK_MENU, down);
}

void Click(HWND control) {
  PostClick(control, CenterOf(control));
  Pump();
}

void DoubleClick(HWND control) {
  PostDoubleClick(control, CenterOf(control));
  Pump();
}

void RightClick(HWND hwnd, POINT p) {
  PostRightClick(hwnd, p);
  Pump();
}

void TypeText(HWND control, const std::string& text) {
  PostTyping(control, text);
  Pump();
}

void PressKey(HWND target, int vk, UINT mods) {
  HWND to = target ? target : GetFocus();
  if (!to) return;
  // The modifier state stays down while the key is posted and served, so handlers reading key
  // state see it; it is released only after Pump.
  SetMods(mods, true);
  PostKeyMessages(to, vk, mods);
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
  // Both points are turned to screen coordinates once, before the button goes down. Each later
  // message converts back into the capturing window, or hwnd when none captures, so it lands right
  // even if the capture changes.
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

// Serves what an input function posted; its result passes through.
static bool Served(bool posted) {
  if (posted) Pump();
  return posted;
}

bool SelectListItem(HWND list, const std::string& text) {
  LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  // Passing -1 searches the whole list; LB_ERR is negative, so a missing item returns false and
  // posts nothing.
  return i >= 0 && Served(PostListBoxPick(list, static_cast<int>(i)));
}

bool SelectComboItem(HWND combo, const std::string& text) {
  LRESULT i = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  return i >= 0 && Served(PostComboPick(combo, static_cast<int>(i)));
}

bool SelectTreeItem(HWND tree, const std::string& path) { return Served(PostTreePick(tree, FindTreePath(tree, path))); }

bool SelectListViewItem(HWND listView, int index) { return Served(PostListViewPick(listView, index)); }

bool ClickToolbarButton(HWND toolbar, int command) { return Served(PostToolbarClick(toolbar, command) == Posted::kDone); }

bool ClickColumnHeader(HWND listView, int column) {
  PostMessageA(listView, kMsgClickColumn, static_cast<WPARAM>(column), 0);
  Pump();
  // Always true: the header click is posted without any check of the column.
  return true;
}

bool SelectTab(HWND tab, int index) { return Served(PostTabPick(tab, index)); }

bool PickMenuItem(HWND window, UINT command) { return Served(PostMenuCommand(window, command) == Posted::kDone); }

bool PickMenuPath(HWND window, const std::string& path) {
  return Served(PostMenuPath(window, path) == Posted::kDone);
}

bool SetCheck(HWND button, bool on) {
  std::string refusal;
  // A negative count means the button refuses; all clicks are posted, then served by one Pump.
  // Success compares BM_GETCHECK with on, so an indeterminate state counts as unchecked.
  int clicks = ClicksToCheck(button, on, &refusal);
  for (int i = 0; i < clicks; ++i) PostClick(button, CenterOf(button));
  Pump();
  return clicks >= 0 && (SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) == on;
}

void Resize(HWND hwnd, int width, int height) {
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
}

void Activate(HWND hwnd) {
  HWND before = GetForegroundWindow();
  DWORD beforeProcess = 0;
  if (before) GetWindowThreadProcessId(before, &beforeProcess);
  SetForegroundWindow(hwnd);
  // Coming from another process's window (or none), the session announces
  // the switch with a posted WM_ACTIVATEAPP, which Pump serves; within this
  // process it announces nothing, so the person's switch is sent here.
  // (WM_ACTIVATE came with the foreground, as the toolkit tells the window
  // that gets it.)
  if (before && beforeProcess == GetCurrentProcessId()) SendMessageA(hwnd, WM_ACTIVATEAPP, TRUE, 0);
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
  // A resource id with a module handle comes back as "#" and the id. Next comes a string pointer,
  // and last the inline buffer, read up to its first NUL or its size.
  if (info.hinst && info.lpszText && IS_INTRESOURCE(info.lpszText)) {
    return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(info.lpszText));
  }
  if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return info.lpszText;
  return std::string(info.szText, strnlen(info.szText, sizeof(info.szText)));
}

void Scroll(HWND hwnd, int bar, int code, int pos) {
  // A scroll-bar control notifies its parent, with its own handle in lParam; SBS_VERT picks
  // vertical. Every scroll is followed by SB_ENDSCROLL, and pos is cut to 16 bits.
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
  // SC_CLOSE goes through the window's system-command handling, as the close box does, not
  // straight to WM_CLOSE.
  PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
}

// ---- reading back ----

std::string Describe(HWND hwnd) {
  char cls[128] = {};
  GetClassNameA(hwnd, cls, sizeof(cls));
  std::string s = cls;
  int id = GetDlgCtrlID(hwnd);
  // Only child windows show their id.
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
  // Two spaces per level of depth, children listed after their parent.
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

