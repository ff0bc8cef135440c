#pragma once
// Zone figures: a polygon or polyline in the impedance plane (world points
// (R, X) in ohms), its drawing format, its name and state, and the figure
// list of the plot model. A figure converts itself to device points
// (SetArea), gives its bounding box and its distance to a device point (the
// hit test of the plot view).
//
// A figure is named by its zone's section name, a TAB and its figure key
// ("ZM1\t5"); the figure cut out of another one is named after it with a
// further TAB and "CUT".
#include <string>
#include <vector>

#include "common/parameter.h"
#include "platform/ui/ui.h"

namespace hexmire {

// A world point: R to the right, X upwards, in ohms.
struct WorldPoint {
  double x = 0;
  double y = 0;
};

// Owning lists of points, as the figure keeps them.
class WorldPointList : public CPointerArray<WorldPoint> {
 public:
  WorldPointList() { m_ownsItems = 1; }
};
class DevicePointList : public CPointerArray<POINT> {
 public:
  DevicePointList() { m_ownsItems = 1; }
};

// Appends a copy of (x, y); false when the point cannot be allocated.
bool AppendPoint(WorldPointList& list, double x, double y);

// Operation bits of a figure (its figure key in decimal).
inline constexpr int kOpPhPh = 1;
inline constexpr int kOpPhE = 2;
inline constexpr int kOpPerLoop = 4;
inline constexpr int kOpPerPhase = 8;

class CFigure {
 public:
  CFigure();
  virtual ~CFigure();
  CFigure(const CFigure&) = delete;
  CFigure& operator=(const CFigure&) = delete;

  // Maps every world point to the device: origin (x0, y0), scale in pixels
  // per ohm, the plane turned by angle (radians; 0 for ordinary drawing).
  // Coordinates are rounded by +0.5 and truncation toward zero and clamped
  // to 30 bits. Keeps the result as the device points and returns a copy;
  // empty (and nothing changed) when the figure has no world points.
  std::vector<POINT> SetArea(int x0, int y0, double scale, double angle);
  // Bounding box of the world points; false (outputs unchanged) when the
  // figure has no points, is not in operation, or is the load zone, a
  // directional line or the line reference (which "Full plot" ignores).
  bool GetExtents(double& minR, double& maxX, double& maxR, double& minX) const;
  // Distance in pixels of the device point (px, py) from the device points
  // of the last SetArea; 1e9 with fewer than two points.
  double DistanceTo(double px, double py) const;
  int GetOperation() const { return m_operationBits; }
  // " Ph-E", " Ph-Ph", " Loop", " Phase" for the operation bits, joined;
  // empty when the figure has a label suffix.
  std::string GetOperationText() const;

  // Zone section name of the figure (its name up to the first TAB or LF).
  std::string ZoneName() const;

  // Cuts figure nameA by figure nameB and appends the result to the plot
  // model's figure list as its cut figure (CFigure_intersect.cpp).
  static int Intersect(class CVD& plot, const class Set& settings, const std::string& nameA,
                       const std::string& nameB);

  COLORREF m_spareColour = 0;
  COLORREF m_colour = 0;
  int m_style = 0;   // pen style 0..4: solid, dash, dot, dash-dot, dash-dot-dot
  int m_width = 1;
  int m_visible = 0;  // 0: excluded by the user
  int m_operationBits = 0;
  std::string m_name;
  int m_zoneIndex = 0;
  std::string m_labelSuffix;
  WorldPointList m_world;
  DevicePointList m_device;
  int m_operationValue = 0;  // non-zero: built and in operation (drawn, measured, hit)
  int m_nextToLastParameter = 0;
  double m_lastParameter = 0;
};

// The plot model's figures, owned.
class CFigureList : public CPointerArray<CFigure> {
 public:
  CFigureList() { m_ownsItems = 1; }
  // The last figure named so; null when none.
  CFigure* FindByName(const std::string& name) const;
  // Deletes the last figure named so; nothing when none.
  void RemoveByName(const std::string& name);
};

}  // namespace hexmire
