#include "kelcom/KelcomApp.h"

#include "kelcom/Boxes.h"
#include "kelcom/KelcomMessages.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/ui/ui.h"

namespace kelcom {

CKelcomApp::CKelcomApp(Arguments args) : m_args(std::move(args)) {}

bool CKelcomApp::InitInstance() {
  const bool monitorStart = m_args.size() == 5 && tqv::text::EqualsNoCase(m_args[2], "MONITOR");
  if (!monitorStart) {
    if (HWND running = FindWindowA(nullptr, kFrameTitle)) {
      SetForegroundWindow(running);
      if (m_args.size() == 4) {
        // The caller hears of this instance, even if the argument names no window.
        HWND caller = HwndFromNumber(static_cast<std::uint64_t>(tqv::text::AtoI(m_args[3])));
        PostMessageA(caller, KM_HELLO, 0, 0);
        ShowBox("Kelcom is already running", "Error in Kelcom (main1)");
        PostMessageA(caller, KM_DONE, kResultFailure, 0);
        EndProcess(-1);
      }
      ShowBox("Kelcom is already running", "Error in Kelcom (main3)");
      return false;
    }
  }
  m_frame = std::make_unique<CKelcomFrame>(m_args);
  if (!m_frame->Create()) return false;
  ShowWindow(m_frame->Window(), tqv::process::ShowCommandOfThisProcess());
  m_frame->ProcessCommandLine();
  ShowWindow(m_frame->Window(), SW_HIDE);
  UpdateWindow(m_frame->Window());
  return true;
}

int CKelcomApp::Run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

}  // namespace kelcom
