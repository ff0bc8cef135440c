// Message boxes: answered by the automation's script in tests; on a display
// a dialog waits for the person; elsewhere the logged unattended policy
// answers.
#include <cstdlib>

#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/model.h"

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

// lParam of WM_INITDIALOG: the default button's id.
INT_PTR BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The default button has the focus, so Enter answers it.
    SetFocus(GetDlgItem(hwnd, static_cast<int>(lParam)));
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

// The box a person answers: the text over a row of buttons, the default
// one focused.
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
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  int rowWidth = static_cast<int>(buttons.size()) * 56 - 6;
  t.cx = std::max({rowWidth + 20, longest * 4 + 20, 120});
  t.cy = lines * 8 + 40;
  t.items.push_back(MakeDialogItem("Static", text.c_str(), -1, SS_LEFT | SS_NOPREFIX, 10, 8, t.cx - 20, lines * 8));
  int x = (t.cx - rowWidth) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    t.items.push_back(MakeDialogItem("Button", ButtonText(buttons[i]), buttons[i], style, x, t.cy - 22, 50, 14));
    x += 56;
  }
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner, BoxProc, buttons[def]);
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
