#include "hexmire/MainFrame.h"

#include <cstdio>

#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/PlotArea.h"
#include "hexmire/PlotSplitter.h"
#include "hexmire/Resources.h"
#include "platform/process/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"

namespace hexmire {
namespace {

constexpr UINT_PTR kClockTimer = 1;
constexpr UINT_PTR kStatusTimer = 2;
constexpr int kToolBarId = 59392;    // the tool bar's window id is its toggle command
constexpr int kStatusBarId = 59393;  // likewise the status bar's

}  // namespace

bool Shown(HWND bar) { return bar && (GetWindowLongA(bar, GWL_STYLE) & WS_VISIBLE); }

CMainFrame::CMainFrame(ViewState& state) : m_state(state) {}

CMainFrame::CMainFrame() : CMainFrame(CurrentViewState()) {}

CMainFrame::~CMainFrame() {
  m_legend.reset();
  if (m_hWnd) DestroyWindow(m_hWnd);
}

CPlotArea* CMainFrame::PlotView() const { return m_splitter ? m_splitter->Plot() : nullptr; }

bool CMainFrame::CreateFrame(const std::string& title) {
  // No class style, cursor, background or icon: the class name of such a
  // frame is "Afx:400000:0".
  RegisterClass(kFrameClass, 0, nullptr, nullptr);
  // 800 x 600 where the desktop places a new window (the default place).
  RECT r{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + 800, CW_USEDEFAULT + 600};
  if (!Create(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW, r, nullptr, BuildMainMenu())) return false;
  return m_hWnd != nullptr;
}

bool CMainFrame::OnCreate() {
  RECT client;
  GetClientRect(m_hWnd, &client);
  m_splitter = std::make_unique<CPlotSplitter>(m_state, *this);
  if (!m_splitter->CreateStatic(m_hWnd, client)) return false;

  m_toolBar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0,
                              client.right, 28, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kToolBarId)), nullptr, nullptr);
  if (!m_toolBar) return false;
  HWND tips = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
  SendMessageA(m_toolBar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips), 0);
  SendMessageA(m_toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(m_toolBar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
  std::vector<TBBUTTON> buttons;
  int picture = 0;
  for (UINT id : ToolBarCommands()) {
    TBBUTTON b;
    b.idCommand = static_cast<int>(id);
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = id == 0 ? TBSTYLE_SEP : TBSTYLE_BUTTON;
    b.iBitmap = id == 0 ? 0 : picture++;
    buttons.push_back(b);
  }
  TBADDBITMAP strip;
  strip.nID = reinterpret_cast<UINT_PTR>(ToolBarPictures());
  SendMessageA(m_toolBar, TB_ADDBITMAP, static_cast<WPARAM>(picture), reinterpret_cast<LPARAM>(&strip));
  SendMessageA(m_toolBar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));

  // The frame's icon 103 (drawn in code) as its big icon.
  SendMessageA(m_hWnd, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(tqv::ui::LoadLetterIcon(res::kMainMenu, "H", RGB(150, 40, 40))));

  m_statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kStatusBarId)), nullptr,
                                nullptr);
  if (!m_statusBar) return false;
  ShowIdleMessage();

  m_clockTimer = SetTimer(m_hWnd, kClockTimer, 500, nullptr);
  if (!m_clockTimer) MessageBox(GetText(text::kNoTimers), MB_OK);
  Layout();
  if (CPlotArea* view = PlotView()) view->OnInitialUpdate();
  return true;
}

void CMainFrame::Layout() {
  if (!m_hWnd) return;
  RECT c;
  GetClientRect(m_hWnd, &c);
  int top = 0, bottom = c.bottom;
  if (Shown(m_toolBar)) {
    SendMessageA(m_toolBar, WM_SIZE, 0, 0);
    RECT t;
    GetWindowRect(m_toolBar, &t);
    top = t.bottom - t.top;
  }
  if (Shown(m_statusBar)) {
    SendMessageA(m_statusBar, WM_SIZE, 0, 0);
    RECT s;
    GetWindowRect(m_statusBar, &s);
    bottom -= s.bottom - s.top;
    SetPaneWidths();
  }
  if (m_splitter && m_splitter->m_hWnd) MoveWindow(m_splitter->m_hWnd, 0, top, c.right, std::max(0, bottom - top), TRUE);
}

