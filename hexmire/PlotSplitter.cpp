#include "hexmire/PlotSplitter.h"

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
  if (!m_corner->CreateView(m_hWnd, kFirstPane) || !m_top->CreateView(m_hWnd, kFirstPane + 1) ||
      !m_left->CreateView(m_hWnd, kFirstPane + 16) || !m_plot->CreateView(m_hWnd, kFirstPane + 17))
    return false;
  Layout();
  return true;
}

void CPlotSplitter::Layout() {
  if (!m_plot || !m_plot->m_hWnd) return;
  RECT c;
  GetClientRect(m_hWnd, &c);
  int x1 = kRulerSize + kBar, y1 = kRulerSize + kBar;
  int w = std::max(0, static_cast<int>(c.right) - x1), h = std::max(0, static_cast<int>(c.bottom) - y1);
  MoveWindow(m_corner->m_hWnd, 0, 0, kRulerSize, kRulerSize, TRUE);
  MoveWindow(m_top->m_hWnd, x1, 0, w, kRulerSize, TRUE);
  MoveWindow(m_left->m_hWnd, 0, y1, kRulerSize, h, TRUE);
  MoveWindow(m_plot->m_hWnd, x1, y1, w, h, TRUE);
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
