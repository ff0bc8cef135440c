// The worker: its life, thread, client and dispatch. The handlers are in
// ClientRequests.cpp and ProjectRequests.cpp.
#include "QmtStart/QMTClientHandler.h"

#include "QmtStart/DdeAnswers.h"
#include "QmtStart/HandlerSupport.h"
#include "QmtStart/RequestArgs.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "QmtStart/starterlib/StarterSplash.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstart {
namespace {

std::uint16_t HighWord(LPARAM l) { return static_cast<std::uint16_t>((static_cast<std::uint64_t>(l) >> 16) & 0xFFFF); }

// The splash name of a view request: for QMTViewTerminal the text after the
// third argument, for QMTViewObject after the fifth (or what is left after
// the last blank found), "\" turned into "/".
std::string SplashName(const std::string& item, int argumentsBefore) {
  RequestArgs args(item);
  std::string skipped;
  for (int i = 0; i < argumentsBefore && args.Next(&skipped); ++i) {
  }
  return krt::ProjectKeyName(args.Rest());
}

}  // namespace

CQMTClientHandler::CQMTClientHandler(HWND frame, HWND caller, StarterState* state)
    : m_log(std::make_unique<starter::CStarterDebugLog>(starter::kHandlerLogName)),
      m_frameWindow(frame),
      m_caller(caller),
      m_state(state) {}

std::string CQMTClientHandler::ItemText() const {
  char item[kMaxItemLength + 1] = {};
  UINT n = GlobalGetAtomNameA(HighWord(m_lParam), item, sizeof item);
  return std::string(item, n);
}

void CQMTClientHandler::Log(const std::string& text) { m_log->Write(text); }

int CQMTClientHandler::Box(const std::string& text, const std::string& caption, unsigned type) {
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
}

void CQMTClientHandler::OpenFailed(HRESULT hr) {
  if (!RefusedAsOpen(hr)) Box("Unable to Query pQMTClient->Open", "ERROR: CQMTStarterFrame::OnQMTViewTerminal", kStop);
}

bool CQMTClientHandler::RefusedAsOpen(HRESULT hr) {
  if (hr != QMT_E_INSTANCE_OPEN) return false;
  // The client brought the window that shows the instance to the front.
  Log("The instance is open in a window already\r\n");
  Box(kAlreadyOpenText, kAlreadyOpenCaption, kAlreadyOpenType);
  return true;
}

std::string CQMTClientHandler::UserName() const { return tqv::process::UserName(); }

void CQMTClientHandler::StartRequest(WPARAM wParam, LPARAM lParam) {
  m_wParam = wParam;
  m_lParam = lParam;
  const std::string item = ItemText();
  const std::string word = RequestWord(item);
  if (word == "QMTViewTerminal" || word == "QMTViewObject") {
    const char* refusal = nullptr;
    const char* caption = nullptr;
    if (m_state->ToolOpen()) {
      refusal = kAlreadyOpenText;
      caption = kAlreadyOpenCaption;
    } else if (m_state->Saving()) {
      refusal = "QMT is still saving data. Please wait a while and try again";
      caption = "";
    }
    if (refusal) {
      m_refused = true;
      SetForegroundWindow(m_frameWindow);
      MessageBoxA(m_frameWindow, refusal, caption, kAlreadyOpenType);
      GlobalDeleteAtom(HighWord(m_lParam));
      PostMessageA(m_frameWindow, starter::WM_QMT_CLIENT_READY, reinterpret_cast<WPARAM>(this), 0);
      return;
    }
    // The tool counts as open from here, so a view request the frame takes
    // next is refused even before this worker's thread runs.
    m_state->SetToolOpen(true);
    m_holdsToolOpen = true;
    std::string name = SplashName(item, word == "QMTViewTerminal" ? 3 : 5);
    starter::CStarterSplash::Show(name, starter::QmtStartSplashVariant(starter::ReadSplashWait()), m_frameWindow);
    Log("Showing Splash screen\r\n");
  }
  m_job = ThreadJob{this, "Request", "", nullptr};
  Log("Creating new thread\r\n");
  m_thread.Start([this] { ThreadEntry(); }, [this] { ReportReady(); });
}

void CQMTClientHandler::StartDeleteProject(const std::string& projectPath) {
  m_job = ThreadJob{this, "DeleteProject", projectPath, m_frameWindow};
  m_thread.Start([this] { ThreadEntry(); }, [this] { ReportReady(); });
}

void CQMTClientHandler::ThreadEntry() {
  Log("In ThreadEntry\r\n");
  const bool client = InitiateQMT();
  if (tqv::text::EqualsNoCase(m_job.kind, "Request")) {
    std::string item = ItemText();
    if (client)
      Request(item);  // clears the tool open flag once its view has ended
    else if (m_holdsToolOpen)
      m_state->SetToolOpen(false);
    GlobalDeleteAtom(HighWord(m_lParam));
  } else if (client && tqv::text::EqualsNoCase(m_job.kind, "DeleteProject")) {
    try {
      DeleteProject(m_job.argument);
    } catch (const RequestEnded&) {
    }
  }
  m_pQMTRun.Reset();
  m_pQMTConfig.Reset();
  m_pQMTModules.Reset();
}

void CQMTClientHandler::ReportReady() {
  // A request's last answer may still be on its way to the caller.
  if (m_job.kind == "Request") Sleep(500);
  PostMessageA(m_frameWindow, starter::WM_QMT_CLIENT_READY, reinterpret_cast<WPARAM>(this), 0);
}

