// Fault files: section "Faults", one key per fault whose value holds twelve
// numbers separated by TAB (magnitude and angle in degrees of the voltages
// of L1, L2, L3, then of the currents). Reading stops at the first empty
// value; other sections are ignored.
#include <new>

#include "common/IniFile.h"
#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"
#include "platform/text/numbers.h"

namespace hexmire {

int Set::ReadFaults(const std::string& path) {
  CFaultList& faults = m_plot.m_faults;
  faults.RemoveAll();
  CIniFile ini(path);
  if (!ini.ReadFile()) return 0;
  int section = ini.FindSection("Faults");
  int keys = section < 0 ? 0 : ini.GetKeyCount("Faults");
  for (int k = 0; k < keys; ++k) {
    std::string rest = ini.GetKeyValue(section, k);
    if (rest.empty()) break;
    CFault* fault = new (std::nothrow) CFault;
    if (!fault) {
      MessageBox("Error: rp was not allocated", MB_OK);
      continue;
    }
    fault->m_name = ini.GetKeyName(section, k);
    for (int pair = 0; pair < 6; ++pair) {
      std::string magnitude, angle;
      SplitString(rest, magnitude, rest, 0);
      SplitString(rest, angle, rest, 0);
      fault->m_phasors[pair] = tqv::text::AtoF(magnitude);
      fault->m_phasors[6 + pair] = tqv::text::AtoF(angle) * kDegToRad;
    }
    fault->ComputeLoops();
    fault->m_colour = 255;
    int before = faults.GetSize();
    if (faults.Add(fault) == before) delete fault;
  }
  return 1;
}

}  // namespace hexmire
