#pragma once
// The main frame window "Plotvane": menu 103, tool bar, status bar with its
// panes and timers, the fixed 2 x 2 splitter with rulers and the plot view,
// the legend window, and every frame command with its enabling and check
// marks. Commands go to the plot view first and to the frame only when the
// view does not take them (RouteCommand); the same order decides a
// command's state (QueryCommand), which the menus show when they open and
// the tool bar after every command and at idle time. The frame is given
// the shared state by the application and gives it, with itself as the
// views' frame services, to the windows it makes.
#include <functional>
#include <memory>
#include <string>

#include "hexmire/FrameServices.h"
#include "hexmire/ViewState.h"
#include "hexmire/WindowObject.h"
#include "platform/ui/controls.h"

namespace hexmire {

class CPlotArea;
class CPlotSplitter;
class CLegendDlg;

// The frame window's class and title, by which a second start finds it.
inline constexpr const char* kFrameClass = "Afx:400000:0";

// A bar of the frame is switched on (also while the frame is still hidden).
bool Shown(HWND bar);

class CMainFrame : public CWindow, public FrameServices {
 public:
  explicit CMainFrame(ViewState& state);
  // A frame on the process's current view state.
  CMainFrame();
  ~CMainFrame() override;

  // What the help command (and F1) calls; nothing until it is set.
  void SetHelp(std::function<void()> help) { m_help = std::move(help); }

  // Registers the frame class "Afx:400000:0" and makes the frame with menu
  // 103; false when any part cannot be made.
  bool CreateFrame(const std::string& title);

  // The views' frame services.
  HWND FrameWindow() const override { return m_hWnd; }
  void SetStatusText(const std::string& text) override;
  void Redraw() override;
  void UpdateToolBar() override;
  int IsFigureSelectedInLegend(int figureIndex) const override;
  void RebuildLegend() override;

  // Shows the legend window (made on first use) or hides it.
  void ToggleLegend();

  bool RouteCommand(UINT id);
  CmdUI QueryCommand(UINT id);
  void UpdateStatusPanes();
  // The status-bar prompt of a command: its text up to the first line feed.
  std::string GetMessageString(UINT id) const;
  // The tool tip of a command: the second part of its text, at most 80
  // characters.
  std::string ToolTipText(UINT id) const;
  // The clipboard copy of the plot (command 4166).
  void CopyToClipboard();

  CPlotArea* PlotView() const;
  CPlotSplitter* Splitter() const { return m_splitter.get(); }
  CLegendDlg* Legend() const { return m_legend.get(); }
  HWND ToolBar() const { return m_toolBar; }
  HWND StatusBar() const { return m_statusBar; }
  const std::string& StatusText() const { return m_statusText; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  bool OnCreate();
  void Layout();
  void OnActivateApp(bool active);
  void OnClose();
  void OnInitMenuPopup(HMENU menu);
  LRESULT OnNotify(NMHDR* hdr);
  void OnTimer(UINT_PTR id);
  // A menu item highlighted shows its prompt in the message pane; a popup,
  // a separator or the menu's close the idle text.
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  void ShowMessage(const std::string& text);
  // The message pane at rest: the status text while its 5 s run, else
  // "Ready" (57345).
  void ShowIdleMessage();
  bool OnFrameCommand(UINT id);
  bool QueryFrameCommand(UINT id, CmdUI& ui);
  void SetPaneWidths();
  // Frame commands that need more than a line.
  void OnOpenFaults();
  void OnOpenConfig();
  void OnSaveConfig();
  void OnPageSetup();
  void OnCursors(bool resistance);
  void OnRevoke();
  void OnFaultsList();
  void OnDisplayFlag(int bit);
  void OnPerLoopOrPhase(int mode);
  void OnListOfZones();
  void OnGroup(int group);
  void OnSettingGroup(int group);
  void OnOptions();
  void OnLoadZone();
  void ReloadOrClose();
  CVD& Plot() { return m_state.Plot(); }
  Set& Settings() { return m_state.Settings(); }

  ViewState& m_state;
  std::function<void()> m_help;
  HWND m_toolBar = nullptr;
  HWND m_statusBar = nullptr;
  std::unique_ptr<CPlotSplitter> m_splitter;
  std::unique_ptr<CLegendDlg> m_legend;
  UINT_PTR m_clockTimer = 0;
  UINT_PTR m_statusTimer = 0;
  std::string m_statusText;
  std::string m_tipText;  // the buffer a tool tip points to
};

}  // namespace hexmire
