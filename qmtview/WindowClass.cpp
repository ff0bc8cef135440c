/*
 * Fills a class description with double-click messages, an arrow cursor and an optional
 * system-colour brush. The session registry registers the class only when needed.
 */
#include "qmtview/WindowClass.h"

namespace qmtview {

void EnsureWindowClass(const char* name, WNDPROC proc, int background) {
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  // Win32 takes a system colour index plus one as a class brush.
  wc.hbrBackground = background >= 0 ? reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(background + 1)) : nullptr;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  tqv::session::EnsureClassRegistered(wc);
}

}  // namespace qmtview
