/*
 * Implements the plot model: mapping between ohms and pixels, keeping the scale in range, the zoom
 * undo stack, default figure formats and the visibility and hit tests. Both hit tests walk their
 * lists from the end, so a later entry in a list wins over an earlier one at the same spot.
 */
#include "hexmire/VD.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "hexmire/Numbers.h"

namespace hexmire {

CVD::CVD() {
  // The pens live as long as the model and are deleted in the destructor; copying is deleted so
  // each pen is deleted once.
  m_cursorPens[0] = CreatePen(PS_SOLID, 2, 0xFF9600);
  m_cursorPens[1] = CreatePen(PS_SOLID, 2, 0x0000FF);
}

CVD::~CVD() {
  for (HPEN pen : m_cursorPens)
    if (pen) DeleteObject(pen);
}

POINT CVD::ToDevice(double r, double x) const {
  POINT p;
  // Rounding example: r 1.26 at scale 10 gives 12.6 + 0.5 = 13.1, so 13 pixels right of originX.
  p.x = TruncToInt(r * m_scale + 0.5) + m_originX;
  p.y = m_originY - TruncToInt(x * m_scale + 0.5);
  return p;
}

void CVD::ToWorld(int x, int y, double& r, double& xOut) const {
  // The inverse without rounding; it divides by m_scale, which VS keeps at least 0.1 once it has
  // run.
  r = (x - m_originX) / m_scale;
  xOut = (m_originY - y) / m_scale;
}

int CVD::VS() {
  // A negative scale is made positive first, so -5 becomes 5 and the result is 0.
  m_scale = std::fabs(m_scale);
  if (m_scale > 300) {
    m_scale = 300;
    return 1;
  }
  if (!(m_scale >= 0.1)) {  // also a scale that is not a number
    m_scale = 0.1;
    return 1;
  }
  return 0;
}

int CVD::PushZoom() {
  CZoomStep* step = new (std::nothrow) CZoomStep{m_scale, m_originX, m_originY};
  if (!step) return 0;
  // A full stack drops its oldest step so the newest one is always kept.
  if (m_zoom.GetSize() >= kMaxZoomSteps) m_zoom.RemoveAt(0);
  int before = m_zoom.GetSize();
  if (m_zoom.Add(step) == before) {
    delete step;
    return 0;
  }
  return 1;
}

int CVD::PopZoom() {
  int n = m_zoom.GetSize();
  if (n == 0) return 0;
  const CZoomStep* step = m_zoom.GetAt(n - 1);
  // The values are copied out before RemoveAt, since the list owns the step.
  m_scale = step->scale;
  m_originX = step->originX;
  m_originY = step->originY;
  m_zoom.RemoveAt(n - 1);
  return 1;
}

int CVD::ResetFormats() {
  for (int i = 0; i < m_figures.GetSize(); ++i) {
    CFigure* f = m_figures.GetAt(i);
    // Four levels per channel come from the list position: figure 5 gets RGB(64, 64, 0), and
    // figure 64 repeats figure 0.
    int r = (i % 4) * 64, g = ((i / 4) % 4) * 64, b = ((i / 16) % 4) * 64;
    f->m_colour = RGB(r, g, b);
    f->m_style = 0;
    f->m_width = 1;
    f->m_spareColour = 0xFFFFFF;
  }
  return 1;
}

int CVD::IsFigureShown(const CFigure* figure) const {
  if (!figure) return 0;
  if (figure->m_name == m_cutName) return 1;
  int b = figure->m_operationBits & m_displayFlags;
  // The shared bits must hold a loop kind (bit 0 or 1) and a value kind (bit 2 or 3): operation
  // bits 5 against flags 3 leave 1, with no value kind, so the figure is hidden.
  if ((b & 3) == 0 || (b & 12) == 0 || figure->m_operationValue == 0) return 0;
  int z = figure->m_zoneIndex;
  return z >= 0 && z < kMaxZones && m_zoneSelected[z] ? 1 : 0;
}

int CVD::IsLoopShown(const CFault* fault, int loop) const {
  if (!fault || loop < 0 || loop >= kLoops) return 0;
  // Loops 0..2 are the ones shown under kShowPhE, and they are hidden in per-phase mode.
  if (loop < 3 && (m_displayFlags & kPerPhase)) return 0;
  if (fault->m_loopFlags[loop] == 0) return 0;
  return (m_displayFlags & (loop < 3 ? kShowPhE : kShowPhPh)) ? 1 : 0;
}

CFigure* CVD::FigureAt(int x, int y) const {
  for (int i = m_figures.GetSize() - 1; i >= 0; --i) {
    CFigure* f = m_figures.GetAt(i);
    if (f->m_visible && IsFigureShown(f) && f->DistanceTo(x, y) < 5) return f;
  }
  return nullptr;
}

CFault* CVD::FaultAt(int x, int y, int& loop) const {
  for (int i = m_faults.GetSize() - 1; i >= 0; --i) {
    CFault* fault = m_faults.GetAt(i);
    for (int l = 0; l < kLoops; ++l) {
      if (!IsLoopShown(fault, l)) continue;
      POINT p = fault->LoopToDevice(l, m_scale, m_displayFlags);
      // The loop point is relative to the origin, so the origin is added before the distance is
      // taken.
      if (std::hypot(double(p.x) + m_originX - x, double(p.y) + m_originY - y) < 5) {
        loop = l;
        return fault;
      }
    }
  }
  return nullptr;
}

int CVD::GetExtents(double& minR, double& maxX, double& maxR, double& minX) const {
  bool any = false;
  for (int i = 0; i < m_figures.GetSize(); ++i) {
    double r0, x1, r1, x0;
    if (!m_figures.GetAt(i)->GetExtents(r0, x1, r1, x0)) continue;
    if (!any) {
      minR = r0, maxX = x1, maxR = r1, minX = x0;
      any = true;
    } else {
      minR = std::min(minR, r0), maxX = std::max(maxX, x1);
      maxR = std::max(maxR, r1), minX = std::min(minX, x0);
    }
  }
  // Returns 1 even when no figure had extents.
  return 1;
}

}  // namespace hexmire
