#pragma once
// CKelcomFrame: Kelcom's hidden frame window, titled "Kelcom 1914DC67-EAB6-
// 11d3-82FE-00508B32C32F", from the start of the process to its end. It
// reads the command line once it exists, answers the caller's messages,
// dispatches the verb (with the unit's download bookkeeping: the registry
// value Download and kelcom2.ini), starts Dorvix before OPTIONS, and ends
// the process after posting KM_DONE with the result to the caller.
//
// All work runs on the one thread; a verb's waits for Linkhub serve the
// thread's messages, so these handlers can run while a verb waits (a guard
// timer or a stop request arriving then takes effect at once).
#include <string>

#include "common/Reg.h"
#include "kelcom/CommandBase.h"
#include "platform/memory/hglobal.h"
#include "platform/session/messages.h"

namespace kelcom {

// Ends the process with the exit code (-1 shows as 255 on Linux).
[[noreturn]] void EndProcess(int exitCode);

// The window handle a command-line argument names (decimal); null when the
// argument is no number or names no window of the session.
HWND WindowArgument(const std::string& argument);

class CKelcomFrame {
 public:
  explicit CKelcomFrame(const Arguments& args);
  ~CKelcomFrame();
  CKelcomFrame(const CKelcomFrame&) = delete;
  CKelcomFrame& operator=(const CKelcomFrame&) = delete;

  // Creates the frame window (not yet shown); false when it cannot.
  bool Create();
  HWND Window() const { return m_hWnd; }

  // Evaluates the command line (the frame exists): a caller, a monitor run,
  // a stand-alone run or the usage box.
  void ProcessCommandLine();

  // Whether the message the frame handles now came from the process its
  // table names: Kelcom itself (KM_START it posts itself, WM_CLOSE with
  // the result), the Dorvix process it started (KM_DONE) or the caller
  // window's process (KM_START, KM_MONITOR_LIST, KM_MONITOR_CYCLE,
  // KM_STOP). Another program of the session may reach the frame too: its
  // notices are ignored.
  bool FromItsSender(UINT msg) const;

  // The message map's handlers.
  LRESULT OnStartVerb(WPARAM wParam, LPARAM lParam);
  LRESULT OnGuardTimer(WPARAM wParam, LPARAM lParam);
  LRESULT OnMonitorList(WPARAM wParam, LPARAM lParam);
  LRESULT OnMonitorCycle(WPARAM wParam, LPARAM lParam);
  LRESULT OnStopMonitor(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseWithResult(WPARAM wParam, LPARAM lParam);
  LRESULT OnRunOptions(WPARAM wParam, LPARAM lParam);

 private:
  // The caller window named on the command line, and its process.
  void SetCaller(HWND caller);
  // Posts WM_CLOSE with the result to the own frame.
  void CloseWithResult(WPARAM result);
  bool VerbIs(const char* verb) const;
  // The monitor readiness check of a monitor run's start.
  bool UnitReadyForMonitoring() const;
  // The number the caller gave a monitor run (argument 3).
  WPARAM MonitorNumber() const;
  // Serves the thread's messages for the pause before a failed cycle's
  // repeat; false when a stop request (or WM_QUIT) came.
  bool PauseBeforeRepeat(int repeat);
  // The unit's project object key; shows "Unable to open reg path to
  // instance " (caption: title) when it cannot be found or opened.
  bool OpenProjectKey(CReg* key, const char* title) const;
  // Writes the value Download; shows "Unable to set Download status <value>" when it cannot.
  static bool SetDownloadValue(CReg& key, const char* value, const char* title);
  void RunDownload();
  void RunDownloadZip();
  void RunUploadZip();
  void StartDorvix();
  void VerbNotRecognized();

  const Arguments& m_args;
  HWND m_hWnd = nullptr;
  HWND m_caller = nullptr;
  // The caller window's process, and the Dorvix process started for
  // OPTIONS (0: none).
  DWORD m_callerProcess = 0;
  DWORD m_dorvixProcess = 0;
  int m_monitorCycle = 0;
  bool m_stopRequest = false;
  // What cycle 1 prepared, for the lighter cycles 2 to 19.
  PreparedUnit m_monitorUnit;
  // The value records handed to the caller; they live until the process ends.
  std::vector<HGLOBAL> m_monitorRecords;
};

}  // namespace kelcom
