#pragma once
// The main frame window "Plotvane": menu 103, tool bar, status bar with its
// panes and timers, the fixed 2 x 2 splitter with rulers and the plot view,
// the legend window, and every frame command with its enabling and check
// marks. Commands go to the plot view first and to the frame only when the
// view does not take them (RouteCommand); the same order decides a
// command's state (QueryCommand), which the menus show when they open and
// the tool bar after every command and at idle time.
#include <memory>
#include <string>

#include "hexmire/WindowObject.h"
#include "platform/ui/controls.h"

namespace hexmire {

class CPlotArea;
class CPlotSplitter;
class CLegendDlg;

// A bar of the frame is switched on (also while the frame is still hidden).
bool Shown(HWND bar);

// A command's state: enabled, and its check mark (-1: the command has none).
struct CmdUI {
  bool enabled = true;
  int check = -1;
};

class CMainFrame : public CWindow {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Registers the frame class "Afx:400000:0" and makes the frame with menu
  // 103; false when any part cannot be made.
  bool CreateFrame(const std::string& title);

  // Shows text in the message pane; "Ready" comes back 5 s later.
  void SetStatusText(const std::string& text);
  // Invalidates, erases and repaints the frame and all its windows at once.
  void Redraw();
  void RebuildLegend();
  int IsFigureSelectedInLegend(int figureIndex) const;
  // Shows the legend window (made on first use) or hides it.
  void ToggleLegend();

  bool RouteCommand(UINT id);
  CmdUI QueryCommand(UINT id);
  void UpdateToolBar();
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
