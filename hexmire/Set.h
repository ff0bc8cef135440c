#pragma once
// The settings model: the hand-over header, the parameters with one value
// per setting group, the zones and zone groups of the zone configuration,
// the load-zone settings and the RIO export settings. Which parameters
// exist, and in which section, the module's definition file decides
// (LoadParameterDefs); their values come from the hand-over file QMTparam.ini
// that the parameter tool client writes (ReadParamFile). There is one, in
// the data root, which drives the reading order.
//
// The settings model works on the plot model it is given: zones create their
// figures there, faults are read into it, and the view configuration
// (cfg.ini) is kept for both.
#include <string>

#include "common/IniFile.h"
#include "common/parameter.h"
#include "hexmire/HexmireConstants.h"
#include "hexmire/Zone.h"
#include "platform/ui/ui.h"

namespace hexmire {

class CVD;

class CParameterList : public CPointerArray<CParameter> {
 public:
  CParameterList() { m_ownsItems = 1; }
};
class CZoneList : public CPointerArray<CZone> {
 public:
  CZoneList() { m_ownsItems = 1; }
};
class CGroupList : public CPointerArray<CZoneGroup> {
 public:
  CGroupList() { m_ownsItems = 1; }
};

// A module name of the hand-over names files and a folder in the Hexmire
// folder ("<module>.ini", "<module>\\rio.ini"): it may only be a plain name,
// not empty and without "\\", "/", ":" or "..".
bool IsPlainModuleName(const std::string& name);

// The description texts the hand-over gives a parameter: its display text
// (first field of the value line), its second field and its sixth field.
// The record keeps them in its extra texts; these name them.
inline std::string& FirstDescription(CParameter& p) { return p.m_text2; }
inline std::string& SecondDescription(CParameter& p) { return p.m_text1; }
inline std::string& ThirdDescription(CParameter& p) { return p.m_text3; }
inline const std::string& FirstDescription(const CParameter& p) { return p.m_text2; }
inline const std::string& SecondDescription(const CParameter& p) { return p.m_text1; }
inline const std::string& ThirdDescription(const CParameter& p) { return p.m_text3; }

class Set : public ZoneSettings {
 public:
  explicit Set(CVD& plot);
  virtual ~Set();
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  CVD& Plot() const override { return m_plot; }

  // --- hand-over and definitions (Set.cpp) ---
  // Fills the parameter list from the module's definition file; the number
  // read, 0 when the file cannot be read or holds none.
  int LoadParameterDefs(const std::string& path);
  // The parameter declared last with exactly this key; null when none.
  CParameter* FindParameter(const std::string& key) const override;
  // Reads QMTparam.ini: the header, and with headerOnly 0 every value line
  // (boxes 4243 for an undeclared key, 4244 for an empty value). 1 read, 0
  // failed.
  int ReadParamFile(const std::string& path, int headerOnly);
  // The same from a hand-over already read (CHexmireData::TakeHandOver).
  int ReadParams(CIniFile ini, int headerOnly);

  // --- zones and groups (Set_zones.cpp) ---
  // Reads Hexmirezones.ini: zones (with their figures), groups, RIO keys.
  // The number of zones read; 0 when none.
  int ReadZonesCfg(const std::string& path);
  // The last zone with this section name; null when none.
  CZone* FindZone(const std::string& name) const;
  CZoneGroup* GetGroup(int index) const { return m_groups.GetAt(index); }
  int GroupHasZone(int index) const;
  // Adds the zone id text of every active zone to the list box, with the
  // zone index as item data.
  void FillZoneList(HWND listBox) const;
  int RecalculateZones();
  // Zone selection of the plot model from the groups that are shown.
  void RebuildAG();
  // The plot model's group-shown flag g := 1 or 0, then the zone selection
  // from the groups.
  void ShowGroup(int g) { SetGroupShown(g, 1); }
  void HideGroup(int g) { SetGroupShown(g, 0); }

  // --- faults (Set_faults.cpp) ---
  // Reads a fault file into the plot model's (emptied) fault list. 0 when
  // the file cannot be read, else 1.
  int ReadFaults(const std::string& path);

  // --- view configuration cfg.ini (Set_config.cpp) ---
  int ReadConfig(const std::string& path);
  int WriteConfig(const std::string& path);

  // --- menus (Set_menus.cpp) ---
  // Rebuilds the Setting Group menu and the group part of the Zones menu of
  // the main window. 1 done (or no main window), 2 no menu.
  int RebuildMenus();

  CParameterList m_params;
  CZoneList m_zones;
  CGroupList m_groups;
  const int m_fixedGroupCount = kFixedGroups;
  int m_handoverGroup = 0;
  int m_currentGroup = 0;
  int m_numberOfSets = 0;  // at most 16
  int m_accessLevel = 0;
  std::string m_language;
  std::string m_module;
  std::string m_instanceName;
  std::string m_instanceId;
  // The load-zone settings (m_loadZoneMode, m_argLd, m_rLd) are the
  // zones' part (ZoneSettings).
  std::string m_cuttingZone;
  std::string m_frequency;
  std::string m_ctStarPoint;
  std::string m_threePhaseZones;

 private:
  void ResetGroups();
  // Makes the value of the current setting group a parameter's value.
  void ApplyCurrentGroup(CParameter& p) const;
  void SetGroupShown(int g, int shown);
  CVD& m_plot;
};

}  // namespace hexmire
