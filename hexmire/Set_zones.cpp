// Zones and groups of the settings model: reading Hexmirezones.ini, zone
// lookup, group state and the zone selection built from the groups.
#include <new>

#include "common/IniFile.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"
#include "platform/text/numbers.h"
#include "platform/ui/controls.h"

namespace hexmire {

// Groups, zones, figures and the cut record are cleared first, so an unreadable file leaves them
// empty and returns 0; otherwise the number of zones read is returned.
int Set::ReadZonesCfg(const std::string& path) {
  ResetGroups();
  m_zones.RemoveAll();
  // The figures belong to the zones: a new configuration starts without them.
  m_plot.m_figures.RemoveAll();
  m_plot.m_cutFlag = 0;
  m_plot.m_cutName.clear();

  CIniFile ini(path);
  if (!ini.ReadFile()) return 0;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    std::string section = ini.GetSectionName(s);
    std::string zoneId = ini.GetValue(section, "ZoneID");
    // Only a section with a non-empty ZoneID is a zone, so sections such as Groups and RIO are
    // skipped unless they carry one.
    if (zoneId.empty()) continue;
    if (m_zones.GetSize() >= kMaxZones) {
      LogFailure("Set::ReadZonesCfg", "more than 100 zones; zone " + section + " and later ones are left out");
      break;
    }
    CZone* zone = new (std::nothrow) CZone(*this);
    if (!zone) {
      LogFailure("Set::ReadZonesCfg", "zone " + section + " cannot be allocated");
      continue;
    }
    // The zone's index is its position in m_zones, the same index the plot's zone selection table
    // uses.
    zone->m_index = m_zones.GetSize();
    zone->Read(ini, s);
    std::string first, rest;
    SplitString(zone->m_zoneId, first, rest, 0);
    // The ZoneID's first field picks a fixed group: 2 puts the zone into group index 1; 0 or a
    // number above m_fixedGroupCount joins none without a log entry, and a negative one is logged.
    int fixed = tqv::text::AtoI(first);
    if (fixed >= 1 && fixed <= m_fixedGroupCount) {
      if (CZoneGroup* group = m_groups.GetAt(fixed - 1)) group->AddZone(zone->m_index);
    } else if (fixed < 0) {
      LogFailure("Set::ReadZonesCfg", "zone " + section + ": ZoneID " + first + " names no group");
    }
    int before = m_zones.GetSize();
    // An Add returning the size before the call counts as not added, and the zone is deleted then.
    if (m_zones.Add(zone) == before) delete zone;
  }

  int groupsSection = ini.FindSection("Groups");
  int groupKeys = groupsSection < 0 ? 0 : ini.GetKeyCount("Groups");
  // Each Groups key is a group name, its value a list of zone section names ending at the first
  // empty field; names that find no zone are skipped. m_position keeps the key's place in the
  // section.
  for (int k = 0; k < groupKeys; ++k) {
    if (m_groups.GetSize() >= kMaxGroups) {
      LogFailure("Set::ReadZonesCfg", "more than 100 groups; group " + ini.GetKeyName(groupsSection, k) +
                                          " and later ones are left out");
      break;
    }
    CZoneGroup* group = new (std::nothrow) CZoneGroup;
    if (!group) continue;
    group->m_position = k;
    group->m_name = ini.GetKeyName(groupsSection, k);
    std::string rest = ini.GetKeyValue(groupsSection, k);
    for (;;) {
      std::string name;
      SplitString(rest, name, rest, 0);
      if (name.empty()) break;
      if (const CZone* zone = FindZone(name)) group->AddZone(zone->m_index);
    }
    int before = m_groups.GetSize();
    if (m_groups.Add(group) == before) delete group;
  }

  // The RIO values are kept as the text read.
  m_cuttingZone = ini.GetValue("RIO", "CuttingZone");
  m_frequency = ini.GetValue("RIO", "Frequency");
  m_ctStarPoint = ini.GetValue("RIO", "CTStartPt");
  m_threePhaseZones = ini.GetValue("RIO", "L1L2L3");
  return m_zones.GetSize();
}

CZone* Set::FindZone(const std::string& name) const {
  // Searches from the end, so of two zones with the same section name the later one is found.
  for (int i = m_zones.GetSize() - 1; i >= 0; --i)
    if (m_zones.GetAt(i)->m_section == name) return m_zones.GetAt(i);
  return nullptr;
}

int Set::GroupHasZone(int index) const {
  const CZoneGroup* group = GetGroup(index);
  if (!group) return 0;
  // Gives 1 as soon as one zone of the group is active; indexes that find no zone are skipped.
  for (int zoneIndex : group->m_zones) {
    const CZone* zone = m_zones.GetAt(zoneIndex);
    if (zone && zone->IsActive()) return 1;
  }
  return 0;
}

void Set::FillZoneList(HWND listBox) const {
  for (int i = 0; i < m_zones.GetSize(); ++i) {
    const CZone* zone = m_zones.GetAt(i);
    if (!zone->IsActive()) continue;
    LRESULT item = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(zone->m_zoneId.c_str()));
    // The zone index rides along as item data, so a selection maps back to its zone even when the
    // list box sorts its strings; a negative result adds no data.
    if (item >= 0) SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(item), zone->m_index);
  }
}

int Set::RecalculateZones() {
  for (int i = 0; i < m_zones.GetSize(); ++i) m_zones.GetAt(i)->Build();
  return 1;
}

void Set::SetGroupShown(int g, int shown) {
  // Group numbers outside the table are ignored.
  if (g < 0 || g >= kMaxGroups) return;
  m_plot.m_groupShown[g] = shown;
  RebuildAG();
}

void Set::RebuildAG() {
  // The selection is rebuilt from scratch as the union of the shown groups' zones: with groups 0
  // {1, 2} and 3 {2, 5} shown, zones 1, 2 and 5 are selected. Zone visibility read from cfg.ini is
  // overwritten by this.
  for (int& z : m_plot.m_zoneSelected) z = 0;
  for (int g = 0; g < kMaxGroups; ++g) {
    if (!m_plot.m_groupShown[g]) continue;
    const CZoneGroup* group = GetGroup(g);
    if (!group) continue;
    for (int z : group->m_zones)
      if (z >= 0 && z < kMaxZones) m_plot.m_zoneSelected[z] = 1;
  }
}

}  // namespace hexmire
