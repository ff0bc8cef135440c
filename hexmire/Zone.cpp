/*
 * Reads a zone's section of the zone configuration, creates one plot figure per figure definition,
 * and decides from the operation parameters whether the zone is active and in which mode its
 * shapes are built. Read fills the formula, parameter and key arrays, adds figures named section
 * TAB key to the plot's figure list, then calls Build. Build reruns BuildShape for each figure and
 * stores the operation value and the last parameters on the figure. IsActive and ZoneMode both
 * read the operation, second operation and mask parameters through the shared ZoneSettings.
 */
#include "hexmire/Zone.h"

#include <cstdint>
#include <new>

#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Numbers.h"
#include "hexmire/VD.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

// 1 when bit (bit mod 32) of mask is set and the masked value is positive
// as a signed 32-bit number (so bit 31 never counts).
int MaskBit(int mask, int bit) {
  // Example: mask 5 with bit 2 gives 4, so 1; bit 33 wraps to bit 1, which gives 0.
  std::uint32_t masked = static_cast<std::uint32_t>(mask) & (std::uint32_t{1} << (static_cast<unsigned>(bit) & 31));
  return static_cast<std::int32_t>(masked) > 0 ? 1 : 0;
}

}  // namespace

CZone::CZone(ZoneSettings& settings) : m_settings(settings) {}

CZone::~CZone() = default;

int CZone::FigureCount() const {
  int n = 0;
  while (n < kMaxFigureDefs && !m_figureKeys[n].empty()) ++n;
  return n;
}

void CZone::Read(CIniFile& ini, int sectionIndex) {
  m_section = ini.GetSectionName(sectionIndex);
  auto take = [&](const char* key, std::string& into) {
    into = ini.GetValue(m_section, key);
    // Deleting the special keys leaves only figure definitions for the key loop below.
    ini.DeleteValue(m_section, key);
  };
  take("ZoneID", m_zoneId);
  take("Operation", m_operation);
  take("Operation2", m_operation2);
  take("OperationMask", m_operationMask);

  CVD& plot = m_settings.Plot();
  int keys = ini.GetKeyCount(m_section);
  for (int i = 0; i < keys; ++i) {
    if (i >= kMaxFigureDefs) {
      LogFailure("CZone::Read", "zone " + m_section + " has more than 10 figures; figure " +
                                    ini.GetKeyName(sectionIndex, i) + " and later ones are left out");
      break;
    }
    m_figureKeys[i] = ini.GetKeyName(sectionIndex, i);
    m_params[i].RemoveAll();
    std::string rest = ini.GetKeyValue(sectionIndex, i);
    // The first field of the value is the formula name; each remaining field is a parameter key
    // looked up in the settings, and an unknown key shows a message box and is skipped.
    SplitString(rest, m_formulas[i], rest, 0);
    while (!rest.empty()) {
      std::string key;
      SplitString(rest, key, rest, 0);
      if (key.empty()) continue;
      if (CParameter* p = m_settings.FindParameter(key))
        m_params[i].Add(p);
      else
        MessageBox(key, MB_OK | MB_ICONERROR);
    }

    CFigure* figure = new (std::nothrow) CFigure;
    if (!figure) {
      MessageBox("Error: CFigure failed", MB_OK);
      continue;
    }
    figure->m_name = FigureName(i);
    figure->m_visible = 1;
    figure->m_zoneIndex = m_index;
    if (m_section == "PSD") {
      const CParameter* label = m_params[i].GetAt(5);
      figure->m_labelSuffix = " " + (label ? label->m_value : std::string());
    }
    if (m_section == GetText(text::kLoad)) figure->m_labelSuffix = " ";
    int before = plot.m_figures.GetSize();
    if (plot.m_figures.Add(figure) == before) delete figure;
  }
  Build();
}

int CZone::IsActive() const {
  const CParameter* operation = m_settings.FindParameter(m_operation);
  if (!operation) return 0;
  int op = TruncToInt(operation->m_number);
  if (!m_operationMask.empty()) {
    const CParameter* mask = m_settings.FindParameter(m_operationMask);
    if (!mask) return 0;
    // With a mask, op becomes 1 only when the mask has bit op set: operation 3 with mask 8 gives
    // 1, with mask 4 gives 0.
    op = MaskBit(TruncToInt(mask->m_number), op);
  }
  if (op == 0 || m_failed) return 0;
  const CFigureList& figures = m_settings.Plot().m_figures;
  for (int i = 0; i < FigureCount(); ++i) {
    const CFigure* f = figures.FindByName(FigureName(i));
    if (f && f->m_operationValue != 0) return 1;
  }
  return 0;
}

int CZone::ZoneMode() const {
  const CParameter* operation = m_settings.FindParameter(m_operation);
  int m = operation ? TruncToInt(operation->m_number) : 0;
  if (!m_operation2.empty()) {
    if (const CParameter* second = m_settings.FindParameter(m_operation2))
      m = static_cast<int>(std::int64_t{m} * (std::int64_t{TruncToInt(second->m_number)} + 1));
  }
  if (!m_operationMask.empty()) {
    const CParameter* mask = m_settings.FindParameter(m_operationMask);
    m = mask ? MaskBit(TruncToInt(mask->m_number), m) : 0;
  }
  return m;
}

int CZone::Build() {
  m_failed = 0;
  CFigureList& figures = m_settings.Plot().m_figures;
  for (int i = 0; i < FigureCount(); ++i) {
    CFigure* f = figures.FindByName(FigureName(i));
    if (!f) continue;
    int result = BuildShape(i, f->m_world);
    const CParameterRefs& params = m_params[i];
    int n = params.GetSize();
    auto number = [&](int k) { return k >= 0 && k < n ? params.GetAt(k)->m_number : 0.0; };
    // A figure that was not built gets operation value 0, which IsActive treats as not in
    // operation.
    f->m_operationValue = result != 0 ? TruncToInt(number(0)) : 0;
    f->m_nextToLastParameter = n < 2 ? 0 : TruncToInt(number(n - 2));
    f->m_lastParameter = n < 1 ? 0 : number(n - 1);
    f->m_operationBits = tqv::text::AtoI(m_figureKeys[i]);
  }
  return 1;
}

CZoneGroup::CZoneGroup() { m_zones.reserve(10); }

CZoneGroup::~CZoneGroup() = default;

void CZoneGroup::AddZone(int zoneIndex) { m_zones.push_back(zoneIndex); }

}  // namespace hexmire
