#pragma once
// The frame's client area: a fixed 2 x 2 splitter with the ruler corner
// (0, 0), the resistance ruler along the top (0, 1), the reactance ruler
// along the left (1, 0) and the plot view (1, 1). Column 0 is 16 pixels
// wide and row 0 16 high; bars between the panes are 3 pixels and can never
// be dragged (the splitter hit-tests no bar and shows no resize cursor).
// It gives its panes the shared state, and the plot view the frame's
// services.
#include <memory>

#include "hexmire/FrameServices.h"
#include "hexmire/ViewState.h"
#include "hexmire/WindowObject.h"

namespace hexmire {

class CPlotArea;
class CRulerView;
class CRulerCornerView;

class CPlotSplitter : public CWindow {
 public:
  static constexpr int kRulerSize = 16;
  static constexpr int kBar = 3;

  CPlotSplitter(ViewState& state, FrameServices& frame);
  ~CPlotSplitter() override;
  // Makes the splitter and its four panes; false when any of them fails.
  bool CreateStatic(HWND parent, const RECT& rect);

  CPlotArea* Plot() const { return m_plot.get(); }
  CRulerView* TopRuler() const { return m_top.get(); }
  CRulerView* LeftRuler() const { return m_left.get(); }
  CRulerCornerView* Corner() const { return m_corner.get(); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The four panes' places in a client area of that size: corner, top
  // ruler, left ruler, plot view.
  struct PaneRects {
    RECT corner, top, left, plot;
  };
  static PaneRects Panes(const RECT& client);
  void Layout();

  ViewState& m_state;
  FrameServices& m_frame;
  std::unique_ptr<CRulerCornerView> m_corner;
  std::unique_ptr<CRulerView> m_top;
  std::unique_ptr<CRulerView> m_left;
  std::unique_ptr<CPlotArea> m_plot;
};

}  // namespace hexmire
