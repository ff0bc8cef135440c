// Dialogs from templates, the modal loop, dialog keyboard handling and the
// dialog item helpers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/text/codepage.h"
#include "platform/text/mnemonic.h"
#include "platform/text/numbers.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/control_host.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/ownership.h"

namespace tqv::ui {
namespace {

std::mutex g_tmplMu;
std::map<std::string, DialogTemplate>& Templates() {
  static auto* t = new std::map<std::string, DialogTemplate>;
  return *t;
}

std::string KeyOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return tqv::text::UpperAnsi(name);
}

}  // namespace

void RegisterDialogTemplate(LPCSTR name, const DialogTemplate& tmpl) {
  std::lock_guard<std::mutex> lock(g_tmplMu);
  Templates()[KeyOf(name)] = tmpl;
}

const DialogTemplate* FindDialogTemplate(LPCSTR name) {
  std::lock_guard<std::mutex> lock(g_tmplMu);
  auto it = Templates().find(KeyOf(name));
  return it == Templates().end() ? nullptr : &it->second;
}

}  // namespace tqv::ui

namespace tqv::ui::detail {
namespace {

constexpr const char* kDialogClass = "#32770";

// The dialogs whose modal loops run on this thread.
thread_local std::vector<HWND> t_modalDialogs;

// A modal dialog ended or is going: its loop, which may be asleep (a message
// sent from another thread, served inside the wait, ended it), looks again.
void WakeModalLoop(HWND dialog) {
  DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  if (thread != GetCurrentThreadId() ||
      std::find(t_modalDialogs.begin(), t_modalDialogs.end(), dialog) != t_modalDialogs.end()) {
    PostThreadMessageA(thread, WM_NULL, 0, 0);
  }
}

LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefDlgProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    // Hosted controls end with their dialog, after its procedure saw WM_DESTROY.
    tqv::ui::CloseHostedControls(hwnd);
    WakeModalLoop(hwnd);
  }
  return r;
}

bool IsButtonClass(HWND hwnd) {
  char cls[32];
  GetClassNameA(hwnd, cls, sizeof(cls));
  return tqv::text::EqualsNoCase(cls, "Button");
}

HWND DialogOf(HWND hwnd) {
  for (HWND h = hwnd; h; h = (StyleOf(h) & WS_CHILD) ? GetParent(h) : nullptr) {
    UiWindow* m = Model(h);
    if (m && m->dialog) return h;
  }
  return nullptr;
}

// The dialog's own control that hwnd is or lies in; null when none.
HWND ControlOf(HWND dialog, HWND hwnd) {
  for (HWND h = hwnd; h && (StyleOf(h) & WS_CHILD); h = GetParent(h)) {
    if (GetParent(h) == dialog) return h;
  }
  return nullptr;
}

// The focus enters a control from the keyboard (Tab, a mnemonic, the
// dialog's first focus): an edit's text is selected whole, so that what the
// person types replaces it. A click does not come here.
void EnterControl(HWND control) {
  SetFocus(control);
  if (GetFocus() == control && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) {
    SendMessageA(control, EM_SETSEL, 0, -1);
  }
}

