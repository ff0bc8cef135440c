// The keys of a dialog in the kit's windows, which are plain top-level
// windows rather than toolkit dialogs: Tab and Shift+Tab move the focus
// through the window's fields (groups included, in the dialog file's
// order), Enter presses the focused push button or else the window's
// default one, Esc its Cancel (or Close) button; Space is the buttons' own.
// A window that opens puts the focus in its first field.
#include <string>
#include <vector>

#include "outside/dialogkit/widgets.h"
#include "platform/text/codepage.h"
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

}  // namespace

void FocusFirstField(HWND window) {
  if (!IsKitWindow(window)) return;
  HWND focus = GetFocus();
  if (focus && (focus == window || IsChild(window, focus))) return;  // it has a field already
  std::vector<HWND> fields = Fields(window);
  if (!fields.empty()) SetFocus(fields.front());
}

bool KitKey(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR) return false;
  if (!msg.hwnd) return false;
  HWND window = GetAncestorRoot(msg.hwnd);
  if (!IsKitWindow(window) || !IsWindowEnabled(window)) return false;
  HWND focus = GetFocus();
  if (focus && focus != window && !IsChild(window, focus)) focus = nullptr;
  const bool multiline = focus && (StyleOf(focus) & ES_MULTILINE) && tqv::text::EqualsNoCase(ClassOf(focus), "Edit");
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
      SetFocus(fields[next]);
      return true;
    }
    case VK_RETURN: {
      if (multiline) return false;
      HWND press = focus && IsPushButton(focus) ? focus : nullptr;
      if (!press) {
        // An edit text commits its value on Enter first.
        if (focus) DispatchMessageA(&msg);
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
