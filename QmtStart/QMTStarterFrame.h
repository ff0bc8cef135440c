#pragma once
// CQMTStarterFrame: QmtStart's frame window and DDE service ("WRAPPER",
// topic "QMT", raw DDE messages). It keeps the caller window (the
// configuration tool), makes one worker per request and deletes it when it
// reports ready, and ends the program on QMTTerminate once the last worker
// has reported. A second start hands its command line over (1124) and
// becomes the caller.
//
// Only the frame's thread touches the frame; the flags and the module list
// the workers share are in StarterState.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QmtStart/QMTClientHandler.h"
#include "QmtStart/StarterState.h"
#include "QmtStart/starterlib/StarterDebugLog.h"
#include "QmtStart/starterlib/StarterFrameHost.h"
#include "platform/session/handles.h"

namespace qmtstart {

inline constexpr char kQmtBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// Exit codes: 0 after QMTTerminate; the program's own failures end non-zero.
inline constexpr int kExitTerminated = 0;
inline constexpr int kExitFailure = 1;

// True when QmtBase "InstanceDir" + "\QmtClient.exe" can be opened for reading.
bool ClientProgramPresent();

// The caller window of a command line "<window> <start text>", and the start
// text; false when the text has no blank.
bool SplitCommandLine(const std::string& commandLine, HWND* caller, std::string* startText);

class CQMTStarterFrame {
 public:
  // ender: how the program ends (the process by default; tests record it).
  explicit CQMTStarterFrame(std::function<void(int)> ender = {});
  ~CQMTStarterFrame();
  CQMTStarterFrame(const CQMTStarterFrame&) = delete;
  CQMTStarterFrame& operator=(const CQMTStarterFrame&) = delete;

  bool Create();
  // Stores the caller and the start text, checks the client program
  // (1625 and the end when it is missing), starts the Untitled clean-up when
  // the start text names that project, and posts 1624 to the caller.
  void Init(HWND caller, const std::string& startText);

  HWND Window() const { return m_host.Window(); }
  HWND Caller() const { return m_caller; }
  int Workers() const { return m_NumberOfQMTClientHandlers; }
  bool Terminating() const { return m_Terminate; }
  StarterState& State() { return m_state; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Initiate(WPARAM wParam, LPARAM lParam);
  LRESULT OnDdeRequest(WPARAM wParam, LPARAM lParam);
  LRESULT OnNewQMTStarter(WPARAM wParam, LPARAM lParam);
  LRESULT OnClientReady(WPARAM wParam, LPARAM lParam);
  LRESULT OnTerminate(WPARAM wParam, LPARAM lParam);
  CQMTClientHandler* NewWorker();
  void End(int code);

  // First, so that it goes last.
  starter::CStarterFrameHost m_host;
  HWND m_caller = nullptr;
  std::string m_startText;
  bool m_postAck = false;
  int m_NumberOfQMTClientHandlers = 0;
  std::vector<std::unique_ptr<CQMTClientHandler>> m_workers;
  bool m_Terminate = false;
  StarterState m_state;
  std::unique_ptr<starter::CStarterDebugLog> m_log;
};

}  // namespace qmtstart