// modal: a dialog whose loop the caller runs (shown whatever its template
// says), modal for its owner.
HWND CreateDialogImpl(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param,
                      bool modal) {
  tqv::ui::Init();
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD style = tmpl->style;
  bool visible = modal || (style & WS_VISIBLE);
  style &= ~WS_VISIBLE;
  HWND hwnd = CreateWindowExA(tmpl->exStyle, kDialogClass, tmpl->caption.c_str(), style, tmpl->x * 2, tmpl->y * 2,
                              tmpl->cx * 2, tmpl->cy * 2, owner, nullptr, instance, nullptr);
  if (!hwnd) return nullptr;
  UiWindow* m = Model(hwnd);
  m->dialog = true;
  m->modal = modal && owner != nullptr;
  m->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The template gives the client size; the frame comes on top.
  RECT in = Insets(hwnd);
  m->rect.right = m->rect.left + tmpl->cx * 2 + in.left + in.right;
  m->rect.bottom = m->rect.top + tmpl->cy * 2 + in.top + in.bottom;
  // A dialog of its own (not a child of a window) opens centred on its
  // owner, or on the screen without one, and inside the screen.
  if (!(style & WS_CHILD)) m->rect = DialogRect(owner, m->rect);
  // The dialog's first focus: its first tab stop that takes input (a
  // field, a list, a check box: no push button, which only acts), else its
  // first tab stop, so that what the person types at once lands in its
  // first field.
  HWND firstTab = nullptr, firstField = nullptr;
  auto noteTabStop = [&](HWND c, DWORD istyle, bool pushButton) {
    if (!(istyle & WS_TABSTOP) || (istyle & WS_DISABLED)) return;
    if (!firstTab) firstTab = c;
    if (!firstField && !pushButton) firstField = c;
  };
  for (const auto& item : tmpl->items) {
    DWORD istyle = item.style | WS_CHILD | WS_VISIBLE;
    if (tqv::ui::IsHostedClassName(item.className)) {
      // An in-process control of the class named by the class id.
      HWND hosted = tqv::ui::HostDialogItem(hwnd, item, proc, param);
      if (!hosted) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
      }
      noteTabStop(hosted, istyle, false);
      continue;
    }
    HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), istyle, item.x * 2,
                             item.y * 2, item.cx * 2, item.cy * 2, hwnd,
                             reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(static_cast<WORD>(item.id))),
                             instance, nullptr);
    if (!c) {
      DestroyWindow(hwnd);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(m->font), 0);
    const DWORD buttonType = IsButtonClass(c) ? istyle & BS_TYPEMASK : 0xFFFFFFFFu;
    if (buttonType == BS_DEFPUSHBUTTON) m->defId = item.id;
    noteTabStop(c, istyle, buttonType == BS_PUSHBUTTON || buttonType == BS_DEFPUSHBUTTON || buttonType == BS_OWNERDRAW);
  }
  if (firstField) firstTab = firstField;
  m->dlgProc = proc;
  INT_PTR focusDefault = TRUE;
  const RECT made = m->rect;
  if (proc) focusDefault = proc(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
  if (!IsWindow(hwnd)) return nullptr;
  // A dialog that sized itself as it opened (rows made for its data) and
  // did not place itself is centred again at its new size, as a class
  // library centres its dialogs after their initialisation.
  if (!(style & WS_CHILD) && m->rect.left == made.left && m->rect.top == made.top && !EqualRect(&m->rect, &made)) {
    const RECT centred = DialogRect(owner, m->rect);
    SetWindowPos(hwnd, nullptr, centred.left, centred.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (focusDefault && firstTab && IsWindow(firstTab)) EnterControl(firstTab);
  if (visible && !m->ended) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// Messages a person causes (keys, mouse, the automation's picks): only they
// hold off the unattended policy. Timers and messages that programs post
// (a server's housekeeping, progress) do not.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= kMsgPick && message <= kMsgExpandByUser);
}

std::atomic<std::int64_t> g_lastAttention{0};  // steady clock, nanoseconds

std::chrono::steady_clock::time_point LastAttention() {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g_lastAttention.load()));
}

int IdleLimitMs() {
  // A person at the display answers: no unattended policy there.
  if (DisplayActive()) return std::numeric_limits<int>::max();
  const char* v = std::getenv("TQV_DIALOG_IDLE_MS");
  int ms = v ? std::atoi(v) : 0;
  return ms > 0 ? ms : 15000;
}

// How long a modal loop idle since `since` may sleep before the unattended
// policy's time is up: INFINITE without a limit (a person at the display).
DWORD IdleWaitMs(std::chrono::steady_clock::time_point since) {
  int limit = IdleLimitMs();
  if (limit == std::numeric_limits<int>::max()) return INFINITE;
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
  return static_cast<DWORD>(std::max<long long>(1, limit - idle + 1));
}

// Labels and buttons mark the letter their text marks with "&"; a label
// drawn without prefixes and the fields whose text is data (edits, lists,
// combo boxes) mark none.
bool MarksLetters(HWND control) {
  LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
  if (code & (DLGC_HASSETSEL | DLGC_WANTCHARS)) return false;
  char cls[32];
  GetClassNameA(control, cls, sizeof(cls));
  return !(tqv::text::EqualsNoCase(cls, "Static") && (StyleOf(control) & SS_NOPREFIX));
}

