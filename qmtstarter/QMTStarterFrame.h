#pragma once
// CQMTStarterFrame: QmtStarter's hidden frame window ("QMT Starter
// Application 10a46ec2-5536-11d3-12f5ac"), the target of a second start's
// hand-over and of the workers' ready messages. It runs every command line
// through the dispatcher: one worker per command; at most one Open at a time
// (a second one is refused with a box); Create and Delete beside it, any
// number. The program ends after its last command has reported, with exit
// code 0, or 1 when a command failed or none could be run.
//
// Only the frame's thread touches the frame: the open list, the create and
// delete workers, the tool open flag. A reported worker is joined and
// deleted from a message the frame posts to itself, after the worker's sent
// ready message has returned.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QmtStart/starterlib/StarterFrameHost.h"
#include "platform/session/handles.h"
#include "qmtstarter/QMTClientHandler.h"

namespace qmtstarter {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;

struct OpenEntry {
  std::unique_ptr<CQMTClientHandler> worker;
  std::string objectId;  // without its marker
};

class CQMTStarterFrame {
 public:
  // ender: how the program ends (PostQuitMessage by default; tests record it).
  explicit CQMTStarterFrame(std::function<void(int)> ender = {});
  ~CQMTStarterFrame();
  CQMTStarterFrame(const CQMTStarterFrame&) = delete;
  CQMTStarterFrame& operator=(const CQMTStarterFrame&) = delete;

  // The hidden frame window.
  bool Create();
  HWND Window() const { return m_host.Window(); }

  // Runs a command line ("<verb> <command text>").
  void Dispatch(const std::string& commandLine);

  bool ToolOpen() const { return m_toolOpen; }
  std::size_t Running() const { return m_openList.size() + m_workers.size(); }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnNewStarter(LPARAM lParam);
  LRESULT OnClientReady(WPARAM wParam, LPARAM lParam);
  LRESULT OnTerminate(WPARAM wParam);
  void Finished(std::unique_ptr<CQMTClientHandler> worker);
  void Reap();
  void EndWhenIdle();

  // First, so that it goes last.
  starter::CStarterFrameHost m_host;
  std::vector<OpenEntry> m_openList;
  std::vector<std::unique_ptr<CQMTClientHandler>> m_workers;   // Create and Delete
  std::vector<std::unique_ptr<CQMTClientHandler>> m_finished;  // reported, to be joined
  bool m_toolOpen = false;
  bool m_failed = false;
  bool m_ended = false;
};

}  // namespace qmtstarter
