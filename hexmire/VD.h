#pragma once
// The plot model: what the views show and how world coordinates (ohms) map
// to the device (pixels). It owns the figure list and the fault list, the
// visibility tables of zone groups and zones, the display flags, scale and
// origin with their undo stack, the view state shared by the plot view and
// the rulers, the two cursor pens and the record of the last cut figure.
// The views, rulers, printing and frame commands read and write its members
// directly; there is one, inside the data root.
#include <string>

#include "hexmire/Fault.h"
#include "hexmire/Figure.h"
#include "hexmire/HexmireConstants.h"

namespace hexmire {


// One saved scale and origin.
struct CZoomStep {
  double scale = 0;
  int originX = 0;
  int originY = 0;
};

// Display flags.
inline constexpr int kShowPhPh = 1;
inline constexpr int kShowPhE = 2;
inline constexpr int kPerLoop = 4;
inline constexpr int kPerPhase = 8;

class CFaultList : public CPointerArray<CFault> {
 public:
  CFaultList() { m_ownsItems = 1; }
};
class CZoomStack : public CPointerArray<CZoomStep> {
 public:
  CZoomStack() { m_ownsItems = 1; }
};

class CVD {
 public:
  CVD();
  virtual ~CVD();
  CVD(const CVD&) = delete;
  CVD& operator=(const CVD&) = delete;

  // x = trunc(R x scale + 0.5) + origin x; y = origin y - trunc(X x scale + 0.5).
  POINT ToDevice(double r, double x) const;
  void ToWorld(int x, int y, double& r, double& xOut) const;
  // Scale := |scale| kept within 0.1 .. 300; 1 when a limit applied.
  int VS();
  // Saves scale and origin (at most 101 steps: the oldest goes); 0 when no
  // step can be allocated.
  int PushZoom();
  // Restores the last saved step; 0 when the stack is empty.
  int PopZoom();
  // Colours by list position (64 colours that repeat), solid, width 1.
  int ResetFormats();
  // The cut figure always; others when their loop kind and value kind are
  // shown, they are in operation and their zone is selected.
  int IsFigureShown(const CFigure* figure) const;
  int IsLoopShown(const CFault* fault, int loop) const;
  // The last shown, visible figure within 5 pixels (device points of the
  // last paint); null when none.
  CFigure* FigureAt(int x, int y) const;
  // The last fault with a shown loop point within 5 pixels; null when none.
  CFault* FaultAt(int x, int y, int& loop) const;
  // Union of the figures' extents; outputs unchanged when none counts.
  int GetExtents(double& minR, double& maxX, double& maxR, double& minX) const;

  CFigureList m_figures;
  CFaultList m_faults;
  int m_groupShown[kMaxGroups] = {};
  int m_zoneSelected[kMaxZones] = {};
  CZoomStack m_zoom;
  double m_scale = 1.0;
  int m_originX = 0;
  int m_originY = 0;
  int m_viewWidth = 0;   // last client size of the plot view
  int m_viewHeight = 0;
  int m_displayFlags = kShowPhPh | kPerLoop;
  int m_faultsShown = 0;
  COLORREF m_background = 0xFFFFFF;
  int m_legendPosition = 0;  // 0 beside, 1 below
  int m_legendInOutput = 1;
  int m_legendDirty = 1;
  // View state of the plot view and the rulers.
  double m_gridStep = 0;
  int m_rCursorsOn = 0;
  int m_xCursorsOn = 0;
  double m_rCursor[2] = {};
  double m_xCursor[2] = {};
  HPEN m_cursorPens[2] = {};
  int m_cutFlag = 0;
  std::string m_cutName;
};

}  // namespace hexmire
