#pragma once
// MONITOR: one monitoring cycle reads the codes the caller wrote into
// monitor2.txt from the unit's terminal and writes the answers into
// monitor3.txt (MonitorValues.h). The frame runs one cycle per
// KM_MONITOR_CYCLE, numbered 1 to 19 and then 1 again, and repeats a failed
// one until it succeeds or the caller asks to stop.
//
// The command of cycle 1 prepares the unit in full (project lookup,
// instance id, Krt settings); cycles 2 to 19 only read the unit's choices
// and take the rest over from cycle 1. Each cycle's command initialises COM;
// only the command of cycle 19 (or of the cycle that ends the run)
// uninitialises it.
//
// A cycle fails (error flag) also when its read ends badly or its answer
// cannot be fetched, so the caller never takes the previous monitor3.txt
// for the new one.
#include "kelcom/CommandBase.h"

namespace kelcom {

// The cycle after this one (0 before the first): 1, 2, ..., 19, 1, ...
int NextMonitorCycle(int cycle);
inline bool FullPreparationInCycle(int cycle) { return cycle == 1; }
inline bool UninitializeComAfterCycle(int cycle) { return cycle == 19; }
// The pause before the n-th repeat (from 0) of a failed cycle: 1 s, doubling, at most 30 s.
DWORD MonitorRepeatPauseMs(int repeat);

class CMonitorCommand : public CCommandBase {
 public:
  // comFlag: initialise COM now (and uninitialise it on destruction while
  // the flag stays set). fullPreparation: prepare the unit in full, else
  // read its choices and take the rest from prepared (when given).
  CMonitorCommand(const Arguments& args, bool comFlag, bool fullPreparation, const PreparedUnit* prepared = nullptr);

  void SetComFlag(bool on) { SetComInitialized(on); }
  void ClearError() { m_error = false; }
  void Run(HWND frame);
};

}  // namespace kelcom
