// Message boxes: answered by the automation's script in tests and by the
// logged unattended policy elsewhere; never waiting for a person.
#include <cstdlib>

#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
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

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  Answer a;
  std::vector<int> buttons = ButtonsOf(type);
  if (NextAnswer(AnswerKind::MessageBox, c, t, &a)) {
    bool valid = std::find(buttons.begin(), buttons.end(), a.button) != buttons.end();
    RecordShown("MessageBox", c, t, type, a.button, valid);
    if (valid) return a.button;
  }
  int answer = PolicyAnswer(type);
  if (!a.button) RecordShown("MessageBox", c, t, type, answer, false);
  LogAnswer("message box \"" + c + "\" \"" + t + "\" (" + tqv::ui::automation::DescribeMessageBoxType(type) +
            "): answered " + std::to_string(answer));
  return answer;
}
