// The keys of a dialog in the kit's windows, which are plain top-level
// windows rather than toolkit dialogs: Tab and Shift+Tab move the focus
// through the window's fields (groups included, in the dialog file's
// order), Enter presses the focused push button or else the window's
// default one, Esc its Cancel (or Close) button; Space is the buttons' own;
// Alt and a letter (or the letter alone where the focus takes no
// characters) reach the control whose text marks it with "&": a label's
// field, a button pressed. A window that opens puts the focus in its first
// field. A field the keyboard enters (a dialog opening, Tab, a label's
// letter) shows its value selected, so what is typed replaces it.
#include <algorithm>
#include <string>
#include <vector>

#include "outside/dialogkit/widgets.h"
#include "platform/text/codepage.h"
#include "platform/text/mnemonic.h"
#include "platform/ui/controls.h"

namespace dmkit {
namespace {

std::string ClassOf(HWND h) {
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  return cls;
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// A label without its "&" markers, in capitals.
std::string Plain(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '&') out.push_back(tqv::text::ToUpperAnsi(*p));
  }
  return out;
}

bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

bool IsPushButton(HWND h) {
  if (!tqv::text::EqualsNoCase(ClassOf(h), "Button")) return false;
  DWORD type = StyleOf(h) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The window's controls in tree order (a group's before the next control).
void Collect(HWND parent, std::vector<HWND>* out) {
  for (HWND c : ChildWindows(parent)) {
    if (!IsWindowVisible(c)) continue;
    out->push_back(c);
    if (ClassOf(c) == kGroupClass) Collect(c, out);
  }
}

std::vector<HWND> Fields(HWND window) {
  std::vector<HWND> all, stops;
  Collect(window, &all);
  for (HWND c : all) {
    if ((StyleOf(c) & WS_TABSTOP) && Usable(c)) stops.push_back(c);
  }
  return stops;
}

// Esc's button: the window's "Cancel", else its "Close".
HWND CancelButton(const std::vector<HWND>& controls) {
  for (const char* label : {"CANCEL", "CLOSE"}) {
    for (HWND c : controls) {
      if (IsPushButton(c) && Usable(c) && Plain(c) == label) return c;
    }
  }
  return nullptr;
}

// Enter's button where the focus is on no push button: the window's first
// push button labelled with one word that opens no further window (no
// "...") and does not close it ("&Print", "&Save", "&OK"; not "&Options...",
// "&Print list", "Cancel").
HWND DefaultButton(const std::vector<HWND>& controls) {
  for (HWND c : controls) {
    if (!IsPushButton(c) || !Usable(c)) continue;
    std::string label = Plain(c);
    if (label.empty() || label.find(' ') != std::string::npos || label.find("...") != std::string::npos) continue;
    if (label == "CANCEL" || label == "CLOSE") continue;
    return c;
  }
  return nullptr;
}

bool IsKitWindow(HWND h) { return h && ClassOf(h) == kWindowClass; }

// A single-line edit text whose object has a commit rule.
bool CommitsOnEnter(HWND h) {
  if (!tqv::text::EqualsNoCase(ClassOf(h), "Edit") || (StyleOf(h) & ES_MULTILINE)) return false;
  auto it = K().byWindow.find(h);
  const Object* o = it == K().byWindow.end() ? nullptr : Find(it->second);
  return o && std::any_of(o->handlers.begin(), o->handlers.end(),
                          [](const Handler& handler) { return handler.kind == EventKind::Commit && handler.rule; });
}

std::string TextOf(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

bool IsStatic(HWND h) { return tqv::text::EqualsNoCase(ClassOf(h), "Static"); }

bool IsEdit(HWND h) { return tqv::text::EqualsNoCase(ClassOf(h), "Edit"); }

// The focus enters a field from the keyboard (its dialog opening, Tab): a
// one-line edit text shows its value selected, so what the person types
// replaces it, as the desktop's dialogs offer a value. A multi-line text (a
// comment) keeps its caret, so typing adds to it; a click places the caret.
void EnterField(HWND field) {
  SetFocus(field);
  if (GetFocus() == field && IsEdit(field) && !(StyleOf(field) & ES_MULTILINE)) SendMessageA(field, EM_SETSEL, 0, -1);
}

// The usable control whose text marks the letter: a label (a static text
// that shows its "&") or a button.
HWND MnemonicTarget(const std::vector<HWND>& controls, char letter) {
  const char want = tqv::text::ToUpperAnsi(letter);
  for (HWND c : controls) {
    if (!Usable(c)) continue;
    const bool label = IsStatic(c) && !(StyleOf(c) & SS_NOPREFIX);
    if (!label && !tqv::text::EqualsNoCase(ClassOf(c), "Button")) continue;
    if (tqv::text::MnemonicLetter(TextOf(c)) == want) return c;
  }
  return nullptr;
}

// Alt and the letter: a label puts the focus in the next field after it, a
// button is pressed. False when no control marks the letter.
bool Mnemonic(HWND window, char letter) {
  std::vector<HWND> controls;
  Collect(window, &controls);
  HWND target = MnemonicTarget(controls, letter);
  if (!target) return false;
  if (IsStatic(target)) {
    const std::vector<HWND> fields = Fields(window);
    auto at = std::find(controls.begin(), controls.end(), target);
    for (++at; at != controls.end(); ++at) {
      if (std::find(fields.begin(), fields.end(), *at) == fields.end()) continue;
      SetFocus(*at);
      // A field reached by its label shows its text selected, as Tab does.
      if (IsEdit(*at)) SendMessageA(*at, EM_SETSEL, 0, -1);
      break;
    }
    return true;
  }
  SetFocus(target);
  SendMessageA(target, BM_CLICK, 0, 0);
  return true;
}

}  // namespace

void FocusFirstField(HWND window, bool opened) {
  if (!IsKitWindow(window)) return;
  HWND focus = GetFocus();
  // A window shown again that has a field already keeps it; a dialog that
  // opens starts at its first field whatever had the keys when it closed.
  const bool dialog = !GetMenu(window);
  if (focus && (focus == window || IsChild(window, focus)) && !(opened && dialog)) return;
  std::vector<HWND> fields = Fields(window);
  if (fields.empty()) return;
  if (dialog) {
    EnterField(fields.front());
  } else {
    SetFocus(fields.front());
  }
}

bool KitKey(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  if (!msg.hwnd) return false;
  HWND window = GetAncestorRoot(msg.hwnd);
  if (!IsKitWindow(window) || !IsWindowEnabled(window)) return false;
  HWND focus = GetFocus();
  if (focus && focus != window && !IsChild(window, focus)) focus = nullptr;
  const bool multiline = focus && (StyleOf(focus) & ES_MULTILINE) && tqv::text::EqualsNoCase(ClassOf(focus), "Edit");
  if (msg.message == WM_SYSCHAR ||
      (msg.message == WM_CHAR && focus && !(SendMessageA(focus, WM_GETDLGCODE, msg.wParam, 0) & DLGC_WANTCHARS))) {
    // Alt and a letter no control marks goes on to the window (its menu bar).
    const char letter = static_cast<char>(msg.wParam);
    if (static_cast<unsigned char>(letter) > ' ' && Mnemonic(window, letter)) return true;
    if (msg.message == WM_SYSCHAR) return false;
  }
  if (msg.message == WM_CHAR) {
    // The characters of the keys handled here type nothing.
    return (msg.wParam == '\t' || msg.wParam == 0x1B || (msg.wParam == '\r' && !multiline));
  }
  std::vector<HWND> controls;
  Collect(window, &controls);
  switch (msg.wParam) {
    case VK_TAB: {
      std::vector<HWND> fields = Fields(window);
      if (fields.empty()) return true;
      bool back = GetKeyState(VK_SHIFT) < 0;
      size_t at = fields.size();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == focus) at = i;
      }
      size_t next = at == fields.size() ? (back ? fields.size() - 1 : 0)
                                        : (back ? (at + fields.size() - 1) % fields.size() : (at + 1) % fields.size());
      EnterField(fields[next]);
      return true;
    }
    case VK_RETURN: {
      if (multiline) return false;
      HWND press = focus && IsPushButton(focus) ? focus : nullptr;
      if (!press) {
        // An edit text commits its value on Enter first; one with a rule
        // of its own for that (on commit) has taken the Enter, which the
        // default button would otherwise answer a second time.
        if (focus) DispatchMessageA(&msg);
        if (focus && CommitsOnEnter(focus)) return true;
        press = DefaultButton(controls);
      }
      if (press && IsWindow(press) && Usable(press)) SendMessageA(press, BM_CLICK, 0, 0);
      return true;
    }
    case VK_ESCAPE: {
      HWND cancel = CancelButton(controls);
      if (!cancel) return false;
      SendMessageA(cancel, BM_CLICK, 0, 0);
      return true;
    }
    default: return false;
  }
}

}  // namespace dmkit
