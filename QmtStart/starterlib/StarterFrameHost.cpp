#include "QmtStart/starterlib/StarterFrameHost.h"

#include "QmtStart/starterlib/HiddenFrame.h"
#include "platform/com/apartment.h"
#include "platform/session/queue.h"

namespace starter {

CStarterFrameHost::CStarterFrameHost(std::function<void(int)> ender, std::function<void(int)> fallback)
    : m_end(ender ? std::move(ender) : std::move(fallback)) {
  m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
}

CStarterFrameHost::~CStarterFrameHost() {
  DestroyWindowNow();
  if (m_comInitialized) CoUninitialize();
}

bool CStarterFrameHost::Create(const char* className, const char* title, WNDPROC proc, void* owner) {
  m_hwnd = CreateHiddenFrame(className, title, proc, owner);
  return m_hwnd != nullptr;
}

void CStarterFrameHost::DestroyWindowNow() {
  DestroyHiddenFrame(m_hwnd);
  m_hwnd = nullptr;
}

int CStarterFrameHost::RunMessages() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

}  // namespace starter
