#pragma once
// Finding windows: whether a handle is a window and whose it is, here or in
// any process of the session, and the session's list of windows. The message
// queue needs these to deliver, and nothing of the window core above it.
#include <string>
#include <vector>

#include "platform/session/messages.h"

BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

namespace tqv::session {

// What the session records of a window (any process).
struct WindowInfo {
  HWND hwnd = nullptr;
  DWORD processId = 0;
  DWORD threadId = 0;
  std::string className;
  std::string title;
  DWORD style = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  bool visible = false;
  int showState = 0;
  bool foreground = false;
};
// The windows of the session: top-level ones front to back, then (unless
// topLevelOnly) the others. Empty when the session cannot be reached.
std::vector<WindowInfo> ListWindows(bool topLevelOnly);
bool QueryWindow(HWND hwnd, WindowInfo* out);

}  // namespace tqv::session