void CMainFrame::SetPaneWidths() {
  HDC dc = GetDC(m_statusBar);
  int widths[4];
  const long sizers[] = {text::kPaneModule, text::kPaneUnit, text::kPaneCoordinates, text::kPaneClock};
  for (int i = 0; i < 4; ++i) {
    std::string t = OwnText(sizers[i]);
    SIZE s{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
    widths[i] = s.cx + 10;
  }
  ReleaseDC(m_statusBar, dc);
  RECT c;
  GetClientRect(m_statusBar, &c);
  int rights[5];
  int x = c.right;
  for (int i = 3; i >= 0; --i) x -= widths[i];
  rights[0] = std::max(0, x);
  for (int i = 0; i < 4; ++i) rights[i + 1] = rights[i] + widths[i];
  rights[4] = -1;
  SendMessageA(m_statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(rights));
}

void CMainFrame::SetStatusText(const std::string& text) {
  m_statusText = text;
  ShowMessage(text);
  m_statusTimer = SetTimer(m_hWnd, kStatusTimer, 5000, nullptr);
}

void CMainFrame::ShowMessage(const std::string& text) {
  // The message pane is the bar's own text (readable from outside, too).
  if (m_statusBar) SetWindowTextA(m_statusBar, text.c_str());
}

void CMainFrame::ShowIdleMessage() { ShowMessage(m_statusTimer ? m_statusText : GetText(text::kReady)); }

void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && !menu) {
    // The menu closed, with a pick or without: the prompt goes, whatever the
    // command does next (a dialog it opens may be cancelled).
    ShowIdleMessage();
  } else if (item != 0 && !(flags & (MF_POPUP | MF_SEPARATOR))) {
    ShowMessage(GetMessageString(item));
  } else {
    ShowIdleMessage();
  }
}

void CMainFrame::Redraw() {
  if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CMainFrame::UpdateStatusPanes() {
  if (!m_statusBar) return;
  auto set = [&](int part, const std::string& t) {
    SendMessageA(m_statusBar, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(t.c_str()));
  };
  SYSTEMTIME now;
  GetLocalTime(&now);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
  set(4, clock);
  set(2, GetText((Plot().m_displayFlags & kPerLoop) ? text::kOhmsPerLoop : text::kOhmsPerPhase));
  set(1, Settings().m_module);
  if (!m_state.m_coordText.empty()) set(3, m_state.m_coordText);
}

void CMainFrame::UpdateToolBar() {
  if (!m_toolBar) return;
  for (UINT id : ToolBarCommands()) {
    if (id == 0) continue;
    CmdUI ui = QueryCommand(id);
    SendMessageA(m_toolBar, TB_ENABLEBUTTON, id, MAKELONG(ui.enabled ? 1 : 0, 0));
    SendMessageA(m_toolBar, TB_CHECKBUTTON, id, MAKELONG(ui.check > 0 ? 1 : 0, 0));
  }
}

std::string CMainFrame::GetMessageString(UINT id) const {
  std::string t = GetText(static_cast<long>(id));
  size_t lf = t.find('\n');
  return lf == std::string::npos ? t : t.substr(0, lf);
}

std::string CMainFrame::ToolTipText(UINT id) const {
  std::string first, rest, tip, after;
  SplitString(GetText(static_cast<long>(id)), first, rest, 0);
  SplitString(rest, tip, after, 0);
  if (tip.size() > 80) tip.resize(80);
  return tip;
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == kStatusTimer) {
    KillTimer(m_hWnd, kStatusTimer);
    m_statusTimer = 0;
    m_statusText.clear();
    ShowIdleMessage();
  } else if (id == kClockTimer) {
    UpdateStatusPanes();
  }
}

