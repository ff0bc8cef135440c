#pragma once
// Waiting for a window of another process through the remote client.
#include <chrono>
#include <thread>

#include "platform/ui/remote_client.h"

namespace tqv::ui::remote {

// Waits until the window exists and is shown: a dialog is shown once it has
// been set up, so it can be driven then. False after waitMs.
inline bool WaitUntilShown(Client& ui, const WindowRef& window, int waitMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  if (!ui.Find(window, waitMs).ok()) return false;
  while (std::chrono::steady_clock::now() < end) {
    auto row = ui.Describe(window);
    if (row.ok() && row.value.visible) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace tqv::ui::remote
