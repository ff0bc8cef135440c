/*
 * Links a ZMODEM transfer on a bus-link port to the program's status window and stall watch.
 * MVLink_RunZmodem finds the port's channel, resets the one shared status object through Begin,
 * starts the stopwatch and gives the status to the transfer. The status's Update takes a step
 * result. When the packet, block or error count has moved, it redraws and restarts the stopwatch.
 * Otherwise, once the stopwatch passes the stall limit, it writes the failure logs and exits. Draw
 * keeps the lines it last showed so that the next draw can paint over them.
 */
#include "movan/link/zmodem_link.h"

#include <memory>

#include "movan/link/bus_link.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/gdi/gdi.h"
#include "platform/text/numbers.h"
#include "platform/ui/ui.h"

namespace {

// The program's stall limit in ms, kept until a test changes it.
constexpr long kStallLimitMs = 30000;
constexpr size_t kMaxShownName = 267;

// A function-local static, so the value set by MVLink_SetStallLimitForTest is the one Update
// compares against.
long& StallLimit() {
  static long limit = kStallLimitMs;
  return limit;
}

}  // namespace

void MVLink_SetStallLimitForTest(long ms) { StallLimit() = ms; }

void CMovanTransferStatus::Begin(HWND window) {
  m_window = window;
  m_lines[0].clear();
  m_lines[1].clear();
  m_shownPackets = m_shownBlocks = m_shownErrors = m_shownBytes = 0;
}

int CMovanTransferStatus::Update(int result) {
  // A non-zero step result goes back unchanged and skips both the redraw and the stall check.
  if (result != 0) return result;
  if (m_packetCount != m_shownPackets || m_blockCount != m_shownBlocks || m_totalErrors != m_shownErrors) {
    m_shownPackets = m_packetCount;
    m_shownBlocks = m_blockCount;
    m_shownErrors = m_totalErrors;
    // Bytes are copied only when a count moves, so a byte change on its own neither redraws nor
    // restarts the stopwatch.
    m_shownBytes = m_filePosition;
    // The stopwatch is restarted with 1, here and when the run starts. Update reads the elapsed
    // time with 0 and compares it with the limit in ms.
    MVLink_Stopwatch(1);
    Draw();
    return result;
  }
  if (MVLink_Stopwatch(0) <= StallLimit()) return result;
  // The earlier build handles both directions alike and leaves the port open.
  const bool earlier = MVInit_IsEarlierBuild();
  // Direction 0 is a reception, since Draw shows "Sending" only for 1. In the later build a
  // stalled send writes nothing and goes straight to the exit.
  if (m_direction == 0 || earlier) {
    MVLog_WriteStatus("      Communication Error", 1);
    MVLog_WriteStatus("Disconnected", 1);
    MVLog_WriteResult("3");
    MVLog_WriteProgress();
    // Only the later build closes the port, which the tests see as MVLink_Channel returning null.
    if (!earlier) MVLink_ClosePort(MVRun().port);
  }
  // The exit code is 0 in every stalled case.
  MVApp_Exit(0);
}

void CMovanTransferStatus::Draw() {
  // Long names are cut to 267 characters before they are drawn.
  std::string name = m_fileName.substr(0, kMaxShownName);
  std::string lines[2] = {
      std::string(m_direction == 1 ? "Sending file: " : "Receiving file: ") + name,
      tqv::text::Format("Packet: %ld Block: %ld Bytes: %ld with %ld error(s)", m_shownPackets, m_shownBlocks,
                        m_shownBytes, m_shownErrors)};
  if (m_window) {
    if (HDC dc = GetDC(m_window)) {
      // The old lines are drawn over in the window's grey, then the new ones.
      SetBkMode(dc, TRANSPARENT);
      // With a transparent background, the previous lines are redrawn in grey at the same places
      // (x 25, y 75 and 95) to blank them. The new lines are then drawn in black.
      SetTextColor(dc, RGB(192, 192, 192));
      for (int i = 0; i < 2; ++i) TextOutA(dc, 25, 75 + 20 * i, m_lines[i].c_str(), static_cast<int>(m_lines[i].size()));
      SetTextColor(dc, RGB(0, 0, 0));
      for (int i = 0; i < 2; ++i) TextOutA(dc, 25, 75 + 20 * i, lines[i].c_str(), static_cast<int>(lines[i].size()));
      ReleaseDC(m_window, dc);
    }
  }
  // The lines are stored even without a window, so Line() shows them after a run with a null
  // window.
  m_lines[0] = lines[0];
  m_lines[1] = lines[1];
}

CMovanTransferStatus& MVLink_TransferStatus() {
  static CMovanTransferStatus status;
  return status;
}

int MVLink_RunZmodem(int port, HWND window, const std::string& direction, const std::string& fileList) {
  movan::CComChannel* channel = MVLink_Channel(port);
  if (!channel) return 0;
  CMovanTransferStatus& status = MVLink_TransferStatus();
  status.Begin(window);
  // What a reception sets aside in place of its partial files goes to the
  // event log.
  status.m_setAside = [](const std::string& text) { MVLog_EventText("MVLink_RunZmodem: set aside " + text); };
  auto transfer = std::make_unique<movan::CZmodemTransfer>(channel, &status);
  status.m_setting = 3;
  // Started before the transfer, so the first stall check measures from here.
  MVLink_Stopwatch(1);
  // Any direction other than "s" is a reception, and the file list is not used for it.
  int result = direction == "s" ? transfer->Send(fileList.c_str()) : transfer->Receive("");
  return result;
}
