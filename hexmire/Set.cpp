/*
 * Holds the settings model's hand-over reading and parameter lookup. The constructor rebuilds the
 * fixed zone groups. ReadParamFile reads an ini file and hands it to ReadParams. ReadParams takes
 * the Internal Data header, then each value line's descriptions and per-group values into the
 * parameters declared by LoadParameterDefs. Finally every parameter's value is set from the
 * current group's slot.
 */
#include "hexmire/Set.h"

#include <algorithm>
#include <new>
#include <utility>

#include "common/IniFile.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {
constexpr const char* kInternalData = "Internal Data";
}

Set::Set(CVD& plot) : m_plot(plot) { ResetGroups(); }

Set::~Set() = default;

void Set::ResetGroups() {
  m_groups.RemoveAll();
  for (int g = 0; g < m_fixedGroupCount; ++g) {
    CZoneGroup* group = new (std::nothrow) CZoneGroup;
    if (!group) {
      LogFailure("Set::ReadZonesCfg", "a fixed group cannot be allocated");
      continue;
    }
    int before = m_groups.GetSize();
    if (m_groups.Add(group) == before) delete group;
  }
}

bool IsPlainModuleName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

int Set::LoadParameterDefs(const std::string& path) { return LoadParameters(path, m_params); }

CParameter* Set::FindParameter(const std::string& key) const {
  // Searching from the end makes a later duplicate key win over an earlier one.
  for (int i = m_params.GetSize() - 1; i >= 0; --i)
    if (m_params.GetAt(i)->m_key == key) return m_params.GetAt(i);
  return nullptr;
}

void Set::ApplyCurrentGroup(CParameter& p) const {
  // A group outside the record's 16 slots has no value.
  p.m_value = m_currentGroup >= 0 && m_currentGroup < kMaxSets ? p.m_groupValues[m_currentGroup] : std::string();
  p.UpdateValue();
}

int Set::ReadParamFile(const std::string& path, int headerOnly) {
  CIniFile ini(path);
  if (!ini.ReadFile()) return 0;
  return ReadParams(std::move(ini), headerOnly);
}

int Set::ReadParams(CIniFile ini, int headerOnly) {
  m_handoverGroup = tqv::text::AtoI(ini.GetValue(kInternalData, "SettingGroup"));
  // Values beyond the record's 16 group slots are not kept.
  m_numberOfSets = std::min(tqv::text::AtoI(ini.GetValue(kInternalData, "NumberOfSets")), kMaxSets);
  m_accessLevel = tqv::text::AtoI(ini.GetValue(kInternalData, "AccessLevel"));
  m_language = ini.GetValue(kInternalData, "Language");
  // The module names files in the Hexmire folder: a hand-over whose module
  // would name one elsewhere is refused before anything is read by it.
  const std::string module = ini.GetValue(kInternalData, "InstanceModule");
  if (!IsPlainModuleName(module)) return 0;
  m_module = module;
  m_instanceName = ini.GetValue(kInternalData, "InstanceName");
  m_instanceId = ini.GetValue(kInternalData, "InstanceID");
  // A header-only read leaves every parameter untouched.
  if (headerOnly) return 1;

  // Removing the header section keeps its keys from being looked up as parameters below.
  ini.DeleteSection(kInternalData);
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    int keys = ini.GetKeyCount(ini.GetSectionName(s));
    for (int k = 0; k < keys; ++k) {
      std::string key = ini.GetKeyName(s, k);
      CParameter* p = FindParameter(key);
      if (!p) {
        MessageBox(GetText(text::kNonRequested) + ": " + key, MB_OK);
        continue;
      }
      std::string value = ini.GetKeyValue(s, k);
      if (value.empty()) {
        MessageBox(GetText(text::kParameter) + ": " + FirstDescription(*p), MB_OK);
        // The read stops at the first empty value. Parameters read before it keep their new
        // values.
        return 0;
      }
      std::string fields[9];
      for (std::string& field : fields) SplitString(value, field, value, 1);
      if (!fields[0].empty()) FirstDescription(*p) = fields[0];
      if (!fields[1].empty()) SecondDescription(*p) = fields[1];
      // Fields 0 and 1 replace the descriptions only when non-empty. Field 5 always replaces the
      // third, so an empty field clears it.
      ThirdDescription(*p) = fields[5];
      if (!p->UpdateValue()) continue;  // a fixed value is in force
      std::string groups = fields[8];
      for (int n = 0; n < m_numberOfSets; ++n) {
        std::string v;
        SplitString(groups, v, groups, 0);
        // Only the first m_numberOfSets entries are read, and an empty entry keeps that group's
        // earlier value.
        if (!v.empty()) p->m_groupValues[n] = v;
      }
      ApplyCurrentGroup(*p);
    }
  }
  // Brings every parameter, read or not, to the current group's value.
  for (int i = m_params.GetSize() - 1; i >= 0; --i) ApplyCurrentGroup(*m_params.GetAt(i));
  return 1;
}

}  // namespace hexmire