// A shown, enabled control offers the letter it marks.
bool OffersMnemonic(HWND control) {
  return IsWindowVisible(control) && IsWindowEnabled(control) && MarksLetters(control);
}

// Alt and a letter (or the letter alone): the next control after the focus
// that marks it, going round. A label hands the focus to the control after
// it in tab order; a button marked alone is pressed; a letter marked by
// several controls only moves the focus among them, each press to the
// next. False when no control marks the letter.
bool TakeMnemonic(HWND dialog, char letter) {
  const char want = tqv::text::ToUpperAnsi(letter);
  const std::vector<HWND> kids = ChildWindows(dialog);
  std::vector<size_t> marked;
  for (size_t i = 0; i < kids.size(); ++i) {
    if (OffersMnemonic(kids[i]) && tqv::text::MnemonicLetter(TextOf(kids[i])) == want) marked.push_back(i);
  }
  if (marked.empty()) return false;
  const auto focus = std::find(kids.begin(), kids.end(), ControlOf(dialog, GetFocus()));
  const size_t from = static_cast<size_t>(focus - kids.begin());  // kids.size() without a focus
  auto after = std::find_if(marked.begin(), marked.end(), [&](size_t i) { return i > from; });
  HWND target = kids[after != marked.end() ? *after : marked.front()];
  LRESULT code = SendMessageA(target, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    if (HWND next = GetNextDlgTabItem(dialog, target, FALSE)) EnterControl(next);
  } else if (marked.size() == 1 && (code & DLGC_BUTTON)) {
    SetFocus(target);
    SendMessageA(target, BM_CLICK, 0, 0);
  } else {
    EnterControl(target);
  }
  return true;
}

void PressCommand(HWND dialog, int id) {
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

}  // namespace

void NoteAttention() {
  g_lastAttention = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
}

void RegisterDialogClass() {
  WNDCLASSA wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DialogWndProc;
  wc.cbWndExtra = 32;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogClass;
  RegisterClassA(&wc);
}

}  // namespace tqv::ui::detail

