#pragma once
// ZMODEM over the bus link with the upload program's own transfer status:
// CMovanTransferStatus shows the counts in the program's window (when one is
// given) and watches for a stalled transfer. When the packet, block and
// error counts have not moved for 30 s, a send ends the program at once; a
// reception first writes "      Communication Error" and "Disconnected" to
// the status log, "3" to the result file and the progress file, and closes
// the station's port. The exit code is 0 either way.
#include <string>

#include "movan/transfer/transfer_status.h"
#include "platform/session/handles.h"

class CMovanTransferStatus : public movan::CTransferStatus {
 public:
  // A non-zero result as it is; else the progress check above.
  int Update(int result) override;

  // Starts a transfer: the window to draw in (null: nothing is drawn), no
  // lines shown.
  void Begin(HWND window);
  const std::string& Line(int i) const { return m_lines[i]; }

 private:
  void Draw();

  HWND m_window = nullptr;
  long m_shownPackets = 0;
  long m_shownBlocks = 0;
  long m_shownErrors = 0;
  long m_shownBytes = 0;
  std::string m_lines[2];
};

// Runs a ZMODEM send ("s", the file list) or reception ("r", into the
// current folder) on the port's channel; the transfer's result (0, or a
// negative code), 0 also when there is no channel to run it on.
int MVLink_RunZmodem(int port, HWND window, const std::string& direction, const std::string& fileList);
// The program's transfer status (made on first use, kept for the run).
CMovanTransferStatus& MVLink_TransferStatus();
// Tests: the stall limit in ms (30000 for the program).
void MVLink_SetStallLimitForTest(long ms);
