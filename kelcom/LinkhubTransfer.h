#pragma once
// CLinkhubTransfer: the steps every verb that talks to a unit shares, in the
// order Linkhub expects them: the sink and its advise, Connect, the bounded
// waits for CommReady and get_Hresult, the hand-over of a request storage by
// SetData and Write or Read, the copy of an answer storage, DisConnect and
// unadvise, and the boxes that report failures (Linkhub's own description
// in ReportComError; the verb's texts, some only with the debug setting).
//
// A request that Linkhub refuses brings no CommReady, so a refused SetData,
// Write or Read fails at once; and a wait lasts at most the Krt setting
// CommReadyTimeout, so a Linkhub that never signals ends as a failed wait.
// One object serves one run of a verb; the command it serves outlives it.
#include <string>

#include "kelcom/CommandBase.h"
#include "kelcom/KelcomSink.h"
#include "platform/com/connection_points.h"

namespace kelcom {

// A verb's texts for the shared steps (null: the verb shows no box there).
struct TransferTexts {
  const char* adviseFailed = "Unable to execute sink AtlAdvise";
  // A failed ConnectLinkhub shows its text (caption the verb title).
  bool showLinkhubFailure = true;
  const char* connectDebug = "Unable to execute connect to Linkhub";  // debug only, caption the verb title
  // A refused Connect: ReportComError only with debug set; the debug box's
  // text followed by the result.
  bool connectReportOnlyWhenDebugging = false;
  bool connectDebugWithResult = false;
  const char* setDataDebug = nullptr;  // debug only, caption the result
  const char* writeDebug = nullptr;    // debug only, caption the result
  const char* readDebug = nullptr;     // debug only, caption the result
  // "ERROR in Wait from Linkhub place" + n + placeSuffix, debug only, caption the result.
  const char* placeSuffix = nullptr;
  const char* getDataDebug = nullptr;  // debug only, caption the result
  const char* copyFailed = nullptr;    // caption the verb title (and with debug again, caption the result)
  bool copyFailedAgainWithResult = true;
  // SetData and Write/Read failures show their texts (caption the verb
  // title) in any case instead of ReportComError and the debug box.
  bool sendTextsAlways = false;
  // ReportComError keeps quiet on Linkhub's "Timeout.".
  bool quietOnTimeout = false;
};

class CLinkhubTransfer {
 public:
  CLinkhubTransfer(CCommandBase& command, const TransferTexts& texts);
  ~CLinkhubTransfer();
  CLinkhubTransfer(const CLinkhubTransfer&) = delete;
  CLinkhubTransfer& operator=(const CLinkhubTransfer&) = delete;

  // Sink, ConnectLinkhub, sink window and busy, advise, Connect. False when
  // the run has ended (its boxes shown, the error flag set, unadvised).
  bool Start(HWND frame);

  void SetBusy() { m_sink->SetBusy(); }
  // The bounded wait for CommReady (S_OK, or the wait's failure).
  HRESULT Wait();
  // get_Hresult: Linkhub's outcome of the operation that ended last.
  HRESULT LinkhubResult();
  // Wait, then LinkhubResult: 0 when both went well.
  HRESULT WaitForResult();

  // SetData with the request, then Write or Read; a refusal is reported
  // (ReportComError, the debug text) and returned.
  HRESULT SendWithWrite(IStorage* request);
  HRESULT SendWithRead(IStorage* request);
  // GetData and a copy of Linkhub's answer into an answer storage of ours.
  HRESULT FetchAnswer(tqv::com::ComPtr<IStorage>* answer);

  // Shows Linkhub's description of a failure (warning icon, verb title).
  void ReportComError(IUnknown* failing, HRESULT hr);
  HRESULT DisConnect();
  // False when unadvising failed.
  bool Unadvise();
  // A failure at place n: error flag, ReportComError (unless reported
  // already), DisConnect, the debug place box, unadvise.
  void FailAtPlace(int place, HRESULT hr, bool reported = false);
  // Disconnects, waits for that, shows the box when there is one (caption:
  // the verb title) and unadvises: the end of a run that failed.
  void Abandon(const char* box = nullptr);
  // NrofPackets refused: error flag, ReportComError, DisConnect, wait, the
  // debug box (caption: the result), unadvise.
  void FailPacketSetting(HRESULT hr, const char* debugText);

 private:
  void DebugBox(const char* text, HRESULT hr);
  HRESULT Send(IStorage* request, bool read);

  CCommandBase& m_command;
  const TransferTexts& m_texts;
  tqv::com::ComPtr<CKelcomSink> m_sink;
  tqv::com::ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

}  // namespace kelcom
