/*
 * Implements the preview frame. Open registers the window class, builds the frame with its menu
 * and a Close button, then makes this frame the state's main window and hides the one it saved.
 * Each WM_PAINT clears the client area, then Paint gets the page's place from PageRect and the
 * printer-device recording from PageDrawing, scales that recording into a bitmap, copies it into
 * place and draws a one-pixel frame around it. Close requests only reach the owner through
 * closeAsked. End, which the owner calls, restores the saved main window and destroys this frame.
 */
#include "hexmire/PrintPreview.h"

#include <algorithm>
#include <cstring>

#include "hexmire/HexmireText.h"
#include "hexmire/Resources.h"
#include "platform/gdi/record.h"
#include "platform/memory/hglobal.h"
#include "platform/print/print.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

constexpr const char* kPreviewClass = "HexmirePreview";
constexpr int kTop = 32;     // room for the Close button
// Gap left on the left, right and bottom of the page; PageRect subtracts it twice from the width
// and once from the height under kTop.
constexpr int kMargin = 10;

// The page device of the application's printer (A4 of the default device
// mode when there is none).
tqv::gdi::DeviceInfo DeviceOf(const PageSetup& setup) {
  // Starts from the default printer's device mode; the saved setup handle replaces it only when
  // its global block holds at least a whole DEVMODEA, so a shorter block is never read past its
  // end.
  DEVMODEA mode = tqv::print::DefaultDevMode(tqv::print::DefaultPrinterName());
  HGLOBAL h = setup.devMode;
  if (h && GlobalSize(h) >= sizeof(DEVMODEA)) {
    // Only the fixed DEVMODEA part is copied; any driver bytes after it are not carried over.
    std::memcpy(&mode, GlobalLock(h), sizeof(DEVMODEA));
    GlobalUnlock(h);
  }
  return tqv::print::DeviceFor(mode);
}

}  // namespace

bool CPreviewFrame::Open(ViewState& state, PagePainter paint, std::function<void()> closeAsked) {
  // Registered on each Open; the class gives an arrow cursor and the workspace background that
  // WM_PAINT fills with as well.
  RegisterClass(kPreviewClass, CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_APPWORKSPACE));
  m_state = &state;
  m_paint = std::move(paint);
  m_closeAsked = std::move(closeAsked);
  std::string title = OwnText(text::kAppName);
  // The 800 x 600 rect only matters until the frame is shown maximised below; the frame has no
  // parent and carries the preview menu bar.
  if (!Create(0, kPreviewClass, title.c_str(), WS_OVERLAPPEDWINDOW, RECT{0, 0, 800, 600}, nullptr, BuildPreviewMenu()))
    return false;
  // The button's control id is kCloseButton, so its click arrives as WM_COMMAND with that low
  // word.
  CreateWindowExA(0, "Button", "Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 4, 4, 80, 24, m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kCloseButton)), nullptr, nullptr);
  m_open = true;
  // The previous main window is saved before the switch so End can bring it back; a null one is
  // neither hidden here nor shown there.
  m_savedMain = state.MainWindow();
  state.SetMainWindow(m_hWnd);
  if (m_savedMain) ShowWindow(m_savedMain, SW_HIDE);
  ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
  SetForegroundWindow(m_hWnd);
  return true;
}

void CPreviewFrame::End() {
  if (m_savedMain) {
    ShowWindow(m_savedMain, SW_SHOW);
    m_state->SetMainWindow(m_savedMain);
  }
  m_open = false;
  if (m_savedMain) SetForegroundWindow(m_savedMain);
  if (m_hWnd) DestroyWindow(m_hWnd);
}

// Fits the printer page under the button strip, keeping its aspect ratio. Example: a client area
// of 820 x 600 and a device of 1600 x 1000 give an available 800 x 558, k = min(0.5, 0.558) = 0.5,
// a page of 800 x 500 at x = 10, y = 32 + 29 = 61.
RECT CPreviewFrame::PageRect() const {
  RECT c;
  GetClientRect(m_hWnd, &c);
  tqv::gdi::DeviceInfo d = PageDevice();
  // Both available extents and both page sides are clamped to at least 1, so a tiny window never
  // yields a zero or negative size.
  int availW = std::max<int>(1, c.right - 2 * kMargin), availH = std::max<int>(1, c.bottom - kTop - kMargin);
  double k = std::min(static_cast<double>(availW) / d.width, static_cast<double>(availH) / d.height);
  int w = std::max(1, static_cast<int>(d.width * k)), h = std::max(1, static_cast<int>(d.height * k));
  int x = (c.right - w) / 2, y = kTop + (availH - h) / 2;
  return RECT{x, y, x + w, y + h};
}

tqv::gdi::DeviceInfo CPreviewFrame::PageDevice() const { return DeviceOf(m_state->m_pageSetup); }

std::vector<tqv::gdi::Record> CPreviewFrame::PageDrawing() const {
  // The page as printing draws it: the painter on a context of the
  // printer's device, over the printer's drawing rectangle.
  const tqv::gdi::DeviceInfo d = PageDevice();
  // The context has the printer's device size, so the painter lays out the page in device units
  // with the same rect it gets when printing.
  HDC page = tqv::gdi::CreateRecordingDC(d);
  if (m_paint) m_paint(page, RECT{0, 0, d.width, d.height});
  std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(page);
  // The records are taken before the recording context is deleted.
  DeleteDC(page);
  return records;
}

void CPreviewFrame::Paint(HDC hdc) {
  const RECT page = PageRect();
  const int w = page.right - page.left, h = page.bottom - page.top;
  // That drawing scaled to the page shown, as the PDF scales it to paper.
  const tqv::gdi::DeviceInfo d = PageDevice();
  // Separate x and y factors map device units to shown pixels; PageRect keeps the aspect, so the
  // two differ only by rounding.
  const tqv::gdi::Pixels shown = tqv::gdi::RenderScaledPage(PageDrawing(), w, h, static_cast<double>(w) / d.width,
                                                           static_cast<double>(h) / d.height);
  // The bitmap is copied in one BitBlt, and the earlier bitmap is selected back before the memory
  // context and the bitmap are deleted.
  HBITMAP bitmap = tqv::gdi::CreateBitmapFromPixels(shown);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(hdc, page.left, page.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  // A hollow brush draws only the outline, one pixel outside the page, with the context's current
  // pen.
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Rectangle(hdc, page.left - 1, page.top - 1, page.right + 1, page.bottom + 1);
  SelectObject(hdc, oldBrush);
}

LRESULT CPreviewFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The whole client area is refilled before the page is drawn, so no earlier page position
    // stays visible after a resize.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(m_hWnd, &ps);
      RECT c;
      GetClientRect(m_hWnd, &c);
      FillRect(hdc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
      Paint(hdc);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      // The button posts WM_CLOSE instead of acting at once, so the button and the close box take
      // one path.
      if (LOWORD(wParam) == kCloseButton) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
      return 0;  // menu 143's "File" does nothing
    case WM_CLOSE:
      // The view ends the preview once this window's message is done.
      if (m_closeAsked) m_closeAsked();
      return 0;
    default: return Default(msg, wParam, lParam);
  }
}

}  // namespace hexmire
