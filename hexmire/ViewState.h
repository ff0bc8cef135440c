#pragma once
// The state the plotter's frame, views and dialogs share, owned by the
// application and handed to the windows it makes: the data root, the
// plotter's folder, the object under the mouse at the last right click,
// the clip flag of printing, the page setup, the coordinate text of the
// status bar and the window the application treats as its main one.
// One per process: the state made last and still alive is the current
// one, which a frame made without being given a state takes.
#include <string>

#include "hexmire/HexmireData.h"
#include "platform/memory/hglobal.h"
#include "platform/ui/ui.h"

namespace hexmire {

// Hit kinds of the last right click in the plot view.
inline constexpr int kHitBackground = 0;
inline constexpr int kHitFigure = 1;
inline constexpr int kHitFault = 2;

// The page setup: margins and minimum margins in hundredths of a
// millimetre, the paper size, and the printer (device mode and names).
struct PageSetup {
  RECT margins{};
  RECT minMargins{};
  POINT paperSize{};
  HGLOBAL devMode = nullptr;
  HGLOBAL devNames = nullptr;
};

class ViewState {
 public:
  ViewState();
  virtual ~ViewState();
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;

  CVD& Plot() { return m_data.m_vd; }
  Set& Settings() { return m_data.m_set; }
  // The hit figure when it is still in the figure list; else null.
  CFigure* HitFigure() const;

  // The window the application treats as its main one: the frame, or the
  // print preview frame while a preview runs.
  HWND MainWindow() const { return m_mainWnd; }
  void SetMainWindow(HWND hwnd) { m_mainWnd = hwnd; }
  // The printer a page setup dialog handed back becomes the page setup's;
  // the handles it replaces are freed.
  void TakePrinter(HGLOBAL devMode, HGLOBAL devNames);

  CHexmireData m_data;
  std::string m_folder;
  std::string m_coordText;
  CFigure* m_hitFigure = nullptr;
  CFault* m_hitFault = nullptr;
  int m_hitLoop = 0;
  int m_hitKind = kHitBackground;
  int m_clip = 1;
  PageSetup m_pageSetup;

 private:
  HWND m_mainWnd = nullptr;
};

// The process's view state (the one made last and still alive).
ViewState& CurrentViewState();

}  // namespace hexmire
