#include "qmtstarter/QMTStarterFrame.h"

#include <cstdio>

#include "QmtStart/starterlib/HiddenFrame.h"
#include "QmtStart/starterlib/MessageSender.h"
#include "QmtStart/starterlib/SecondStart.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "QmtStart/starterlib/StarterSplash.h"
#include "platform/com/apartment.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstarter {
namespace {

constexpr char kFrameClass[] = "QMTStarterFrameScada";
// Posted by the frame to itself: join and delete the workers that reported.
constexpr UINT kMsgReap = WM_APP + 1;

}  // namespace

CQMTStarterFrame::CQMTStarterFrame(std::function<void(int)> ender)
    : m_host(std::move(ender), [](int code) { PostQuitMessage(code); }) {}

CQMTStarterFrame::~CQMTStarterFrame() {
  m_openList.clear();
  m_workers.clear();
  m_finished.clear();
}

bool CQMTStarterFrame::Create() {
  return m_host.Create(kFrameClass, starter::kQmtStarterTitle, &CQMTStarterFrame::WindowProc, this);
}

LRESULT CQMTStarterFrame::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = starter::HiddenFrameOwner<CQMTStarterFrame>(hwnd, msg, lParam);
  if (self && !starter::FromItsSender(msg)) return 0;  // another program's
  if (self) {
    switch (msg) {
      case starter::WM_QMT_NEW_STARTER: return self->OnNewStarter(lParam);
      case starter::WM_QMT_CLIENT_READY: return self->OnClientReady(wParam, lParam);
      case starter::WM_QMT_TERMINATE: return self->OnTerminate(wParam);
      case kMsgReap: self->Reap(); return 0;
      default: break;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CQMTStarterFrame::Dispatch(const std::string& commandLine) {
  std::string text;
  const Verb verb = SplitVerb(commandLine, &text);
  switch (verb) {
    case Verb::kCreate:
    case Verb::kDelete: {
      m_workers.push_back(std::make_unique<CQMTClientHandler>(Window(), this));
      m_workers.back()->Start(verb, text);
      return;
    }
    case Verb::kOpen: {
      if (m_toolOpen) {
        MessageBoxA(Window(), kAlreadyOpenText, kAlreadyOpenCaption, MB_OK | MB_ICONSTOP);
        m_failed = true;
        EndWhenIdle();
        return;
      }
      m_toolOpen = true;
      const OpenCommand command = ParseOpenQuietly(text);
      starter::CStarterSplash::Show(command.externalPath, starter::QmtStarterSplashVariant(), Window());
      m_openList.push_back({std::make_unique<CQMTClientHandler>(Window(), this), command.objectId});
      m_openList.back().worker->Start(verb, text);
      return;
    }
    case Verb::kOther: break;
  }
  // A command with no verb of ours runs nothing.
  std::fprintf(stderr, "QmtStarter: no command in \"%s\"\n", commandLine.c_str());
  m_failed = true;
  EndWhenIdle();
}

LRESULT CQMTStarterFrame::OnNewStarter(LPARAM lParam) {
  // Ended: the command line is not taken; the second start runs it itself.
  if (m_ended) return 0;
  Dispatch(starter::TakeHandedOverText(lParam));
  return 1;
}

LRESULT CQMTStarterFrame::OnClientReady(WPARAM wParam, LPARAM lParam) {
  m_toolOpen = false;
  const ATOM atom = static_cast<ATOM>((static_cast<std::uint64_t>(lParam) >> 16) & 0xFFFF);
  std::string id;
  if (atom) {
    char buffer[1025] = {};
    const UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    GlobalDeleteAtom(atom);
    id.assign(buffer, n);
  }
  auto sender = reinterpret_cast<CQMTClientHandler*>(wParam);
  for (auto it = m_openList.begin(); it != m_openList.end(); ++it) {
    if ((atom && tqv::text::EqualsNoCase(it->objectId, id)) || (sender && it->worker.get() == sender)) {
      std::unique_ptr<CQMTClientHandler> worker = std::move(it->worker);
      m_openList.erase(it);
      Finished(std::move(worker));
      return 1;
    }
  }
  return 0;
}

LRESULT CQMTStarterFrame::OnTerminate(WPARAM wParam) {
  auto sender = reinterpret_cast<CQMTClientHandler*>(wParam);
  for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
    if (it->get() != sender) continue;
    std::unique_ptr<CQMTClientHandler> worker = std::move(*it);
    m_workers.erase(it);
    Finished(std::move(worker));
    return 1;
  }
  return 0;
}

void CQMTStarterFrame::Finished(std::unique_ptr<CQMTClientHandler> worker) {
  // The worker waits in its send until this handler returns; it is joined later.
  if (worker->Failed()) m_failed = true;
  m_finished.push_back(std::move(worker));
  PostMessageA(Window(), kMsgReap, 0, 0);
}

void CQMTStarterFrame::Reap() {
  m_finished.clear();
  EndWhenIdle();
}

void CQMTStarterFrame::EndWhenIdle() {
  if (m_ended || !m_openList.empty() || !m_workers.empty() || !m_finished.empty()) return;
  m_ended = true;
  m_host.End(m_failed ? kExitFailed : kExitDone);
}

}  // namespace qmtstarter
