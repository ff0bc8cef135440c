#pragma once
// The rulers beside the plot: the horizontal one shows the resistance axis,
// the vertical one the reactance axis, each with labelled ticks at the
// plot's grid step and the marks of its two measuring cursors, which a
// person drags along the ruler. The corner pane between them is white.
// Both draw for the screen (OnDraw) and into printed or copied images
// (DrawAt, placed at an offset of the image). The splitter gives them the
// shared state and the plot view they go with.
#include <functional>

#include "hexmire/ViewState.h"
#include "hexmire/WindowObject.h"

namespace hexmire {

class CPlotArea;

class CRulerView : public CWindow {
 public:
  CRulerView(bool horizontal, ViewState& state, CPlotArea& view)
      : m_horizontal(horizontal), m_state(state), m_view(view) {}
  static void RegisterClasses();
  bool CreateView(HWND parent, int id, const RECT& place);

  void OnDraw(HDC hdc, bool screen);
  // Draws into an image at (x, y) (printing and the clipboard).
  void DrawAt(HDC hdc, int x, int y);
  bool Horizontal() const { return m_horizontal; }
  int Grabbed() const { return m_grabbed; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  bool CursorsOn() const;
  double WorldOf(POINT p) const;
  int DeviceOf(double value) const;
  void OnButtonDown(POINT p);
  void OnMouseMove(WPARAM keys, POINT p);
  void OnButtonUp();
  CVD& Plot() const { return m_state.Plot(); }

  bool m_horizontal;
  ViewState& m_state;
  CPlotArea& m_view;
  int m_grabbed = -1;
  RECT m_lastDrag{};
};

class CRulerCornerView : public CWindow {
 public:
  explicit CRulerCornerView(ViewState& state) : m_state(state) {}
  bool CreateView(HWND parent, int id, const RECT& place);
  void OnDraw(HDC hdc);
  void DrawAt(HDC hdc, int x, int y);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  ViewState& m_state;
};

// Shared by the rulers and the plot view: the pane's drawing for an image
// at (x, y), clipped to the pane when clip is set (the state's clip flag).
void DrawPaneAt(HWND pane, HDC hdc, int x, int y, bool clip, const std::function<void(HDC)>& draw);

}  // namespace hexmire
