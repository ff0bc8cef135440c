#include "QmtStart/QMTStarterFrame.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QmtStart/RequestArgs.h"
#include "QmtStart/UntitledProject.h"
#include "QmtStart/starterlib/HiddenFrame.h"
#include "QmtStart/starterlib/MessageSender.h"
#include "QmtStart/starterlib/SecondStart.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/apartment.h"
#include "platform/dde/dde.h"
#include "platform/fs/file_api.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstart {
namespace {

constexpr char kFrameClass[] = "QMTStarterFrame";

std::string AtomText(ATOM atom, int size) {
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  UINT n = GlobalGetAtomNameA(atom, text.data(), size + 1);
  text.resize(n);
  return text;
}

ATOM LowAtom(LPARAM l) { return static_cast<ATOM>(static_cast<std::uint64_t>(l) & 0xFFFF); }
ATOM HighAtom(LPARAM l) { return static_cast<ATOM>((static_cast<std::uint64_t>(l) >> 16) & 0xFFFF); }

void EndProcess(int code) {
  // Everything that must outlast the process is written or sent by now.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

bool ClientProgramPresent() {
  CReg key;
  std::string folder;
  if (key.Open(kQmtBaseKey) != ERROR_SUCCESS || key.QueryString(folder, "InstanceDir") != ERROR_SUCCESS ||
      folder.empty())
    return false;
  FILE* file = tqv::fs::OpenFile(folder + "\\QmtClient.exe", "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool SplitCommandLine(const std::string& commandLine, HWND* caller, std::string* startText) {
  std::size_t blank = commandLine.find(' ');
  if (blank == std::string::npos) return false;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < blank && commandLine[i] >= '0' && commandLine[i] <= '9'; ++i)
    number = number * 10 + static_cast<std::uint64_t>(commandLine[i] - '0');
  *caller = HwndFromNumber(number);
  *startText = commandLine.substr(blank + 1);
  return true;
}

CQMTStarterFrame::CQMTStarterFrame(std::function<void(int)> ender) : m_host(std::move(ender), EndProcess) {}

CQMTStarterFrame::~CQMTStarterFrame() {
  m_workers.clear();
  m_host.DestroyWindowNow();
  m_log.reset();
}

bool CQMTStarterFrame::Create() {
  const bool made = m_host.Create(kFrameClass, starter::kQmtStartTitle, &CQMTStarterFrame::WindowProc, this);
  m_log = std::make_unique<starter::CStarterDebugLog>(starter::kFrameLogName);
  return made;
}

LRESULT CQMTStarterFrame::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = starter::HiddenFrameOwner<CQMTStarterFrame>(hwnd, msg, lParam);
  if (self && !starter::FromItsSender(msg)) {
    self->m_log->Write("Ignored message " + std::to_string(msg) + " from process " +
                       std::to_string(tqv::session::MessageSenderProcess()) + "\r\n");
    return 0;
  }
  if (self) {
    switch (msg) {
      case WM_DDE_INITIATE: return self->Initiate(wParam, lParam);
      case WM_DDE_REQUEST: return self->OnDdeRequest(wParam, lParam);
      case starter::WM_QMT_NEW_STARTER: return self->OnNewQMTStarter(wParam, lParam);
      case starter::WM_QMT_CLIENT_READY: return self->OnClientReady(wParam, lParam);
      case starter::WM_QMT_TERMINATE: return self->OnTerminate(wParam, lParam);
      default: break;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CQMTStarterFrame::End(int code) { m_host.End(code); }

CQMTClientHandler* CQMTStarterFrame::NewWorker() {
  m_workers.push_back(std::make_unique<CQMTClientHandler>(Window(), m_caller, &m_state));
  ++m_NumberOfQMTClientHandlers;
  return m_workers.back().get();
}

void CQMTStarterFrame::Init(HWND caller, const std::string& startText) {
  m_caller = caller;
  m_startText = startText;
  if (!ClientProgramPresent()) {
    m_log->Write("In CQMTStarterFrame::Init\r\n");
    PostMessageA(m_caller, starter::WM_QMT_START_FAILED, starter::kStartFailedNoClient, 0);
    End(kExitFailure);
    return;
  }
  if (tqv::text::EqualsNoCase(startText, UntitledProjectPath()))
    NewWorker()->StartDeleteProject(krt::ProjectKeyName(startText));
  m_log->Write("In CQMTStarterFrame::Init\r\n");
  PostMessageA(m_caller, starter::WM_QMT_STARTED, 0, 0);
}

LRESULT CQMTStarterFrame::Initiate(WPARAM wParam, LPARAM lParam) {
  const ATOM application = LowAtom(lParam);
  const ATOM topic = HighAtom(lParam);
  if (AtomText(application, 100) != "WRAPPER" || AtomText(topic, 100) != "QMT") return 0;
  // Only a conversation on our names makes its client the caller.
  m_caller = reinterpret_cast<HWND>(wParam);
  m_log->Write("In Initiate before sending WM_DDE_ACK\r\n");
  LPARAM ack = PackDDElParam(WM_DDE_ACK, application, topic);
  if (m_postAck)
    PostMessageA(m_caller, WM_DDE_ACK, reinterpret_cast<WPARAM>(Window()), ack);
  else
    SendMessageA(m_caller, WM_DDE_ACK, reinterpret_cast<WPARAM>(Window()), ack);
  return 0;
}

LRESULT CQMTStarterFrame::OnDdeRequest(WPARAM wParam, LPARAM lParam) {
  // Requests are served for the caller's window only.
  if (reinterpret_cast<HWND>(wParam) != m_caller) {
    m_log->Write("In OnDdeRequest(): request from another window ignored\r\n");
    return 0;
  }
  const std::string word = RequestWord(AtomText(HighAtom(lParam), static_cast<int>(kMaxItemLength)));
  if (word == "QMTTerminate") {
    PostMessageA(Window(), starter::WM_QMT_TERMINATE, 0, 0);
    GlobalDeleteAtom(HighAtom(lParam));
    return 0;
  }
  m_log->Write(word + "\r\n" + "" + "\r\n");
  NewWorker()->StartRequest(wParam, lParam);
  return 0;
}

LRESULT CQMTStarterFrame::OnClientReady(WPARAM wParam, LPARAM) {
  auto* worker = reinterpret_cast<CQMTClientHandler*>(wParam);
  for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
    if (it->get() != worker) continue;
    m_workers.erase(it);
    break;
  }
  m_log->Write("In OnClientReady()\r\n");
  --m_NumberOfQMTClientHandlers;
  // The program ends when the last worker has reported, not while others
  // still save or delete.
  if (m_Terminate && m_NumberOfQMTClientHandlers == 0) {
    m_log->Write("In OnClientReady(): Terminating\r\n");
    End(kExitTerminated);
  }
  return 1;
}

LRESULT CQMTStarterFrame::OnTerminate(WPARAM, LPARAM lParam) {
  m_Terminate = true;
  if (lParam != 0) {
    GlobalDeleteAtom(LowAtom(lParam));
    GlobalDeleteAtom(HighAtom(lParam));
  }
  SetForegroundWindow(Window());
  SendMessageA(m_caller, WM_DDE_ACK, 0, 0);
  m_log->Write("In OnTerminate():\r\n");
  if (m_NumberOfQMTClientHandlers == 0) {
    m_log->Write("In OnTerminate(): Terminating\r\n");
    End(kExitTerminated);
    return 1;
  }
  SetForegroundWindow(Window());
  return 1;
}

LRESULT CQMTStarterFrame::OnNewQMTStarter(WPARAM, LPARAM lParam) {
  m_Terminate = false;
  m_postAck = true;
  const std::string text = starter::TakeHandedOverText(lParam);
  HWND caller = nullptr;
  std::string startText;
  if (!SplitCommandLine(text, &caller, &startText)) {
    MessageBoxA(Window(), "To few arguments", "ERROR", MB_OK | MB_ICONSTOP);
    End(kExitFailure);
    return 1;
  }
  m_log->Write("In OnNewQMTStarter\r\n");
  Init(caller, startText);
  return 1;
}

}  // namespace qmtstart
