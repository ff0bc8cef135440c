// The view configuration cfg.ini: zone selections and figure formats (one
// section per zone), the plot's scale, origin, colours, flags and legend
// settings, the setting group and load zone ("Main"), and fault colours
// ("Faults"). Integers are written with "%d", doubles with "%g".
#include "common/IniFile.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/Numbers.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

constexpr const char* kMain = "Main";
constexpr const char* kFaults = "Faults";

int Int(const std::string& text) { return tqv::text::AtoI(text); }
double Double(const std::string& text) { return tqv::text::AtoF(text); }

}  // namespace

// Returns 0 when the file cannot be read, before any member changes; otherwise 1, however many
// sections matched a zone. Sections whose name is no zone's section, such as Main and Faults, add
// nothing in this loop.
int Set::ReadConfig(const std::string& path) {
  CIniFile ini(path);
  if (!ini.ReadFile()) return 0;
  CVD& plot = m_plot;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    std::string section = ini.GetSectionName(s);
    const CZone* zone = FindZone(section);
    if (!zone) continue;
    int keys = ini.GetKeyCount(section);
    // Only an index inside the zoneSelected table is written; a zone section without a Visible key
    // deselects its zone.
    if (zone->m_index >= 0 && zone->m_index < kMaxZones) {
      int visible = ini.FindKey(s, "Visible");
      plot.m_zoneSelected[zone->m_index] = visible < 0 ? 0 : Int(ini.GetKeyValue(s, visible));
    }
    // Each key naming a figure carries colour, style, width and spare colour in the order
    // WriteConfig joins them with TABs; keys naming no figure, Visible among them, are passed
    // over. The figure is looked up in the whole list, whatever zone section the key stands in.
    for (int k = 0; k < keys; ++k) {
      CFigure* figure = plot.m_figures.FindByName(ini.GetKeyName(s, k));
      if (!figure) continue;
      std::string rest = ini.GetKeyValue(s, k), field;
      SplitString(rest, field, rest, 0);
      figure->m_colour = Int(field);
      SplitString(rest, field, rest, 0);
      figure->m_style = Int(field);
      SplitString(rest, field, rest, 0);
      figure->m_width = Int(field);
      SplitString(rest, field, rest, 0);
      figure->m_spareColour = Int(field);
    }
  }

  plot.m_background = Int(ini.GetValue(kMain, "BkColor"));
  // A CurMode of 0 keeps the current display flags; any other value keeps only its four flag bits,
  // so 21 gives 5 (kShowPhPh and kPerLoop).
  if (int mode = Int(ini.GetValue(kMain, "CurMode"))) plot.m_displayFlags = mode & 15;
  double scale = Double(ini.GetValue(kMain, "Scale"));
  plot.m_scale = scale;
  // VS clamps m_scale to 0.1 .. 300 while the local scale keeps the value read.
  plot.VS();
  // The origin is taken with the scale as written, before it was clamped.
  plot.m_originX = TruncToInt(-Double(ini.GetValue(kMain, "R")) * scale);
  // Reverses WriteConfig: with scale 10 and X written as 3, originY becomes 30.
  plot.m_originY = TruncToInt(Double(ini.GetValue(kMain, "X")) * scale);
  plot.m_legendInOutput = Int(ini.GetValue(kMain, "LegendVisible"));
  plot.m_legendPosition = Int(ini.GetValue(kMain, "LegendPosition"));
  m_currentGroup = Int(ini.GetValue(kMain, "SettingGroup"));
  m_loadZoneMode = Int(ini.GetValue(kMain, "LoadZoneMode"));
  m_rLd = Double(ini.GetValue(kMain, "RLd"));
  m_argLd = Double(ini.GetValue(kMain, "ArgLd"));

  // Colours go to faults already loaded; ReadFaults empties the list and gives each new fault
  // colour 255, so it must run before this call for these colours to stay. Each key sets the first
  // fault of that name; names with no fault are ignored.
  int faults = ini.FindSection(kFaults);
  int faultKeys = faults < 0 ? 0 : ini.GetKeyCount(kFaults);
  for (int k = 0; k < faultKeys; ++k) {
    std::string name = ini.GetKeyName(faults, k);
    for (int i = 0; i < plot.m_faults.GetSize(); ++i) {
      CFault* fault = plot.m_faults.GetAt(i);
      if (fault->m_name == name) {
        fault->m_colour = Int(ini.GetKeyValue(faults, k));
        break;
      }
    }
  }
  return 1;
}

// Merges into the file already there, so keys this method does not set are kept; it returns 1
// whether or not the write succeeds.
int Set::WriteConfig(const std::string& path) {
  CIniFile ini(path);
  ini.ReadFile();  // a missing or unreadable file is written anew
  const CVD& plot = m_plot;
  int previousZone = -1;
  for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
    const CFigure* figure = plot.m_figures.GetAt(i);
    const CZone* zone = m_zones.GetAt(figure->m_zoneIndex);
    // A zone index that finds no zone names the section after the figure's ZoneName.
    std::string section = zone ? zone->m_section : figure->ZoneName();
    // Visible is written for the first figure and again whenever the zone index differs from the
    // previous figure's, so figures of one zone lying together set it once.
    if (i == 0 || figure->m_zoneIndex != previousZone) {
      int z = figure->m_zoneIndex;
      // An index outside the zoneSelected table writes 0.
      ini.SetValue(section, "Visible", z >= 0 && z < kMaxZones ? plot.m_zoneSelected[z] : 0, true);
    }
    previousZone = figure->m_zoneIndex;
    ini.SetValue(section, figure->m_name,
                 tqv::text::Format("%d\t%d\t%d\t%d", int(figure->m_colour), figure->m_style, figure->m_width,
                                   int(figure->m_spareColour)),
                 true);
  }
  ini.SetValue(kMain, "BkColor", int(plot.m_background), true);
  ini.SetValue(kMain, "CurMode", plot.m_displayFlags, true);
  ini.SetValue(kMain, "Scale", plot.m_scale, true);
  // The inverse of ReadConfig's origin: originX -20 at scale 10 is written as R = 2.
  ini.SetValue(kMain, "R", -plot.m_originX / plot.m_scale, true);
  ini.SetValue(kMain, "X", plot.m_originY / plot.m_scale, true);
  ini.SetValue(kMain, "LegendVisible", plot.m_legendInOutput, true);
  ini.SetValue(kMain, "LegendPosition", plot.m_legendPosition, true);
  ini.SetValue(kMain, "SettingGroup", m_currentGroup, true);
  ini.SetValue(kMain, "LoadZoneMode", m_loadZoneMode, true);
  ini.SetValue(kMain, "RLd", m_rLd, true);
  ini.SetValue(kMain, "ArgLd", m_argLd, true);
  for (int i = 0; i < plot.m_faults.GetSize(); ++i) {
    const CFault* fault = plot.m_faults.GetAt(i);
    ini.SetValue(kFaults, fault->m_name, int(fault->m_colour), true);
  }
  // The caller takes the configuration as saved either way; the log keeps why not.
  if (!ini.WriteFile()) LogFailure("Set::WriteConfig", path + ": " + ini.m_lastError);
  return 1;
}

}  // namespace hexmire
