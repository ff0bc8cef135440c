#pragma once
// The legend window (modeless dialog 147): an owner-drawn report list with
// one row per figure the plot shows (hidden ones in grey), a sample of the
// figure's line in the first column and its name in the second. Selecting
// rows draws those figures thicker in the plot; the context menu of a row
// is the plot view's menu for that figure. Closing it only hides it. The
// frame gives it the shared state, itself as frame services and the plot
// view.
#include <string>

#include "hexmire/FrameServices.h"
#include "hexmire/ViewState.h"
#include "platform/ui/controls.h"

namespace hexmire {

class CPlotArea;

class CLegendDlg {
 public:
  static constexpr int kListId = 1009;
  static constexpr int kStyleColumnWidth = 40;

  CLegendDlg(ViewState& state, FrameServices& frame, CPlotArea* view)
      : m_state(state), m_frame(frame), m_view(view) {}
  ~CLegendDlg();
  CLegendDlg(const CLegendDlg&) = delete;
  CLegendDlg& operator=(const CLegendDlg&) = delete;

  // Makes the window (hidden) with the frame as parent.
  bool Create(HWND parent);
  // Empties the list and adds every figure the plot shows whose zone is active.
  void Fill();
  // The row whose data is the figure index is selected.
  bool IsFigureSelected(int figureIndex) const;
  HWND List() const;

  HWND m_hWnd = nullptr;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void DrawItem(const DRAWITEMSTRUCT& item);
  void OnContextMenu(POINT screen);

  ViewState& m_state;
  FrameServices& m_frame;
  CPlotArea* m_view;
};

// A text shortened to fit width pixels in the context's font: characters
// come off its end until the rest and "..." fit (a TAB measured as the gap
// it is drawn as). Unchanged when it fits.
std::string ShortenToFit(HDC hdc, const std::string& text, int width);

// The figure's legend text: zone id text (of the zone in settings) + label
// suffix + operation text; without settings, the current view state's.
std::string FigureLegendText(const CFigure& figure, const Set& settings);
std::string FigureLegendText(const CFigure& figure);

}  // namespace hexmire
