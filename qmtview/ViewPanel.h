#pragma once
// The picture boxes of the view control (picTitles, picView, picParamTitles,
// picParameters, picFill, picSplitter): plain child windows that paint a
// background and the windowless labels they hold, and hand what their
// children report (scrolling, notifications, commands) to the control.
#include <functional>
#include <vector>

#include "qmtview/LightLabel.h"
#include "qmtview/Twips.h"

namespace qmtview {

class ViewPanel {
 public:
  using Forward = std::function<LRESULT(ViewPanel& panel, UINT msg, WPARAM wParam, LPARAM lParam)>;
  // A hidden or visible child of parent at place (twips) with a background
  // colour; forward gets WM_HSCROLL, WM_VSCROLL, WM_NOTIFY and
  // WM_COMMAND of its children.
  bool Create(HWND parent, int id, const TwipsRect& place, COLORREF backColor, bool border, bool visible,
              Forward forward);
  ~ViewPanel();

  Placed& Place() { return place_; }
  const Placed& Place() const { return place_; }
  HWND Window() const { return place_.Window(); }
  // Labels painted by the panel, in this order (owned by the caller).
  std::vector<const LightLabel*> labels;
  void Invalidate() const;

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  Placed place_;
  COLORREF backColor_ = 0;
  Forward forward_;
};

}  // namespace qmtview
