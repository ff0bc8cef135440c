// QmtViewCtl: laying out the views, the scroll bars of the rows, the
// splitter and the resize. Every assignment of the layout runs even when an
// earlier one failed (a negative size is refused and skipped).
#include <algorithm>
#include <cmath>

#include "platform/ui/controls.h"
#include "qmtview/QmtViewCtl.h"

namespace qmtview {
namespace {

// Runs one assignment of the layout and swallows a ControlFailure, so the assignments after it
// still run. Any other exception passes through to the caller.
template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const ControlFailure&) {
    // The layout goes on without this assignment.
  }
}

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
long Rounded(double v) { return std::lround(v); }

int Pos(HWND bar) { return static_cast<int>(SendMessageA(bar, SBM_GETPOS, 0, 0)); }

// Returns only the upper bound of the bar's range. SetScrollBars always sets the lower bound to 0.
int Max(HWND bar) {
  int lo = 0, hi = 0;
  SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  return hi;
}

}  // namespace

// p is the splitter position in twips from the left edge. The tree is p wide, and the list and
// picture view start 40 twips right of it and take what remains less 50. For example, with a width
// of 10000 and p of 3000, the list's left is 3040 and its width is 10000 - (3000 + 50) = 6950.
// Widths are read back from tree_, so a refused SetWidth leaves the old tree width in these sums.
void QmtViewCtl::ArrangeViews(long p) {
  if (!hwnd_) return;
  const long width = self_.ScaleWidth();
  const long height = self_.ScaleHeight();
  // 1. The tree left of the splitter, the views right of it.
  Try([&] { tree_.SetWidth(p); });
  splitter_.left = p;
  Try([&] { list_.SetLeft(p + 40); });
  Try([&] { view_.Place().SetLeft(p + 40); });
  Try([&] { list_.SetWidth(width - (tree_.Width() + 50)); });
  Try([&] { view_.Place().SetWidth(width - (tree_.Width() + 50)); });
  // 2. The column titles and the rows take the widest width seen.
  Try([&] { paramTitles_.Place().SetWidth(paramTitle_[3].r.left + paramTitle_[3].r.width); });
  // rowsWidth_ only grows, so the rows and titles keep the widest width seen across calls and
  // never shrink back.
  if (paramTitles_.Place().Left() + paramTitles_.Place().Width() > rowsWidth_) {
    rowsWidth_ = paramTitles_.Place().Left() + paramTitles_.Place().Width();
  }
  // The rows' holder and the column titles share one width, so the title columns stay over the row
  // columns when scrolled sideways.
  Try([&] { parameters_.Place().SetWidth(rowsWidth_); });
  Try([&] { paramTitles_.Place().SetWidth(rowsWidth_); });
  // 3. The titles over the tree and the list.
  title_[0].r.width = tree_.Width();
  // The labels are windowless and painted by titles_, so invalidating it redraws them at their new
  // places.
  title_[1].r.left = list_.Left();
  title_[1].r.width = list_.Width();
  titles_.Invalidate();
  // 4. Tops.
  Try([&] { tree_.SetTop(titles_.Place().Height()); });
  Try([&] { list_.SetTop(tree_.Top()); });
  Try([&] { view_.Place().SetTop(tree_.Top()); });
  // The splitter starts at the titles' top and, with the height below, spans the titles and the
  // tree together.
  splitter_.top = titles_.Place().Top();
  // 5. Heights.
  Try([&] { tree_.SetHeight(height - (titles_.Place().Top() + titles_.Place().Height())); });
  splitter_.height = tree_.Height() + titles_.Place().Height();
  Try([&] { list_.SetHeight(tree_.Height()); });
  Try([&] { view_.Place().SetHeight(tree_.Height()); });
  // 6. The rows' holder is as high as the rows loaded.
  Try([&] { parameters_.Place().SetHeight(rows_.front()->Place().Height() * static_cast<long>(rows_.size() - 1)); });
  // 7. The parameter list where the children list is.
  Try([&] { paramList_.Move(list_.Left(), list_.Top(), list_.Width(), list_.Height()); });
  // 8.
  if (view_.Place().Visible()) SetScrollBars();
  // The children list is repainted even when no size of it changed.
  InvalidateRect(list_.Window(), nullptr, TRUE);
}