using namespace tqv::ui::detail;

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  UiWindow* m = Model(hwnd);
  if (m && m->dlgProc) {
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = m->dlgProc(hwnd, msg, wParam, lParam);
    if (r) {
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
        case WM_COMPAREITEM: return r;
        default: return GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
      }
    }
  }
  switch (msg) {
    case WM_CLOSE: PressCommand(hwnd, IDCANCEL); return 0;
    case DM_GETDEFID: return m ? MAKELONG(static_cast<WORD>(m->defId), static_cast<WORD>(DC_HASDEFID)) : 0;
    case DM_SETDEFID:
      if (m) m->defId = static_cast<int>(wParam);
      return TRUE;
    case WM_SETFOCUS:
      if (m && m->lastFocus && IsWindow(m->lastFocus)) SetFocus(m->lastFocus);
      return 0;
    case WM_NEXTDLGCTL: {
      HWND to = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                               : GetNextDlgTabItem(hwnd, GetFocus(), wParam ? TRUE : FALSE);
      if (to) EnterControl(to);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void tqv::ui::MarkFreeDialogLetters(HWND dialog, std::initializer_list<int> ids) {
  std::vector<HWND> named;
  std::vector<std::string> texts;
  for (int id : ids) {
    if (HWND c = GetDlgItem(dialog, id)) {
      named.push_back(c);
      texts.push_back(TextOf(c));
    }
  }
  // The letters the dialog's other controls mark are taken.
  for (HWND c : ChildWindows(dialog)) {
    if (std::find(named.begin(), named.end(), c) != named.end() || !MarksLetters(c)) continue;
    std::string text = TextOf(c);
    if (tqv::text::MnemonicLetter(text) != 0) texts.push_back(std::move(text));
  }
  tqv::text::MarkFreeLetters(texts);
  for (size_t i = 0; i < named.size(); ++i) {
    if (texts[i] != TextOf(named[i])) SetWindowTextA(named[i], texts[i].c_str());
  }
}

namespace tqv::ui::detail {
namespace {

// The modal loop of a dialog made for its owner (null: none), which is
// disabled while it runs; the focus comes back where it was.
INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  HWND focusBefore = GetFocus();
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND hwnd = CreateDialogImpl(instance, tmpl, owner, proc, param, true);
  if (!hwnd) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  UiWindow* m = Model(hwnd);
  if (!m->ended) RunDialogScript(hwnd);
  auto idleSince = std::chrono::steady_clock::now();
  bool quit = false;
  int quitCode = 0;
  t_modalDialogs.push_back(hwnd);
  while (IsWindow(hwnd) && !m->ended) {
    // Asleep until a message comes or the unattended policy's time is up.
    MSG msg;
    int got = tqv::session::GetMessageWithin(&msg, IdleWaitMs(std::max(idleSince, LastAttention())));
    if (got == 0) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (got > 0) {
      if (IsInput(msg.message)) idleSince = std::chrono::steady_clock::now();
      if (!IsDialogMessageA(hwnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    idleSince = std::max(idleSince, LastAttention());
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - idleSince);
    if (idle.count() <= IdleLimitMs()) continue;
    if (m->hooks.closeWhenIdle) {
      // Nobody will press anything: closed as the close box closes it, logged.
      LogAnswer("dialog \"" + TextOf(hwnd) + "\" idle: closed");
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      idleSince = std::chrono::steady_clock::now();
      continue;
    }
    // Nobody will press anything: the unattended policy cancels, logged.
    LogAnswer("dialog \"" + TextOf(hwnd) + "\" idle: cancelled");
    PressCommand(hwnd, IDCANCEL);
    if (!m->ended) EndDialog(hwnd, IDCANCEL);
  }
  t_modalDialogs.pop_back();
  INT_PTR result = IsWindow(hwnd) ? m->result : IDCANCEL;
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  HWND focusNow = GetFocus();
  if (focusBefore && IsWindow(focusBefore) && (!focusNow || focusNow == hwnd || IsChild(hwnd, focusNow))) {
    SetFocus(focusBefore);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (quit) PostQuitMessage(quitCode);
  return result;
}

}  // namespace
}  // namespace tqv::ui::detail

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM param) {
  // As on Windows, the owner is the top-level window of the one given; it is
  // disabled before the dialog is made, so that nothing takes the focus
  // back into it while the dialog is up, and the focus it held comes back
  // when the dialog ends. A dialog given none (or the desktop) is owned by
  // the window of this thread the person works in, as a class library's
  // dialogs are: the window it stands for cannot be used meanwhile (a
  // second dialog cannot be opened from it), and it stays in front of it.
  if (owner == GetDesktopWindow()) owner = nullptr;
  if (!owner) owner = DefaultDialogOwner();
  // Another process's window (the window a server's dialog is shown for)
  // stays the owner as it is.
  if (HWND root = owner ? GetAncestorRoot(owner) : nullptr) owner = root;
  return RunModalDialog(instance, tmpl, owner, proc, param);
}

INT_PTR tqv::ui::detail::OwnerlessDialogBox(const DialogTemplate* tmpl, DLGPROC proc, LPARAM param) {
  HWND focusBefore = GetFocus();
  std::vector<HWND> disabled;
  for (HWND h : ThreadWindows()) {
    if (GetAncestorRoot(h) != h || !IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    EnableWindow(h, FALSE);
    disabled.push_back(h);
  }
  const INT_PTR result = RunModalDialog(nullptr, tmpl, nullptr, proc, param);
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // The focus comes back once its window takes it again.
  if (!GetFocus() && focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = tqv::ui::FindDialogTemplate(name);
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return DialogBoxIndirectParamA(instance, t, owner, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM param) {
  return CreateDialogImpl(instance, tmpl, owner, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = tqv::ui::FindDialogTemplate(name);
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogImpl(instance, t, owner, proc, param, false);
}

BOOL tqv::ui::SetDialogHooks(HWND dialog, DialogHooks hooks) {
  UiWindow* m = Model(dialog);
  if (!m || !m->dialog) return FALSE;
  m->hooks = std::move(hooks);
  return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  UiWindow* m = Model(dialog);
  if (!m || !m->dialog) return FALSE;
  m->ended = true;
  m->result = result;
  // The dialogs and boxes it owns end with it (Cancel): their loops run
  // inside its own, which could not end before them, so a program whose
  // main dialog closes ends with its dialogs and its caller's wait returns.
  for (HWND owned : ThreadWindows()) {
    UiWindow* o = owned != dialog ? Model(owned) : nullptr;
    if (o && o->dialog && !o->ended && GetWindow(owned, GW_OWNER) == dialog) EndDialog(owned, IDCANCEL);
  }
  ShowWindow(dialog, SW_HIDE);
  WakeModalLoop(dialog);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  // From the control's place among the dialog's controls, going round; a
  // control that is no tab stop itself (a label) counts from where it is.
  const std::vector<HWND> kids = ChildWindows(dialog);
  const size_t n = kids.size();
  const auto it = std::find(kids.begin(), kids.end(), ControlOf(dialog, control));
  // Without one: the first tab stop (the last one going back).
  const size_t from = it != kids.end() ? static_cast<size_t>(it - kids.begin()) : previous ? 0 : n - 1;
  for (size_t k = 1; k <= n; ++k) {
    HWND c = kids[previous ? (from + n - k) % n : (from + k) % n];
    if ((StyleOf(c) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) return c;
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  auto kids = ChildWindows(dialog);
  auto it = std::find(kids.begin(), kids.end(), control);
  if (it == kids.end()) return control;
  auto start = it;
  while (start != kids.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  auto end = it + 1;
  while (end != kids.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  std::vector<HWND> group(start, end);
  size_t i = static_cast<size_t>(std::find(group.begin(), group.end(), control) - group.begin());
  return previous ? group[(i + group.size() - 1) % group.size()] : group[(i + 1) % group.size()];
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (UiWindow* m = Model(dialog); m && m->hooks.preTranslate) {
    // A copy: the hook may replace the hooks or end the dialog.
    auto preTranslate = m->hooks.preTranslate;
    if (preTranslate(msg)) return TRUE;
    if (!IsWindow(dialog)) return TRUE;
  }
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
          bool back = GetKeyState(VK_SHIFT) < 0;
          HWND next = GetNextDlgTabItem(dialog, GetFocus(), back ? TRUE : FALSE);
          if (next) EnterControl(next);
          return TRUE;
        }
        break;
      case VK_RETURN:
        if (!(code & DLGC_WANTALLKEYS)) {
          HWND focus = GetFocus();
          LRESULT fcode = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
          int id;
          if (focus && IsChild(dialog, focus) && (fcode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            id = GetDlgCtrlID(focus);
          } else {
            id = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
          }
          PressCommand(dialog, id);
          return TRUE;
        }
        break;
      case VK_ESCAPE:
        if (!(code & DLGC_WANTALLKEYS)) {  // a dropped list closes itself
          PressCommand(dialog, IDCANCEL);
          return TRUE;
        }
        break;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (!(code & DLGC_WANTARROWS) && IsChild(dialog, msg->hwnd)) {
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, back ? TRUE : FALSE);
          if (next && next != msg->hwnd) {
            EnterControl(next);
            // Moving onto an automatic radio button selects it.
            if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
              DWORD t = StyleOf(next) & BS_TYPEMASK;
              if (t == BS_AUTORADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
            }
          }
          return TRUE;
        }
        break;
      default: break;
    }
  }
  // Mnemonics: Alt+letter, or the letter alone when the focus takes no characters.
  if (msg->message == WM_SYSCHAR ||
      (msg->message == WM_CHAR && !(SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0) & DLGC_WANTCHARS))) {
    if (TakeMnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
    // Alt and a letter no control marks goes on to the window (its menu bar's
    // mnemonics).
  }
  if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 0x1B || msg->wParam == '\t')) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTALLKEYS)) return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_ID)); }

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c : ChildWindows(dialog)) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text ? text : "") : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, s.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  GetDlgItemTextA(dialog, id, buf, sizeof(buf));
  std::string s = buf;
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return 0;
  auto v = tqv::text::ParseInt(s);
  if (!v) return 0;
  if (!isSigned && *v < 0) return 0;
  if (*v > 0xFFFFFFFFLL || *v < -0x80000000LL) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(*v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

namespace tqv::ui::detail {
HWND DialogAncestor(HWND hwnd) { return DialogOf(hwnd); }
}  // namespace tqv::ui::detail
