#include "hexmire/PlotSplitter.h"

#include <algorithm>
#include <utility>

#include "hexmire/PlotArea.h"
#include "hexmire/RulerView.h"

namespace hexmire {
namespace {

constexpr const char* kSplitterClass = "HexmirePlotSplitter";
// Pane ids as the splitter numbers them: first pane + row x 16 + column.
constexpr int kFirstPane = 0xE900;

}  // namespace

CPlotSplitter::CPlotSplitter(ViewState& state, FrameServices& frame) : m_state(state), m_frame(frame) {}

CPlotSplitter::~CPlotSplitter() {
  // The panes go before the splitter's window, each destroying its own.
  m_plot.reset();
  m_left.reset();
  m_top.reset();
  m_corner.reset();
}

bool CPlotSplitter::CreateStatic(HWND parent, const RECT& rect) {
  RegisterClass(kSplitterClass, 0, LoadCursorA(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
  if (!Create(0, kSplitterClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, rect, parent,
              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kFirstPane))))
    return false;
  CRulerView::RegisterClasses();
  CPlotArea::RegisterClass();
  m_plot = std::make_unique<CPlotArea>(m_state, m_frame);
  m_corner = std::make_unique<CRulerCornerView>(m_state);
  m_top = std::make_unique<CRulerView>(true, m_state, *m_plot);
  m_left = std::make_unique<CRulerView>(false, m_state, *m_plot);
  m_plot->SetRulers(RulerPanes{m_top.get(), m_left.get(), m_corner.get()});
  // Each pane is made at its place, so that its first size is its own (the
  // plot view rescales from the size it had before).
  RECT c;
  GetClientRect(m_hWnd, &c);
  const PaneRects panes = Panes(c);
  if (!m_corner->CreateView(m_hWnd, kFirstPane, panes.corner) || !m_top->CreateView(m_hWnd, kFirstPane + 1, panes.top) ||
      !m_left->CreateView(m_hWnd, kFirstPane + 16, panes.left) ||
      !m_plot->CreateView(m_hWnd, kFirstPane + 17, panes.plot))
    return false;
  return true;
}

CPlotSplitter::PaneRects CPlotSplitter::Panes(const RECT& client) {
  const int x1 = kRulerSize + kBar, y1 = kRulerSize + kBar;
  const int right = std::max(x1, static_cast<int>(client.right)), bottom = std::max(y1, static_cast<int>(client.bottom));
  return PaneRects{RECT{0, 0, kRulerSize, kRulerSize}, RECT{x1, 0, right, kRulerSize}, RECT{0, y1, kRulerSize, bottom},
                   RECT{x1, y1, right, bottom}};
}

void CPlotSplitter::Layout() {
  if (!m_plot || !m_plot->m_hWnd) return;
  RECT c;
  GetClientRect(m_hWnd, &c);
  const PaneRects panes = Panes(c);
  const std::pair<HWND, RECT> placed[] = {{m_corner->m_hWnd, panes.corner},
                                          {m_top->m_hWnd, panes.top},
                                          {m_left->m_hWnd, panes.left},
                                          {m_plot->m_hWnd, panes.plot}};
  for (const auto& [pane, r] : placed) MoveWindow(pane, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT CPlotSplitter::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: Layout(); return 0;
    case WM_SETCURSOR:
      // No bar can be dragged: never a resize cursor.
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: return 0;
    default: return Default(msg, wParam, lParam);
  }
}

}  // namespace hexmire
