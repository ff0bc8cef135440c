/*
 * Runs one monitor cycle over a Linkhub connection, and gives the frame its cycle numbers and
 * repeat pauses. Run reads the codes from monitor2.txt and sets the packet count. It builds a
 * request storage, waits for the connection, sends the read and waits again. It then fetches the
 * answer storage into monitor3.txt before it disconnects and unadvises. Most failures set m_error,
 * and every return after Start ends the transfer itself, through Abandon or through DisConnect and
 * Unadvise.
 */
#include "kelcom/MonitorCommand.h"

#include <algorithm>

#include "kelcom/Boxes.h"
#include "kelcom/LinkhubTransfer.h"
#include "kelcom/MonitorValues.h"
#include "kelcom/TransferStorage.h"
#include "platform/fs/file_api.h"

namespace kelcom {

namespace {

constexpr char kTitle[] = "ERROR in Kelcom (monitor)";
constexpr DWORD kFirstRepeatPauseMs = 1000;
constexpr DWORD kLongestRepeatPauseMs = 30000;

// Built once, on first use, and shared by the transfer of every cycle.
const TransferTexts& MonitorTexts() {
  static const TransferTexts texts = [] {
    TransferTexts t;
    t.showLinkhubFailure = false;
    t.adviseFailed = "Unable to execute AtlAdvise2";
    t.connectDebug = "Unable to execute Linkhub connect3 HRESULT=";
    t.connectReportOnlyWhenDebugging = true;
    t.connectDebugWithResult = true;
    t.sendTextsAlways = true;  // no texts: a refused request shows nothing
    t.getDataDebug = "Error in GetData to Linkhub (Kelcom monitor)";
    t.quietOnTimeout = true;
    return t;
  }();
  return texts;
}

}  // namespace

// Anything outside 1 to 18 starts over at 1: 0 (before the first cycle) and 19 both give 1, while
// 5 gives 6.
int NextMonitorCycle(int cycle) { return cycle >= 19 || cycle < 0 ? 1 : cycle + 1; }

DWORD MonitorRepeatPauseMs(int repeat) {
  DWORD pause = kFirstRepeatPauseMs;
  // The loop stops once pause reaches the cap, so a large repeat count cannot overflow. For
  // example, repeat 5 doubles 1000 up to 32000, which min then cuts to 30000.
  for (int i = 0; i < repeat && pause < kLongestRepeatPauseMs; ++i) pause *= 2;
  return std::min(pause, kLongestRepeatPauseMs);
}

CMonitorCommand::CMonitorCommand(const Arguments& args, bool comFlag, bool fullPreparation,
                                 const PreparedUnit* prepared)
    : CCommandBase(args, comFlag) {
  if (fullPreparation) {
    PrepareInstance();
  } else {
    ReadUnitChoices();
    if (prepared) AdoptPrepared(*prepared);
  }
  m_title = kTitle;
}

void CMonitorCommand::Run(HWND frame) {
  CLinkhubTransfer transfer(*this, MonitorTexts());
  if (!transfer.Start(frame)) return;
  auto debugBox = [&](const char* text, HRESULT hr) {
    if (Debug()) ShowBox(text, SignedDecimal(hr));
  };

  const std::string unit = UnitFolder();
  // Removes the unit's monitor.txt before the read; the result of the delete is not checked.
  DeleteFileA(MonitorFilePath(unit, 1).c_str());
  std::string text;
  if (!ReadTextFile(MonitorFilePath(unit, 2), &text)) {
    m_error = true;
    return transfer.Abandon("Unable to open monitor2.txt file");
  }
  const std::vector<std::string> codes = ParseMonitorCodes(text);
  // One packet per code, so the count matches the request that is built from the same codes below.
  HRESULT hr = Linkhub()->NrofPackets(static_cast<LONG>(codes.size()));
  if (hr != S_OK) {
    m_error = true;
    transfer.DisConnect();
    transfer.Wait();
    if (Debug()) transfer.ReportComError(Linkhub(), hr);
    debugBox("Packet setting ERROR (monitor Kelcom)", hr);
    transfer.Unadvise();
    return;
  }
  Linkhub()->put_MonitorOption(0);  // the outcome is not read
  BuiltRequest request = BuildRequestStorage({codes, {}, false}, Debug());
  // A request can be flagged failed and still carry storage; only missing storage stops the cycle,
  // and then m_error is set only if the request was flagged.
  if (request.failed) m_error = true;
  if (!request.storage) return transfer.Abandon();

  // The end of the connection.
  hr = transfer.WaitForResult();
  if (hr != S_OK) {
    ShowBox("Communication error", "ERROR in Kelcom", MB_ICONWARNING);
    m_error = true;
    if (Debug()) transfer.ReportComError(Linkhub(), hr);
    debugBox("ERROR in Wait from Linkhub place7 (Kelcom monitor)", hr);
    transfer.DisConnect();
    transfer.Unadvise();
    return;
  }
  // The read: a refused or failed one fails the cycle.
  auto readFailed = [&](HRESULT result) {
    m_error = true;
    transfer.DisConnect();
    debugBox("ERROR in Wait from Linkhub place11 (Kelcom monitor)", result);
    transfer.Unadvise();
  };
  transfer.SetBusy();
  hr = transfer.SendWithRead(request.storage.Get());
  if (hr != S_OK) return readFailed(hr);
  hr = transfer.WaitForResult();
  if (hr != S_OK) return readFailed(hr);

  tqv::com::ComPtr<IStorage> answer;
  hr = transfer.FetchAnswer(&answer);
  if (FAILED(hr)) {
    // No answer to store: the cycle fails and monitor3.txt stays as it was.
    ShowBox("Error retrieve answer (Kelcom monitor)", m_title);
    m_error = true;
    transfer.DisConnect();
    transfer.Unadvise();
    return;
  }
  // A failed write still runs the disconnect and unadvise below, so the connection is ended either
  // way.
  if (!WriteMonitorAnswer(unit, answer.Get())) {
    ShowBox("Unable to create file monitor3.txt", m_title);
    m_error = true;
    ShowBox("ERROR in storing function place 10 (Kelcom monitor)", m_title);
  }
  // The request storage and the answer are released before the connection is closed.
  request = BuiltRequest();
  answer.Reset();
  hr = transfer.DisConnect();
  if (hr != S_OK) debugBox("Error disconnect mon8", hr);
  if (!transfer.Unadvise()) {
    ShowBox("Error unadvise 9", m_title);
    m_error = true;
  }
}

}  // namespace kelcom
