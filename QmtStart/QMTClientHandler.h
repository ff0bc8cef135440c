#pragma once
// CQMTClientHandler: the worker of one DDE request of QmtStart (or of the
// clean-up of the configuration tool's Untitled project at start). It is
// made and deleted on the frame's thread; its request runs on a thread of
// its own with its own single-threaded apartment and its own tool client
// object; when the request has run it posts WM_QMT_CLIENT_READY (wParam the
// worker) to the frame, which deletes it (joining its thread).
//
// A request that cannot go on (too few arguments, a project path or object
// key name that cannot name an object key, the client not created, the
// function block list refused) ends after its box; only that request ends.
#include <memory>
#include <string>
#include <vector>

#include "Qmtclient/qmtclient.h"
#include "QmtStart/RequestArgs.h"
#include "QmtStart/StarterState.h"
#include "QmtStart/starterlib/ClientWorker.h"
#include "QmtStart/starterlib/StarterDebugLog.h"
#include "platform/com/com_ptr.h"
#include "platform/session/handles.h"

namespace qmtstart {

class CQMTClientHandler;

struct ThreadJob {
  CQMTClientHandler* worker = nullptr;
  std::string kind;      // "Request" or "DeleteProject"
  std::string argument;  // the project path of a deletion job
  HWND frame = nullptr;  // set for a deletion job
};

class CQMTClientHandler {
 public:
  CQMTClientHandler(HWND frame, HWND caller, StarterState* state);
  ~CQMTClientHandler() = default;  // joins the thread
  CQMTClientHandler(const CQMTClientHandler&) = delete;
  CQMTClientHandler& operator=(const CQMTClientHandler&) = delete;

  // Frame thread: refuses a view request while the tool is open or saving
  // (box, ready at once) or starts the thread; the splash of a view request
  // is owned by the frame window.
  void StartRequest(WPARAM wParam, LPARAM lParam);
  // Frame thread: starts the deletion job of a project ("/" separators).
  void StartDeleteProject(const std::string& projectPath);

  bool Refused() const { return m_refused; }

 private:
  void ThreadEntry();
  bool InitiateQMT();
  std::string GetServerName();
  void Request(const std::string& item);
  void ReportReady();

  // Request handlers (item: the request's item text).
  void OnQMTInstalledModules();
  void OnQMTViewTerminal(const std::string& item);
  void OnQMTCreateTerminal(const std::string& item);
  void DeleteInstance(const std::string& item);
  void OnQMTViewElement(const std::string& item);
  void OnQMTCheckFunctionBlock(const std::string& item);
  void OnQmtPrint(const std::string& item);
  void OnQMTDownload(const std::string& item);
  void Copy(const std::string& item);
  void OnQMTCutTerminal(const std::string& item);
  void OnQMTPasteTerminal(const std::string& item);
  void OnQmtSaveAs(const std::string& item);
  void OnQMTDeleteProject(const std::string& item);

  // Shared steps.
  void CreateInstance(const std::string& project, const std::string& module, const std::string& object,
                      const std::string& name);
  void CheckKelComAndExistens(const std::string& project, const std::string& object, const std::string& module);
  void DeleteProject(const std::string& project);
  void SendDdeData(const std::string& word);
  void PostList(const std::string& word, const std::vector<std::string>& names, const char* allocCaption);

  // Arguments: the next word of the item; "To few arguments in Request
  // Message" with the handler's caption and the request ends when none.
  std::string Arg(RequestArgs& args, const char* caption);
  // The object or project key of a project path and object key name; a path
  // or name that is empty or holds "\" would name a project key or the
  // Projects key itself: refused (log, box) and the request ends.
  std::string CheckedObjectKey(const std::string& project, const std::string& object, const char* caption);
  std::string CheckedProjectKey(const std::string& project, const char* caption);
  // A request of a project path and, as the rest of the item, an object key
  // name: the project key name, the object and its checked key.
  struct ObjectRequest {
    std::string project, object, key;
  };
  ObjectRequest ProjectObject(const std::string& item, const char* caption);
  std::string ItemText() const;
  void Log(const std::string& text);
  int Box(const std::string& text, const std::string& caption, unsigned type);
  // The box for an Open of the client that failed: the starter's own
  // "already open" box when the instance is open in a window already.
  void OpenFailed(HRESULT hr);
  // For a call the client refused because a parameter window has its
  // instance (an Open, a cut, a delete): the "already open" box; true then.
  bool RefusedAsOpen(HRESULT hr);
  std::string UserName() const;

  tqv::com::ComPtr<IQmtRun> m_pQMTRun;
  tqv::com::ComPtr<IQmtModules> m_pQMTModules;
  tqv::com::ComPtr<IQmtConfig> m_pQMTConfig;
  bool m_refused = false;
  // A view request has the tool open from the moment the frame took it.
  bool m_holdsToolOpen = false;
  std::unique_ptr<starter::CStarterDebugLog> m_log;
  HWND m_frameWindow = nullptr;
  HWND m_caller = nullptr;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;
  StarterState* m_state = nullptr;
  ThreadJob m_job;
  // Last, so that its thread is joined before the rest goes.
  starter::CClientWorker m_thread;
};

// The request is ended by the handler that throws it (after its box).
struct RequestEnded {};

}  // namespace qmtstart
