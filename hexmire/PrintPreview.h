#pragma once
// The print preview: a frame of its own (menu 143, title "Plotvane",
// maximised) that shows a page, drawn by the painter it is given (the plot
// view's page composition, the one printing sends to the printer), and a
// Close button. The page is drawn exactly as for the printer, on a context
// of the printer's device, and scaled into the client area as the PDF is
// scaled to paper. While it runs it is the application's main window and
// the main frame is hidden; Close, Esc and the close box end it, which
// shows the main frame again and makes it the main window.
#include <functional>
#include <vector>

#include "hexmire/ViewState.h"
#include "hexmire/WindowObject.h"
#include "platform/gdi/record.h"

namespace hexmire {

// Draws the page into a context whose drawing area is drawRect.
using PagePainter = std::function<void(HDC hdc, const RECT& drawRect)>;

class CPreviewFrame : public CWindow {
 public:
  static constexpr int kCloseButton = 2;

  // Makes the frame and takes over as the state's main window; its pages
  // come from paint, its page size from the state's printer. closeAsked is
  // called when the preview is to be closed (its owner then calls End).
  bool Open(ViewState& state, PagePainter paint, std::function<void()> closeAsked);
  // The end of the preview: the saved main window comes back, is
  // activated, and this frame is destroyed.
  void End();
  // Between Open and End.
  bool IsOpen() const { return m_open; }
  // The page as shown: where it lies in the client area.
  RECT PageRect() const;
  // The page's drawing in the printer's device units, as printed.
  std::vector<tqv::gdi::Record> PageDrawing() const;
  // The printer's device the page is drawn for (its size in device units).
  tqv::gdi::DeviceInfo PageDevice() const;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC hdc);

  ViewState* m_state = nullptr;
  PagePainter m_paint;
  std::function<void()> m_closeAsked;
  bool m_open = false;
  HWND m_savedMain = nullptr;
};

}  // namespace hexmire
