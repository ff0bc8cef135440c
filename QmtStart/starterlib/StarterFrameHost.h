// What both starters' frames hold the same way: the frame thread's apartment
// (open for the frame's life), the hidden frame window and the way the
// program ends. A frame holds its host as its first member, so that the
// window and the apartment go after everything the frame owns.
#pragma once

#include <functional>

#include "platform/session/handles.h"
#include "platform/session/messages.h"

namespace starter {

class CStarterFrameHost {
 public:
  // Opens the apartment. ender: how the program ends (tests record it);
  // fallback when none is given.
  CStarterFrameHost(std::function<void(int)> ender, std::function<void(int)> fallback);
  ~CStarterFrameHost();  // destroys the window, then closes the apartment
  CStarterFrameHost(const CStarterFrameHost&) = delete;
  CStarterFrameHost& operator=(const CStarterFrameHost&) = delete;

  // Makes the hidden frame (HiddenFrame.h) owned by owner; false when it
  // cannot be made.
  bool Create(const char* className, const char* title, WNDPROC proc, void* owner);
  HWND Window() const { return m_hwnd; }
  // Detaches the owner and destroys the window now (the destructor does it
  // otherwise).
  void DestroyWindowNow();
  void End(int code) const { m_end(code); }
  // Runs the thread's messages until the program ends; its exit code.
  static int RunMessages();

 private:
  HWND m_hwnd = nullptr;
  std::function<void(int)> m_end;
  bool m_comInitialized = false;
};

}  // namespace starter
