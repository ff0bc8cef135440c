// Message boxes: answered by the automation's script in tests; on a display
// a dialog waits for the person; elsewhere the logged unattended policy
// answers.
#include <cstdlib>

#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/model.h"
#include "platform/ui/ownership.h"

namespace {

using namespace tqv::ui::detail;

std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int PolicyAnswer(UINT type) {
  std::vector<int> buttons = ButtonsOf(type);
  const char* env = std::getenv("TQV_MSGBOX_ANSWER");
  std::string want = env ? tqv::text::LowerAnsi(env) : "default";
  static const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  for (int b : buttons) {
    if (want == names[b]) return b;
  }
  size_t def = ((type & MB_DEFMASK) >> 8);
  return def < buttons.size() ? buttons[def] : buttons[0];
}

const char* ButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

constexpr int kIconId = 20;  // the icon's static control, as the system's boxes number it

// The system icon the box's type asks for (MB_ICON...), null for none.
LPCSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// What WM_INITDIALOG gets (its lParam points at it).
struct BoxStart {
  int defaultButton = IDOK;
  LPCSTR icon = nullptr;
};

INT_PTR BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* start = reinterpret_cast<const BoxStart*>(lParam);
    if (start->icon) SendDlgItemMessageA(hwnd, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, start->icon)), 0);
    // The default button has the focus, so Enter answers it.
    SetFocus(GetDlgItem(hwnd, start->defaultButton));
    return FALSE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int id = LOWORD(wParam);
    // Esc and the close box ask for Cancel; a box without Cancel answers
    // OK when OK is its only button, and stays open otherwise.
    if (id == IDCANCEL && !GetDlgItem(hwnd, IDCANCEL)) id = IDOK;
    if (GetDlgItem(hwnd, id)) EndDialog(hwnd, id);
    return TRUE;
  }
  return FALSE;
}

// The box a person answers: the icon its type asks for at the left, the
// text beside it, a row of buttons below, the default one focused.
int AskPerson(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  std::vector<int> buttons = ButtonsOf(type);
  size_t def = (type & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  int lines = 1, longest = 0, run = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  BoxStart start{buttons[def], IconOf(type)};
  // In dialog units (2 pixels): an icon is 16 square, the text starts 8
  // right of it and, when lower than the icon, is centred beside it.
  const int iconWidth = start.icon ? 16 + 8 : 0, textHeight = lines * 8;
  const int content = start.icon ? std::max(textHeight, 16) : textHeight;
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  int rowWidth = static_cast<int>(buttons.size()) * 56 - 6;
  t.cx = std::max({rowWidth + 20, iconWidth + longest * 4 + 20, 120});
  t.cy = content + 40;
  // The text is the box's first label (as readers of a box's text find it), the icon after it.
  t.items.push_back(MakeDialogItem("Static", text.c_str(), -1, SS_LEFT | SS_NOPREFIX, 10 + iconWidth,
                                   8 + (content - textHeight) / 2, t.cx - 20 - iconWidth, textHeight));
  if (start.icon) t.items.push_back(MakeDialogItem("Static", "", kIconId, SS_ICON, 10, 8, 16, 16));
  int x = (t.cx - rowWidth) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    t.items.push_back(MakeDialogItem("Button", ButtonText(buttons[i]), buttons[i], style, x, t.cy - 22, 50, 14));
    x += 56;
  }
  // Task modal without an owner: a box of no window, every window of the
  // thread disabled meanwhile (else the thread's active window owns it).
  if (owner == GetDesktopWindow()) owner = nullptr;
  const LPARAM param = reinterpret_cast<LPARAM>(&start);
  INT_PTR r = !owner && (type & MB_TASKMODAL) ? OwnerlessDialogBox(&t, BoxProc, param)
                                              : DialogBoxIndirectParamA(nullptr, &t, owner, BoxProc, param);
  return r > 0 ? static_cast<int>(r) : IDCANCEL;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  Answer a;
  std::vector<int> buttons = ButtonsOf(type);
  if (NextAnswer(AnswerKind::MessageBox, c, t, &a)) {
    bool valid = std::find(buttons.begin(), buttons.end(), a.button) != buttons.end();
    RecordShown("MessageBox", c, t, type, a.button, valid);
    if (valid) return a.button;
  }
  if (DisplayActive()) {
    int answer = AskPerson(owner, t, c, type);
    if (!a.button) RecordShown("MessageBox", c, t, type, answer, false);
    LogAnswer("message box \"" + c + "\" \"" + t + "\": the person answered " + std::to_string(answer));
    return answer;
  }
  int answer = PolicyAnswer(type);
  if (!a.button) RecordShown("MessageBox", c, t, type, answer, false);
  LogAnswer("message box \"" + c + "\" \"" + t + "\" (" + tqv::ui::automation::DescribeMessageBoxType(type) +
            "): answered " + std::to_string(answer));
  return answer;
}