LRESULT CMainFrame::OnNotify(NMHDR* hdr) {
  if (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
    UINT_PTR id = hdr->idFrom;
    if (info->uFlags & TTF_IDISHWND) id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    if (id > 0xFFFF) return 0;
    m_tipText = ToolTipText(static_cast<UINT>(id));
    info->lpszText = m_tipText.data();
    if (hdr->hwndFrom) SetWindowPos(hdr->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
    return 0;
  }
  return 0;
}

void CMainFrame::OnInitMenuPopup(HMENU menu) {
  int n = GetMenuItemCount(menu);
  for (int pos = 0; pos < n; ++pos) {
    UINT id = GetMenuItemID(menu, pos);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;
    CmdUI ui = QueryCommand(id);
    EnableMenuItem(menu, id, MF_BYCOMMAND | (ui.enabled ? MF_ENABLED : MF_GRAYED));
    if (ui.check >= 0) CheckMenuItem(menu, id, MF_BYCOMMAND | (ui.check ? MF_CHECKED : MF_UNCHECKED));
  }
}

void CMainFrame::OnActivateApp(bool active) {
  if (!active || Settings().m_module.empty()) return;
  CPlotArea* view = PlotView();
  if (view && view->PreviewOpen()) {
    // The preview is the main window now: it takes the activation.
    HWND preview = m_state.MainWindow();
    ShowWindow(preview, SW_SHOWMAXIMIZED);
    SetActiveWindow(preview);
  } else {
    ReloadOrClose();
  }
  Redraw();
  SetStatusText(GetText(text::kConfigRead));
}

void CMainFrame::ReloadOrClose() {
  if (m_state.m_data.Load(0) < 0) {
    MessageBox(GetText(text::kErrorReadingConfig), MB_OK | MB_ICONERROR);
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
  }
}

void CMainFrame::OnClose() {
  CPlotArea* view = PlotView();
  if (view && view->PreviewOpen()) view->EndPreview();
  DestroyWindow(m_hWnd);
}

void CMainFrame::ToggleLegend() {
  if (!m_legend) {
    m_legend = std::make_unique<CLegendDlg>(m_state, *this, PlotView());
    if (!m_legend->Create(m_hWnd)) {
      m_legend.reset();
      return;
    }
    SetWindowPos(m_legend->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else if (IsWindowVisible(m_legend->m_hWnd)) {
    ShowWindow(m_legend->m_hWnd, SW_HIDE);
    return;
  }
  ShowWindow(m_legend->m_hWnd, SW_SHOW);
  Plot().m_legendDirty = 1;
  RebuildLegend();
}

void CMainFrame::RebuildLegend() {
  CVD& plot = Plot();
  if (!plot.m_legendDirty) return;
  plot.m_legendDirty = 0;
  if (!m_legend || !m_legend->m_hWnd || !IsWindowVisible(m_legend->m_hWnd)) return;
  m_legend->Fill();
}

int CMainFrame::IsFigureSelectedInLegend(int figureIndex) const {
  if (!m_legend || !m_legend->m_hWnd || !IsWindowVisible(m_legend->m_hWnd)) return 0;
  return m_legend->IsFigureSelected(figureIndex) ? 1 : 0;
}

bool CMainFrame::RouteCommand(UINT id) {
  CPlotArea* view = PlotView();
  if (view && view->OnCommand(id)) return true;
  return OnFrameCommand(id);
}

CmdUI CMainFrame::QueryCommand(UINT id) {
  CmdUI ui;
  CPlotArea* view = PlotView();
  if (view && view->QueryCommand(id, ui)) return ui;
  QueryFrameCommand(id, ui);
  return ui;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      RouteCommand(LOWORD(wParam));
      UpdateToolBar();
      return 0;
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<HMENU>(wParam)); return 0;
    case WM_MENUSELECT: OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam)); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_ACTIVATEAPP: {
      LRESULT r = Default(msg, wParam, lParam);
      OnActivateApp(wParam != 0);
      return r;
    }
    case WM_CLOSE: OnClose(); return 0;
    case WM_SETFOCUS:
      if (m_state.MainWindow() == m_hWnd) {
        if (CPlotArea* view = PlotView()) SetFocus(view->m_hWnd);
      } else if (m_state.MainWindow()) {
        SetForegroundWindow(m_state.MainWindow());
      }
      return 0;
    case WM_DESTROY:
      KillTimer(m_hWnd, kClockTimer);
      KillTimer(m_hWnd, kStatusTimer);
      if (m_legend) m_legend.reset();
      PostQuitMessage(0);
      return 0;
    default: return Default(msg, wParam, lParam);
  }
}

}  // namespace hexmire
