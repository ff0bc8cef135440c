#pragma once
// Zones and zone groups of the zone configuration. A zone (one section of
// Hexmirezones.ini) names its operation parameters and up to 10 figure
// definitions (formula name and parameters); it creates one figure per
// definition in the plot model and builds the figures' polygons from the
// parameters' numbers (CZone_shapes.cpp). A zone group lists zone indices
// for the Zones menu.
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "common/parameter.h"
#include "hexmire/Figure.h"
#include "hexmire/HexmireConstants.h"

namespace hexmire {

class CVD;

// Non-owning list of the parameters one figure definition names.
using CParameterRefs = CPointerArray<CParameter>;

// What a zone reads of the settings model that holds it (Set): the
// parameters its figure definitions and operation keys name, the plot model
// its figures live in, and the load-zone settings the load formulas use.
class ZoneSettings {
 public:
  // The parameter declared last with exactly this key; null when none.
  virtual CParameter* FindParameter(const std::string& key) const = 0;
  // The plot model the settings work on.
  virtual CVD& Plot() const = 0;

  int m_loadZoneMode = 0;
  double m_argLd = 1.0;  // degrees
  double m_rLd = 1.0;    // ohms

 protected:
  ~ZoneSettings() = default;
};

class CZone {
 public:
  explicit CZone(ZoneSettings& settings);
  virtual ~CZone();
  CZone(const CZone&) = delete;
  CZone& operator=(const CZone&) = delete;

  // Reads section sectionIndex of the zone configuration (its special keys
  // are deleted from the in-memory copy), creates the zone's figures in the
  // plot model and builds them. Definitions beyond the tenth are logged and
  // left out.
  void Read(CIniFile& ini, int sectionIndex);
  // Active: the operation parameter (through the mask when there is one) is
  // on, the last build did not fail, and a figure is in operation.
  int IsActive() const;
  // Builds every figure of the zone from the current parameter numbers.
  int Build();
  // Builds figure definition i into points; the point count, or 0 when the
  // figure was not built (CZone_shapes.cpp).
  int BuildShape(int i, WorldPointList& points);

  // Number of figure definitions (up to the first empty figure key).
  int FigureCount() const;
  // Name of the figure of definition i: section name + TAB + figure key.
  std::string FigureName(int i) const { return m_section + "\t" + m_figureKeys[i]; }

  std::string m_formulas[kMaxFigureDefs];
  CParameterRefs m_params[kMaxFigureDefs];
  std::string m_figureKeys[kMaxFigureDefs];
  std::string m_section;
  std::string m_zoneId;
  int m_index = 0;
  std::string m_operation;
  std::string m_operation2;
  std::string m_operationMask;
  int m_failed = 0;
  int m_shapeKind = 1;

 private:
  // The zone mode of a build: operation x (second operation + 1), or 0/1
  // through the mask.
  int ZoneMode() const;
  ZoneSettings& m_settings;
};

// A zone group: the indices of its zones, in order (plain numbers, so a
// vector rather than a pointer list).
class CZoneGroup {
 public:
  CZoneGroup();
  virtual ~CZoneGroup();
  void AddZone(int zoneIndex);
  int ZoneCount() const { return static_cast<int>(m_zones.size()); }
  int ZoneAt(int i) const { return m_zones[i]; }

  std::vector<int> m_zones;
  int m_position = 0;  // position in section "Groups"; 0 for the fixed groups
  std::string m_name;  // the Zones menu text; empty for the fixed groups
};

}  // namespace hexmire
