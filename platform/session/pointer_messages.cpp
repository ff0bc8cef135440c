#include "platform/session/pointer_messages.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "platform/session/core.h"
#include "platform/session/marshal.h"
#include "platform/session/runtime.h"
#include "platform/text/codepage.h"

namespace tqv::session::detail {
namespace {

// The system's messages (below WM_USER) whose wParam or lParam points at
// data of the receiving process, or at a procedure of it, other than those
// the marshal copies when they are sent. The controls'
// numbers are the system's own; they are written here as numbers (their
// names are the toolkit's, platform/ui/controls.h).
constexpr UINT kPointerMessages[] = {
      WM_CREATE,
      0x001A,  // WM_WININICHANGE (WM_SETTINGCHANGE): a section's name
      0x001B,  // WM_DEVMODECHANGE: a device's name
      WM_GETMINMAXINFO, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_WINDOWPOSCHANGING,
      WM_WINDOWPOSCHANGED, WM_NOTIFY, WM_HELP, WM_STYLECHANGING, WM_STYLECHANGED, WM_NCCREATE,
      WM_NCCALCSIZE,
      WM_GETDLGCODE,  // lParam: the MSG a dialog asks about
      WM_INITDIALOG,  // lParam: the dialog's own parameter, often an object
      0x0213,         // WM_NEXTMENU
      0x0214,         // WM_SIZING
      0x0216,         // WM_MOVING
      0x0220,         // WM_MDICREATE
      // Edit: EM_GETSEL, EM_GETRECT, EM_SETRECT, EM_SETRECTNP, EM_REPLACESEL,
      // EM_GETLINE, EM_SETTABSTOPS, EM_SETWORDBREAKPROC.
      0x00B0, 0x00B2, 0x00B3, 0x00B4, 0x00C2, 0x00C4, 0x00CB, 0x00D0,
      // Scroll bar: SBM_GETRANGE, SBM_SETSCROLLINFO, SBM_GETSCROLLINFO,
      // SBM_GETSCROLLBARINFO.
      0x00E3, 0x00E9, 0x00EA, 0x00EB,
      // Combo box: CB_GETEDITSEL, CB_ADDSTRING, CB_DIR, CB_GETLBTEXT,
      // CB_INSERTSTRING, CB_FINDSTRING, CB_SELECTSTRING,
      // CB_GETDROPPEDCONTROLRECT, CB_FINDSTRINGEXACT, CB_GETCOMBOBOXINFO.
      0x0140, 0x0143, 0x0145, 0x0148, 0x014A, 0x014C, 0x014D, 0x0152, 0x0158, 0x0164,
      // List box: LB_ADDSTRING, LB_INSERTSTRING, LB_GETTEXT, LB_SELECTSTRING,
      // LB_DIR, LB_FINDSTRING, LB_GETSELITEMS, LB_SETTABSTOPS, LB_ADDFILE,
      // LB_GETITEMRECT, LB_FINDSTRINGEXACT.
      0x0180, 0x0181, 0x0189, 0x018C, 0x018D, 0x018F, 0x0191, 0x0192, 0x0196, 0x0198, 0x01A2};

bool SystemPointerMessage(UINT msg) {
  return std::find(std::begin(kPointerMessages), std::end(kPointerMessages), msg) != std::end(kPointerMessages);
}

// The classes' own pointer messages, by the class's name in capitals.
struct ClassPointerMessages {
  std::mutex mu;
  std::map<std::string, std::vector<UINT>> byClass;
};
ClassPointerMessages& TheClassPointerMessages() {
  static ClassPointerMessages& c = runtime::Shared<ClassPointerMessages>("session.class_pointer_messages");
  return c;
}

bool ClassPointerMessage(HWND hwnd, UINT msg) {
  auto window = LocalWindow(hwnd);
  if (!window || !window->cls) return false;
  ClassPointerMessages& c = TheClassPointerMessages();
  std::lock_guard lock(c.mu);
  auto it = c.byClass.find(tqv::text::UpperAnsi(window->cls->name));
  return it != c.byClass.end() && std::find(it->second.begin(), it->second.end(), msg) != it->second.end();
}

}  // namespace

bool RefusedFromOtherProcess(HWND hwnd, UINT msg, bool sent) {
  // Copied by value when sent (marshal.h); posted, only the number came.
  if (CopiedWhenSent(msg)) return !sent;
  if (msg < WM_USER) return SystemPointerMessage(msg);
  return hwnd != nullptr && ClassPointerMessage(hwnd, msg);
}

}  // namespace tqv::session::detail

namespace tqv::session {

void RefuseFromOtherProcesses(const char* className, std::vector<UINT> messages) {
  detail::ClassPointerMessages& c = detail::TheClassPointerMessages();
  std::lock_guard lock(c.mu);
  c.byClass[tqv::text::UpperAnsi(className)] = std::move(messages);
}

}  // namespace tqv::session
