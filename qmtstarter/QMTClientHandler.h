#pragma once
// CQMTClientHandler: the worker of one SCADA command (Open, Create or
// Delete). It is made and deleted on the frame's thread; its command runs on
// a thread of its own with its own single-threaded apartment and its own
// tool client object. When the command has run, the worker sends its ready
// message to the frame (Open: WM_QMT_CLIENT_READY with a global atom of the
// object id; Create and Delete: WM_QMT_TERMINATE, wParam the worker) and its
// thread ends once the frame has handled it; the frame joins the thread
// afterwards, never inside that handler.
//
// A command that cannot go on (the client, UpdateQMTInstance, Linkhub or
// Trimora Release not created, a nonzero or failing Run, a refused server
// address, instance creation or deletion, a data block not released) ends
// after its box and is marked failed; the other commands go on.
#include <string>

#include "QmtStart/starterlib/ClientWorker.h"
#include "Qmtclient/qmtclient.h"
#include "platform/com/com_ptr.h"
#include "platform/session/handles.h"
#include "qmtstarter/StarterCommand.h"

namespace qmtstarter {

class CQMTStarterFrame;

struct ThreadJob {
  std::string commandText;  // after the verb
  Verb verb = Verb::kOther;
};

class CQMTClientHandler {
 public:
  CQMTClientHandler(HWND frameWindow, CQMTStarterFrame* frame);
  ~CQMTClientHandler() = default;  // joins the thread
  CQMTClientHandler(const CQMTClientHandler&) = delete;
  CQMTClientHandler& operator=(const CQMTClientHandler&) = delete;

  // Frame thread: runs the command on a new thread.
  void Start(Verb verb, const std::string& commandText);
  // Read by the frame while the worker waits for its ready message.
  bool Failed() const { return m_failed; }

 private:
  void ThreadEntry();
  bool InitiateQMT();
  void OpenInstance();
  bool ReleaseTrimoDblk(const OpenCommand& command);
  void CreateInstance();
  bool RegisterLinkhubInstance(const CreateCommand& command);
  void DeleteInstance();
  void ReportReady();
  // A box of the worker (no owner) and the command failed.
  void Fail(const std::string& text, const char* caption);

  tqv::com::ComPtr<IQmtConfig> m_pQMTConfig;
  tqv::com::ComPtr<IQmtRun> m_pQMTRun;
  std::string m_objectId;  // Open: field 1 without its marker
  bool m_failed = false;
  HWND m_frameWindow = nullptr;
  CQMTStarterFrame* m_frame = nullptr;
  ThreadJob m_job;
  // Last, so that its thread is joined before the rest goes.
  starter::CClientWorker m_thread;
};

}  // namespace qmtstarter
