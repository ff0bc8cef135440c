#pragma once
// Fault points: the phase voltages and currents of one measured fault, and
// the six loop impedances computed from them (L1, L2, L3 phase to earth;
// L1-L2, L2-L3, L3-L1 phase to phase), drawn as points in the plane.
#include <string>

#include "platform/ui/ui.h"

namespace hexmire {

inline constexpr int kLoops = 6;

class CFault {
 public:
  CFault();
  virtual ~CFault();

  // Loop flags (loops 0 and 3 on) and loop impedances from the phasors. A
  // zero current shows text 4242 and counts as 0.001 (stored back for the
  // phase-to-earth loops).
  void ComputeLoops();
  // Device offset of a loop point from the origin. Phase-to-phase loops are
  // doubled (loop impedance) when the display flags ask for values per loop.
  POINT LoopToDevice(int loop, double scale, int displayFlags) const;

  // 0-2 voltage magnitudes L1-L3, 3-5 current magnitudes, 6-8 voltage
  // angles and 9-11 current angles (radians).
  double m_phasors[12] = {};
  std::string m_name;
  COLORREF m_colour = 0;
  int m_loopFlags[kLoops] = {};
  double m_loopR[kLoops] = {};
  double m_loopX[kLoops] = {};
};

}  // namespace hexmire
