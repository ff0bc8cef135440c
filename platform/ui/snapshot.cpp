// Snapshots: every window paints itself through BeginPaint into one bitmap,
// placed by a device origin and limited by its parent's client area; the
// toolkit draws the frames.
#include "platform/ui/snapshot.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ui/activation.h"
#include "platform/ui/caption_buttons.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/model.h"

namespace tqv::ui {
namespace {

using namespace tqv::ui::detail;

// Yields an all-zero rectangle when the two do not overlap, so callers can test the result with
// IsRectEmpty.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  if (!IntersectRect(&r, &a, &b)) r = RECT{};
  return r;
}

// Paints the non-client parts in bitmap coordinates, with w being the whole window rectangle
// already moved to its place in the target. A top-level window gets a raised face, caption, title,
// caption boxes and a menu bar. A child gets a black line for WS_BORDER or WS_DLGFRAME and a
// double sunken edge for WS_EX_CLIENTEDGE.
void DrawFrame(HWND hwnd, HDC dc, const RECT& w) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
  RECT in = Insets(hwnd);
  bool top = !(style & WS_CHILD);
  if (top) {
    FillSolid(dc, w, GetSysColor(COLOR_BTNFACE));
    Raised(dc, w);
    // The menu bar starts 3 pixels below the top edge when there is no caption, and one pixel
    // below the caption otherwise.
    int y = w.top + 3;
    CaptionLayout parts = LayOutCaption(hwnd);
    if (!IsRectEmpty(&parts.caption)) {
      RECT cap = parts.caption, title = parts.title;
      // LayOutCaption gives positions relative to the window, so they are moved by w's corner.
      OffsetRect(&cap, w.left, w.top);
      OffsetRect(&title, w.left, w.top);
      // The active window's caption is drawn active, every other inactive.
      const bool active = DrawnActive(hwnd);
      FillSolid(dc, cap, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
      LOGFONTA lf;
      lf.lfHeight = 16;
      lf.lfWeight = FW_BOLD;
      HFONT f = CreateFontIndirectA(&lf);
      HGDIOBJ old = SelectObject(dc, f);
      Text(dc, title, TextOf(hwnd), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
           GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      SelectObject(dc, old);
      DeleteObject(f);
      DrawCaptionBoxes(hwnd, dc, w);
      y = cap.bottom + 1;
    }
    UiWindow* m = Model(hwnd);
    // A minimised window shows its caption alone.
    if (IsIconic(hwnd)) return;
    if (m && m->menu) {
      RECT bar{w.left + 3, y, w.right - 3, y + GetSystemMetrics(SM_CYMENU)};
      FillSolid(dc, bar, GetSysColor(COLOR_MENU));
      SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
      int open = OpenMenuBarItem(hwnd);
      for (const auto& item : LayOutMenuBar(hwnd, dc)) {
        RECT r = item.rect;
        OffsetRect(&r, w.left, w.top);
        // The open menu bar item is drawn sunken, 4 pixels wider on each side than its text.
        if (item.position == open) Sunken(dc, RECT{r.left - 4, r.top + 1, r.right + 4, r.bottom - 1});
        Text(dc, r, item.label, DT_SINGLELINE | DT_VCENTER,
             (item.flags & MF_GRAYED) ? RGB(128, 128, 128) : RGB(0, 0, 0));
      }
    }
  } else {
    RECT r = w;
    if (style & (WS_BORDER | WS_DLGFRAME)) {
      Frame(dc, r, RGB(0, 0, 0));
      InflateRect(&r, -1, -1);
    }
    if (ex & WS_EX_CLIENTEDGE) {
      Sunken(dc, r);
      InflateRect(&r, -1, -1);
      Sunken(dc, r);
    }
  }
  // Window scroll bars.
  RECT client{w.left + in.left, w.top + in.top, w.right - in.right, w.bottom - in.bottom};
  UiWindow* m = Model(hwnd);
  // A bar is drawn if the style asks for it or if the model has shown it.
  if ((style & WS_VSCROLL) || (m && m->vscroll.shown)) {
    PaintScrollBarFrame(dc, RECT{client.right, client.top, client.right + 16, client.bottom}, true);
  }
  if ((style & WS_HSCROLL) || (m && m->hscroll.shown)) {
    PaintScrollBarFrame(dc, RECT{client.left, client.bottom, client.right, client.bottom + 16}, false);
  }
}

// Paints one window and its subtree. First the frame is drawn through a DC clipped to the window's
// visible part. Then the client area is drawn by the window's own WM_PAINT into a DC whose origin
// is the client corner. Children are clipped to this window's client clip, so nothing of theirs
// spills outside it.
void PaintTree(HWND hwnd, HBITMAP target, POINT origin, const RECT& clip, bool root) {
  // The root is drawn even when hidden. Hidden children are skipped along with their whole
  // subtrees.
  if (!root && !IsWindowVisible(hwnd)) return;
  UiWindow* m = Model(hwnd);
  if (!m) return;
  int w = m->rect.right - m->rect.left, h = m->rect.bottom - m->rect.top;
  RECT whole{origin.x, origin.y, origin.x + w, origin.y + h};
  RECT visible = Intersect(whole, clip);
  if (IsRectEmpty(&visible)) return;
  tqv::gdi::DeviceInfo device = tqv::gdi::ScreenDevice();
  HDC frame = tqv::gdi::CreateBitmapDC(target, device);
  tqv::gdi::SetRecording(frame, false);
  tqv::gdi::SetDeviceClip(frame, &visible);
  DrawFrame(hwnd, frame, whole);
  DeleteDC(frame);

  RECT in = Insets(hwnd);
  POINT co{origin.x + in.left, origin.y + in.top};
  RECT client;
  GetClientRect(hwnd, &client);
  RECT clientClip = Intersect(RECT{co.x, co.y, co.x + client.right, co.y + client.bottom}, clip);
  // An invisible client area leaves the children nothing to draw into.
  if (IsRectEmpty(&clientClip)) return;
  HDC dc = tqv::gdi::CreateBitmapDC(target, device);
  tqv::gdi::SetRecording(dc, false);
  tqv::gdi::SetDeviceOrigin(dc, co.x, co.y);
  tqv::gdi::SetDeviceClip(dc, &clientClip);
  m->snapshotDc = dc;
  m->erase = true;
  SendMessageA(hwnd, WM_PAINT, 0, 0);
  // The model is looked up again rather than reusing m, since WM_PAINT handling may have removed
  // it.
  if (UiWindow* again = Model(hwnd)) again->snapshotDc = nullptr;
  DeleteDC(dc);
  // Children are drawn back to front, so those in front are painted over the ones behind them.
  for (HWND c : ChildrenBackToFront(hwnd)) {
    UiWindow* cm = Model(c);
    if (!cm) continue;
    PaintTree(c, target, POINT{co.x + cm->rect.left, co.y + cm->rect.top}, clientClip, false);
  }
}

}  // namespace

namespace detail {
void PaintWindowArea(HWND root, HBITMAP target, const RECT& clip) { PaintTree(root, target, POINT{0, 0}, clip, true); }
}  // namespace detail

gdi::Pixels RenderWindow(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  if (!m) return {};
  // Sizes are kept at least 1: a window 0 pixels wide still gets a 1 x 1 bitmap.
  int w = std::max<LONG>(1, m->rect.right - m->rect.left), h = std::max<LONG>(1, m->rect.bottom - m->rect.top);
  // Painting validates the windows; on the display their invalid areas
  // still have to reach the screen, so a snapshot leaves them invalid there.
  std::vector<HWND> invalid;
  if (DisplayActive()) {
    std::vector<HWND> todo{hwnd};
    // Depth-first walk over the whole tree, collecting every window still marked invalid.
    while (!todo.empty()) {
      HWND at = todo.back();
      todo.pop_back();
      if (UiWindow* wm = Model(at); wm && wm->invalid) invalid.push_back(at);
      for (HWND c : ChildrenBackToFront(at)) todo.push_back(c);
    }
  }
  HBITMAP bm = CreateCompatibleBitmap(nullptr, w, h);
  PaintTree(hwnd, bm, POINT{0, 0}, RECT{0, 0, w, h}, true);
  // Puts back the invalid marks that painting cleared.
  for (HWND at : invalid) {
    if (UiWindow* wm = Model(at)) wm->invalid = true;
  }
  auto px = gdi::BitmapPixels(bm);
  DeleteObject(bm);
  return px ? *px : gdi::Pixels{};
}

std::optional<std::string> WindowPng(HWND hwnd) {
  gdi::Pixels px = RenderWindow(hwnd);
  // A width of 0 comes from a window with no model or from unreadable pixels.
  if (px.width == 0) return std::nullopt;
  return gdi::EncodePixelsPng(px);
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  auto png = WindowPng(hwnd);
  // False if either the rendering or the write fails.
  return png && tqv::fs::WriteFileAtomic(path, *png);
}

}  // namespace tqv::ui
