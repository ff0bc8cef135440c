// The control window procedure and the registry of control classes.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/session/pointer_messages.h"
#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/menu_track.h"

namespace tqv::ui::detail {
namespace {

// Factories are keyed by upper-cased class name, so lookups ignore case; the map is allocated once
// and never deleted, so it stays usable during static destruction.
std::map<std::string, ControlFactory>& Factories() {
  static auto* f = new std::map<std::string, ControlFactory>;
  return *f;
}

}  // namespace

// Copies at most cap - 1 bytes and always terminates the buffer, so cap must be at least 1:
// "hello" with cap 4 gives "hel".
void CopyItemText(const std::string& text, char* buffer, int cap) {
  size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Replaces any control already attached; if the window has no model, the control is destroyed
// here.
void AttachControl(HWND hwnd, std::unique_ptr<Control> control) {
  if (UiWindow* m = Model(hwnd)) m->control = std::move(control);
}

LRESULT CALLBACK_ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  UiWindow* m = Model(hwnd);
  // The control is built at WM_NCCREATE, before any later message arrives, from the factory found
  // under the window's class name.
  if (msg == WM_NCCREATE) {
    char cls[128];
    GetClassNameA(hwnd, cls, sizeof(cls));
    auto it = Factories().find(tqv::text::UpperAnsi(cls));
    if (it != Factories().end() && m) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      m->control = it->second(hwnd, *cs);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  Control* c = m ? m->control.get() : nullptr;
  if (c && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    c->Paint(hwnd, hdc, client);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Every control draws its disabled look: enabled or disabled, it is
  // drawn again at once.
  if (c && msg == WM_ENABLE) InvalidateRect(hwnd, nullptr, TRUE);
  LRESULT result = 0;
  // Handle returns true when it consumed the message and set result; otherwise default processing
  // runs.
  if (c && c->Handle(hwnd, msg, wParam, lParam, &result)) return result;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterControlClass(const char* name, ControlFactory factory, int background,
                          std::vector<UINT> pointerMessages) {
  // Registering a name again replaces its factory.
  Factories()[tqv::text::UpperAnsi(name)] = std::move(factory);
  if (!pointerMessages.empty()) tqv::session::RefuseFromOtherProcesses(name, std::move(pointerMessages));
  WNDCLASSA wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = CALLBACK_ControlProc;
  // A background of zero or more is a system colour index, passed as index + 1 as class brushes
  // require; a negative value gives no brush.
  wc.hbrBackground = background >= 0 ? reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(background + 1)) : nullptr;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
}

void RegisterControls() {
  RegisterBasicControls();
  RegisterEditControl();
  RegisterListControls();
  RegisterTreeView();
  RegisterListView();
  RegisterBars();
  RegisterUpDown();
  RegisterDialogClass();
  RegisterMenuWindowClass();
}

}  // namespace tqv::ui::detail
