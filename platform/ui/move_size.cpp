// Moving and sizing a top-level window by the keyboard: the toolkit's own
// loop, for a display without a window manager that would do it.
#include "platform/ui/move_size.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tqv::ui::detail {
namespace {

constexpr int kStep = 8;  // pixels a key moves the window or an edge
constexpr int kMinWidth = 112;

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// Sizing moves the chosen edges; a direction's first arrow chooses its edge.
void SizeBy(RECT* r, int* hEdge, int* vEdge, int dx, int dy) {
  const int minHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  if (dx) {
    if (!*hEdge) {
      *hEdge = dx;
    } else if (*hEdge < 0) {
      r->left = std::min<LONG>(r->left + dx * kStep, r->right - kMinWidth);
    } else {
      r->right = std::max<LONG>(r->right + dx * kStep, r->left + kMinWidth);
    }
  }
  if (dy) {
    if (!*vEdge) {
      *vEdge = dy;
    } else if (*vEdge < 0) {
      r->top = std::min<LONG>(r->top + dy * kStep, r->bottom - minHeight);
    } else {
      r->bottom = std::max<LONG>(r->bottom + dy * kStep, r->top + minHeight);
    }
  }
}

void PlaceAt(HWND root, const RECT& r) {
  SetWindowPos(root, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TrackMoveSizeByKeys(HWND root, bool size) {
  UiWindow* m = Model(root);
  if (!m) return;
  const RECT start = m->rect;
  RECT r = start;
  int hEdge = 0, vEdge = 0;
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
  bool done = false, keep = true, quit = false;
  int quitCode = 0;
  while (!done && IsWindow(root)) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (IsKeyMessage(msg.message)) {
      if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) continue;
      int dx = 0, dy = 0;
      switch (msg.wParam) {
        case VK_LEFT: dx = -1; break;
        case VK_RIGHT: dx = 1; break;
        case VK_UP: dy = -1; break;
        case VK_DOWN: dy = 1; break;
        case VK_RETURN: done = true; break;
        case VK_ESCAPE:
          done = true;
          keep = false;
          break;
        default: break;
      }
      if (!dx && !dy) continue;
      if (size) {
        SizeBy(&r, &hEdge, &vEdge, dx, dy);
      } else {
        OffsetRect(&r, dx * kStep, dy * kStep);
      }
      if (UiWindow* now = Model(root); now && !EqualRect(&r, &now->rect)) PlaceAt(root, r);
      continue;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
      done = true;  // a click keeps the place
      continue;
    }
    DispatchMessageA(&msg);
  }
  if (!keep && IsWindow(root)) PlaceAt(root, start);
  SetCursor(before);
  if (quit) PostQuitMessage(quitCode);
}

}  // namespace tqv::ui::detail