bool CQMTClientHandler::InitiateQMT() {
  Log("Initiate QMT Starts...\r\n");
  auto fail = [&](const char* text) {
    Box(text, "ERROR", MB_OK | MB_ICONSTOP);
    m_pQMTRun.Reset();
    m_pQMTConfig.Reset();
    m_pQMTModules.Reset();
    return false;
  };
  if (FAILED(CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun, m_pQMTRun.PutVoid())))
    return fail("Unable to Create COM Instance QMTRun in CQMTClientHandler::InitiateQMT()");
  Log("pQMTRun Interface Created...OK\r\n");
  if (FAILED(m_pQMTRun->QueryInterface(IID_IQmtConfig, m_pQMTConfig.PutVoid())))
    return fail("Unable to Query Interface IID_IQmtRun");
  Log("pQMTConfig Interface Query...OK\r\n");
  if (FAILED(m_pQMTRun->QueryInterface(IID_IQmtModules, m_pQMTModules.PutVoid())))
    return fail("Unable to Query Interface IID_IQmtModules");
  Log("pQMTModules Interface Query...OK\r\n");
  tqv::com::Bstr server = tqv::com::Bstr::FromAnsi(GetServerName());
  if (m_pQMTRun->put_ServerAddress(server.Get()) != S_OK) return fail("Unable to Put Server Name");
  Log("Initiate QMT OK...\r\n");
  return true;
}

std::string CQMTClientHandler::GetServerName() {
  CReg key;
  LONG rc = key.Open(krt::kKrtAppKey);
  if (rc != ERROR_SUCCESS) {
    Box("Error open Key, hr = " + std::to_string(rc), krt::kKrtAppKey, MB_OK | MB_ICONSTOP);
    // The value is still written: a missing key is created.
    key.Create(krt::kKrtAppKey);
  }
  std::string name;
  if (key.QueryString(name, "ServerName") != ERROR_SUCCESS) {
    name = tqv::process::ComputerName();
    if (name.size() > 255) name.resize(255);
    key.SetString(name, "ServerName");
  }
  return name;
}

void CQMTClientHandler::Request(const std::string& item) {
  const std::string word = RequestWord(item);
  Log("In Request(): " + word + "\r\n");
  struct Step {
    const char* word;
    void (CQMTClientHandler::*handler)(const std::string&);
    enum Answer { kFirst, kAfter, kNone } answer;
    enum Flag { kNoFlag, kToolOpen, kSaving } flag;
  };
  static const Step kSteps[] = {
      {"QMTInstalledModules", nullptr, Step::kNone, Step::kNoFlag},
      {"QMTViewTerminal", &CQMTClientHandler::OnQMTViewTerminal, Step::kFirst, Step::kToolOpen},
      {"QMTCreateTerminal", &CQMTClientHandler::OnQMTCreateTerminal, Step::kFirst, Step::kNoFlag},
      {"QMTDeleteTerminal", &CQMTClientHandler::DeleteInstance, Step::kFirst, Step::kNoFlag},
      {"QMTCopyTerminal", &CQMTClientHandler::Copy, Step::kFirst, Step::kNoFlag},
      {"QMTViewObject", &CQMTClientHandler::OnQMTViewElement, Step::kFirst, Step::kToolOpen},
      {"QMTCheckFunctionblock", &CQMTClientHandler::OnQMTCheckFunctionBlock, Step::kNone, Step::kNoFlag},
      {"QMTPrintTerminal", &CQMTClientHandler::OnQmtPrint, Step::kAfter, Step::kNoFlag},
      {"QMTSaveAs", &CQMTClientHandler::OnQmtSaveAs, Step::kFirst, Step::kSaving},
      {"QMTGenerateTemplate", nullptr, Step::kFirst, Step::kNoFlag},
      {"QMTInsertTemplate", nullptr, Step::kFirst, Step::kNoFlag},
      {"QMTDownload", &CQMTClientHandler::OnQMTDownload, Step::kFirst, Step::kNoFlag},
      {"QMTPasteTerminal", &CQMTClientHandler::OnQMTPasteTerminal, Step::kFirst, Step::kSaving},
      {"QMTCutTerminal", &CQMTClientHandler::OnQMTCutTerminal, Step::kFirst, Step::kNoFlag},
      {"QMTZipProject", nullptr, Step::kFirst, Step::kNoFlag},
      {"QMTUnZipProject", nullptr, Step::kFirst, Step::kNoFlag},
      {"QMTDeleteProject", &CQMTClientHandler::OnQMTDeleteProject, Step::kFirst, Step::kNoFlag},
  };
  for (const Step& step : kSteps) {
    if (word != step.word) continue;
    Log("In Request(): Message= " + word + "\r\n");
    if (step.flag == Step::kToolOpen) m_state->SetToolOpen(true);
    if (step.flag == Step::kSaving) m_state->BeginSaving();
    try {
      if (step.answer == Step::kFirst) SendDdeData(word);
      if (word == "QMTInstalledModules") OnQMTInstalledModules();
      if (step.handler) (this->*step.handler)(item);
    } catch (const RequestEnded&) {
      // The handler showed its box; only this request ends.
    }
    if (step.answer == Step::kAfter) SendDdeData(word);
    if (step.flag == Step::kToolOpen) m_state->SetToolOpen(false);
    if (step.flag == Step::kSaving) m_state->EndSaving();
    return;
  }
}

void CQMTClientHandler::SendDdeData(const std::string& word) {
  SendAnswer(m_caller, m_frameWindow, word, PlainAnswerValue(), false, kAllocCaptionModules);
}

void CQMTClientHandler::PostList(const std::string& word, const std::vector<std::string>& names,
                                 const char* allocCaption) {
  SendAnswer(m_caller, m_frameWindow, word, names.empty() ? EmptyListAnswerValue() : ListAnswerValue(names), true,
             allocCaption);
}

}  // namespace qmtstart
