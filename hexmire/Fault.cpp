/*
 * Turns one fault's measured phasors into six loop impedances and maps them to device points.
 * ComputeLoops must run before LoopToDevice, which only reads the R and X it stores.
 * Phase-to-earth loops divide each phase's voltage by its current; phase-to-phase loops divide
 * voltage differences by current differences.
 */
#include "hexmire/Fault.h"

#include <cmath>
#include <complex>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Numbers.h"

namespace hexmire {
namespace {

void WrongFaultParameters() { MessageBox(GetText(text::kWrongFault), MB_OK); }

}  // namespace

CFault::CFault() = default;

CFault::~CFault() = default;

void CFault::ComputeLoops() {
  for (int j = 0; j < kLoops; ++j) m_loopFlags[j] = (j == 0 || j == 3) ? 1 : 0;
  double z[kLoops], angle[kLoops];
  for (int j = 0; j < 3; ++j) {
    if (m_phasors[3 + j] == 0) {
      WrongFaultParameters();
      m_phasors[3 + j] = 0.001;
    }
    z[j] = m_phasors[j] / m_phasors[3 + j];
    angle[j] = m_phasors[6 + j] - m_phasors[9 + j];
  }
  auto phasor = [&](int magnitude, int angleIndex) {
    return std::complex<double>(m_phasors[magnitude] * std::cos(m_phasors[angleIndex]),
                                m_phasors[magnitude] * std::sin(m_phasors[angleIndex]));
  };
  // a and b pick the phase pair: j 3, 4, 5 give (0,1), (1,2), (2,0), that is L1-L2, L2-L3, L3-L1;
  // the substitute 0.001 here is not stored back.
  for (int j = 3; j < kLoops; ++j) {
    int a = j - 3, b = (j - 2) % 3;
    std::complex<double> u = phasor(a, 6 + a) - phasor(b, 6 + b);
    std::complex<double> i = phasor(3 + a, 9 + a) - phasor(3 + b, 9 + b);
    if (i.real() == 0 && i.imag() == 0) {
      WrongFaultParameters();
      i.real(0.001);
    }
    z[j] = std::hypot(u.real(), u.imag()) / std::hypot(i.real(), i.imag());
    angle[j] = std::atan2(u.imag(), u.real()) - std::atan2(i.imag(), i.real());
  }
  for (int j = 0; j < kLoops; ++j) {
    // Example: z 50 at angle 0.5 rad gives R about 43.9 and X about 24.0.
    m_loopR[j] = z[j] * std::cos(angle[j]);
    m_loopX[j] = z[j] * std::sin(angle[j]);
  }
}

POINT CFault::LoopToDevice(int loop, double scale, int displayFlags) const {
  POINT p;
  if (loop < 0 || loop >= kLoops) return p;
  double f = (loop >= 3 && (displayFlags & 4)) ? 2 : 1;
  p.x = TruncToInt(f * m_loopR[loop] * scale);
  // X is negated because device y grows downward.
  p.y = TruncToInt(-(f * m_loopX[loop] * scale));
  return p;
}

}  // namespace hexmire