// Needs at least the template row 0 in rows_; its size sets the scroll steps. A row of 4500 × 300
// gives hSmall 450, hLarge 2250, vSmall 300 and vLarge 1500.
void QmtViewCtl::SetScrollBars() {
  const Placed& row = rows_.front()->Place();
  Placed& view = view_.Place();
  Placed& rows = parameters_.Place();
  // 1. Changes.
  hSmall_ = Rounded(row.Width() / 10.0);
  hLarge_ = Rounded(row.Width() / 2.0);
  vSmall_ = row.Height();
  vLarge_ = row.Height() * 5;
  // 2. The vertical bar.
  Try([&] { vScroll_.SetLeft(view.Width() - vScroll_.Width() - 60); });
  Try([&] { vScroll_.SetTop(rows.Top()); });
  // This is how far the rows reach below the view's client area, the horizontal bar included. With
  // a top of 0, rows 3000 high, a bar 255 high and a client height of 2000, it is 1255. The bar
  // shows only when this is positive.
  const long vMax =
      Rounded(static_cast<double>(vScroll_.Top() + rows.Height() + hScroll_.Height() - view.ScaleHeight()));
  const int vOld = Pos(vScroll_.Window());
  SendMessageA(vScroll_.Window(), SBM_SETRANGE, 0, std::max(0L, vMax));
  vScroll_.SetVisible(vMax > 0);
  // Setting a smaller range can pull the thumb back. The rows then move to the new position so the
  // view and the bar agree.
  if (Pos(vScroll_.Window()) != vOld) ApplyScroll(true, Pos(vScroll_.Window()));
  // 3. The horizontal bar.
  Try([&] { hScroll_.SetLeft(rows.Left()); });
  Try([&] { hScroll_.SetTop(view.Height() - hScroll_.Height() - 60); });
  // The rows' widest width plus the vertical bar, minus the view's client width.
  const long hMax = Rounded(static_cast<double>(rowsWidth_ + vScroll_.Width() - view.ScaleWidth()));
  const int hOld = Pos(hScroll_.Window());
  SendMessageA(hScroll_.Window(), SBM_SETRANGE, 0, std::max(0L, hMax));
  hScroll_.SetVisible(hMax > 0);
  if (Pos(hScroll_.Window()) != hOld) ApplyScroll(false, Pos(hScroll_.Window()));
  // 4. Their lengths.
  const bool vVisible = vScroll_.Visible(), hVisible = hScroll_.Visible();
  // Each bar's length leaves room for the other bar (its width plus 60) when that bar is shown,
  // and a 50-twip margin otherwise.
  Try([&] {
    hScroll_.SetWidth(vVisible ? view.Width() - hScroll_.Left() - vScroll_.Width() - 60
                               : view.Width() - hScroll_.Left() - 50);
  });
  Try([&] {
    vScroll_.SetHeight(hVisible ? view.Height() - vScroll_.Top() - hScroll_.Height() - 60
                                : view.Height() - vScroll_.Top() - 50);
  });
  // 5. The corner between them.
  if (vVisible && hVisible) {
    // A 255-twip square covers the corner where the two bars meet.
    Try([&] { fill_.Place().Move(hScroll_.Left() + hScroll_.Width(), vScroll_.Top() + vScroll_.Height(), 255, 255); });
    fill_.Place().SetVisible(true);
  } else {
    fill_.Place().SetVisible(false);
  }
}

// Line and page codes step by the bar's small or large change, thumb codes take the thumb
// position, and any other code returns without moving. For example, a position of 100 with
// SB_LINEUP and vSmall 300 gives -200, which is clamped to 0.
void QmtViewCtl::OnScroll(bool vertical, int code, int thumb) {
  try {
    HWND bar = vertical ? vScroll_.Window() : hScroll_.Window();
    const long small = vertical ? vSmall_ : hSmall_;
    const long large = vertical ? vLarge_ : hLarge_;
    long pos = Pos(bar);
    switch (code) {
      case SB_LINEUP:
        pos -= small;
        break;
      case SB_LINEDOWN:
        pos += small;
        break;
      case SB_PAGEUP:
        pos -= large;
        break;
      case SB_PAGEDOWN:
        pos += large;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        pos = thumb;
        break;
      case SB_TOP:
        pos = 0;
        break;
      case SB_BOTTOM:
        pos = Max(bar);
        break;
      default:
        return;
    }
    pos = std::clamp(pos, 0L, static_cast<long>(Max(bar)));
    SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(pos), TRUE);
    ApplyScroll(vertical, pos);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

// Offsets are taken from the rows' saved origin, so a value of 0 puts them back there. A
// horizontal scroll moves the titles with the rows.
void QmtViewCtl::ApplyScroll(bool vertical, long value) {
  if (vertical) {
    parameters_.Place().SetTop(rowsTop_ - value);
  } else {
    parameters_.Place().SetLeft(rowsLeft_ - value);
    paramTitles_.Place().SetLeft(parameters_.Place().Left());
  }
}

// No clamping happens here, unlike a drag of the splitter.
void QmtViewCtl::SetSplitter(long pos) { ArrangeViews(pos); }

// The control keeps at least 3000 twips of width. A narrower size widens the window instead of
// laying out.
void QmtViewCtl::OnResize() {
  if (!hwnd_) return;
  if (self_.ScaleWidth() < 3000) {
    RECT r;
    GetClientRect(hwnd_, &r);
    // The nested WM_SIZE lays the views out at the new width.
    SetWindowPos(hwnd_, nullptr, 0, 0, ToPixels(3000), r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  Try([&] { titles_.Place().SetWidth(self_.ScaleWidth()); });
  ArrangeViews(splitter_.left);
}

// Shows a bar half the splitter's width, inset 20 twips at top and bottom, above the other views.
// The mouse capture keeps the moves coming while the pointer is outside the control.
void QmtViewCtl::OnSplitterDown(long, long) {
  Try([&] {
    splitterBar_.Place().Move(splitter_.left, splitter_.top + 20, splitter_.width / 2, splitter_.height - 40);
  });
  SetWindowPos(splitterBar_.Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  splitterBar_.Place().SetVisible(true);
  splitterDragging_ = true;
  SetCapture(hwnd_);
}

// Only the bar moves, kept 500 twips from each edge. With a width of 8000, x = 7800 gives 7500.
// The views follow on release.
void QmtViewCtl::OnSplitterMove(long x) {
  const long width = self_.ScaleWidth();
  long pos = x;
  if (pos < 500) pos = 500;
  if (pos > width - 500) pos = width - 500;
  Try([&] { splitterBar_.Place().SetLeft(pos); });
}

void QmtViewCtl::OnSplitterUp() {
  ArrangeViews(splitterBar_.Place().Left());
  splitterBar_.Place().SetVisible(false);
  splitterDragging_ = false;
  ReleaseCapture();
}

}  // namespace qmtview
