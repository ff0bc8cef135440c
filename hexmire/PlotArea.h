#pragma once
// The plot view: draws the R-X plane (axes, dot grid, ticks, figures, fault
// points, measuring cursors) from the plot model, zooms and pans with the
// left button, offers the context menu of the object under a right click
// with its commands, prints itself (PlotArea_print.cpp) and runs the RIO
// commands (RioExport.cpp). Device points are pixels of its client area.
// It is given the shared state and the frame's services by the window that
// makes it, and reaches neither the frame nor the application otherwise.
#include <memory>
#include <string>
#include <vector>

#include "hexmire/FrameServices.h"
#include "hexmire/ViewState.h"
#include "hexmire/WindowObject.h"

namespace hexmire {

class CPreviewFrame;
class CRulerView;
class CRulerCornerView;

// The panes beside the plot view that its printed pages show with it.
struct RulerPanes {
  CRulerView* top = nullptr;
  CRulerView* left = nullptr;
  CRulerCornerView* corner = nullptr;
};

// What a print job tells the page composition.
struct PrintInfo {
  RECT drawRect{};  // (0, 0, HORZRES, VERTRES) of the printer
  int lastPage = 1;
  int currentPage = 1;
};

class CPlotArea : public CWindow {
 public:
  static constexpr int kDefaultLegendWidth = 300;

  CPlotArea(ViewState& state, FrameServices& frame);
  ~CPlotArea() override;
  static void RegisterClass();
  bool CreateView(HWND parent, int id, const RECT& place);

  // The whole plot into a context (screen, printer or bitmap).
  void OnDraw(HDC hdc);
  void OnInitialUpdate();
  // The rulers and their corner, which the splitter makes beside the view.
  void SetRulers(const RulerPanes& rulers) { m_rulers = rulers; }
  // Posted to the view when the preview frame is closed: the preview ends.
  static constexpr UINT kMsgEndPreview = WM_APP + 1;
  // The screen form of the grid step for an image of this width.
  void MakeNiceStep(int imageWidth);
  // The printing form: the scale becomes a whole number of centimetres per
  // grid step where it can (Part of the page composition).
  void MakeNicePrintStep(HDC hdc, int imageWidth, double pageFraction);
  void ShowContextMenu(int hitKind, int figureIndex, POINT screenPoint);

  // Commands the view takes (true), and their states.
  bool OnCommand(UINT id);
  bool QueryCommand(UINT id, CmdUI& ui);

  // Printing, preview and images (PlotArea_print.cpp).
  void OnPrintCommand();
  void OnPrintPreview();
  void OnPrint(HDC hdc, PrintInfo& info);
  void DrawPlotAt(HDC hdc, int x, int y);
  void DrawLegendAt(HDC hdc, int x, int y, int height);
  bool PreviewOpen() const;
  // Ends an open preview: its frame goes, the saved main window comes back.
  void EndPreview();
  CPreviewFrame* Preview() const { return m_preview.get(); }

  // RIO (RioExport.cpp).
  void OnIntersectFigure();
  void OnExportRio();
  void OnExportAllRio();
  std::string ChooseCutZone();
  int FindCutFigure(const std::string& zoneName, int mask, std::string& figureName);
  void ClearExportList();
  std::vector<std::string>& ExportList() { return m_exportList; }

  // The full plot: 80 % of the smaller direction, centred on the origin.
  void OnFullPlot();

  int m_legendWidth = kDefaultLegendWidth;
  bool m_printing = false;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnSize(int cx, int cy);
  void OnLButtonDown(WPARAM keys, POINT p);
  void OnMouseMove(WPARAM keys, POINT p);
  void OnLButtonUp(WPARAM keys, POINT p);
  void OnRButtonUp(POINT p);
  void OnContextMenu(POINT screen);
  void DrawDragRect(const RECT& rect);
  void OnFormat();
  void ApplyFormat(int mode, COLORREF colour, int style, int width, int applyTo);
  void OnAutoLoop();
  void Invalidate() { InvalidateRect(m_hWnd, nullptr, FALSE); }
  // The clipped polyline of a figure, and the cursors with their labels.
  void DrawCursors(HDC hdc, const RECT& client);
  CVD& Plot() { return m_state.Plot(); }
  Set& Settings() { return m_state.Settings(); }
  FrameServices& Frame() { return m_frame; }

  ViewState& m_state;
  FrameServices& m_frame;
  RulerPanes m_rulers;
  std::unique_ptr<CPreviewFrame> m_preview;
  POINT m_anchor{};
  RECT m_dragRect{};
  POINT m_current{};
  bool m_buttonUpDone = true;
  bool m_panning = false;
  std::vector<std::string> m_exportList;
};

}  // namespace hexmire
