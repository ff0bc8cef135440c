// Moving and sizing a top-level window by the keyboard and by a drag of its
// frame: the toolkit's own, for a display without a window manager that
// would do it.
#include "platform/ui/move_size.h"

#include <algorithm>

#include "platform/ui/modal_loop.h"

namespace tqv::ui::detail {
namespace {

constexpr int kStep = 8;  // pixels a key moves the window or an edge
constexpr int kMinWidth = 112;

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// Sizing along one axis: the first arrow chooses the edge (-1 the low one,
// 1 the high one), the next ones move it, keeping `least` pixels between.
void SizeAxis(LONG* low, LONG* high, int* edge, int d, int least) {
  if (!d) return;
  if (!*edge) {
    *edge = d;
  } else if (*edge < 0) {
    *low = std::min<LONG>(*low + d * kStep, *high - least);
  } else {
    *high = std::max<LONG>(*high + d * kStep, *low + least);
  }
}

void PlaceAt(HWND root, const RECT& r) {
  SetWindowPos(root, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The least height of a window's frame: its caption and borders.
int LeastHeight() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME); }

}  // namespace

void TrackMoveSizeByKeys(HWND root, bool size) {
  UiWindow* m = Model(root);
  if (!m) return;
  const RECT start = m->rect;
  RECT r = start;
  int hEdge = 0, vEdge = 0;
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
  bool done = false, keep = true;
  ModalQuit quit;
  while (!done && IsWindow(root) && !quit.quit) {
    MSG msg;
    if (!NextModalMessage(&msg, &quit)) continue;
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
        SizeAxis(&r.left, &r.right, &hEdge, dx, kMinWidth);
        SizeAxis(&r.top, &r.bottom, &vEdge, dy, LeastHeight());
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
}

RECT DraggedFrame(const RECT& start, int direction, int dx, int dy) {
  RECT r = start;
  if (direction == 8) {
    OffsetRect(&r, dx, dy);
    return r;
  }
  const bool left = direction == 0 || direction == 6 || direction == 7;
  const bool right = direction >= 2 && direction <= 4;
  const bool top = direction <= 2;
  const bool bottom = direction >= 4 && direction <= 6;
  if (left) r.left = std::min<LONG>(start.left + dx, start.right - kMinWidth);
  if (right) r.right = std::max<LONG>(start.right + dx, start.left + kMinWidth);
  if (top) r.top = std::min<LONG>(start.top + dy, start.bottom - LeastHeight());
  if (bottom) r.bottom = std::max<LONG>(start.bottom + dy, start.top + LeastHeight());
  return r;
}

void PlaceDraggedFrame(HWND root, const RECT& start, int direction, int dx, int dy) {
  const RECT r = DraggedFrame(start, direction, dx, dy);
  if (UiWindow* now = Model(root); now && !EqualRect(&r, &now->rect)) PlaceAt(root, r);
}

}  // namespace tqv::ui::detail
