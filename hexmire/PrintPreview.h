#pragma once
// The print preview: a frame of its own (menu 143, title "Plotvane",
// maximised) that shows the page the plot view's OnPrint composes, scaled
// into its client area, and a Close button. While it runs it is the
// application's main window and the main frame is hidden; closing it
// shows the main frame again and makes it the main window.
#include "hexmire/WindowObject.h"

namespace hexmire {

class CPlotArea;

class CPreviewFrame : public CWindow {
 public:
  static constexpr int kCloseButton = 2;

  // Makes the frame for the view and takes over as the main window.
  bool Open(CPlotArea* view);
  // The end of the preview (the view calls it): the saved main window comes
  // back, is activated, and this frame is destroyed.
  void End();
  // The page as shown: where it lies in the client area.
  RECT PageRect() const;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC hdc);

  CPlotArea* m_view = nullptr;
  HWND m_savedMain = nullptr;
};

}  // namespace hexmire
