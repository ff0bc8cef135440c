#pragma once
// The whole screen of a test's X server kept as a picture for a person to
// look at, as the person at it sees it (every program's windows, placed
// and stacked as the server shows them): tests/snapshots/<name> beside the
// build's programs. Header only: the test links tqv_x_server and tqv_gdi
// (and tqv_ui_remote for WaitUntilPainted).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/testing/window_snapshot.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_window_manager.h"

namespace tqv::testing {

// The screen shows another process's window as its program draws it (the
// window was painted since it was shown): the server's pixels of it are its
// snapshot's. False after ms.
inline bool WaitUntilPainted(tqv::ui::remote::Client& ui, const tqv::ui::remote::WindowRef& window,
                             const std::string& display, unsigned long id, int ms = 10000) {
  auto painted = [&] {
    auto png = ui.SnapshotPng(window);
    tqv::gdi::Pixels drawn;
    if (!png.ok() || !tqv::gdi::DecodePng(png.value, &drawn)) return false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> shown = GrabWindow(display, id, &width, &height);
    if (width != drawn.width || height != drawn.height || shown.size() != drawn.data.size()) return false;
    for (size_t i = 0; i < shown.size(); ++i)
      if ((shown[i] & 0xFFFFFF) != (drawn.data[i] & 0xFFFFFF)) return false;
    return true;
  };
  // (Not WaitUntil: the display tests' person has one of its own.)
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!painted()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline void KeepScreen(const std::string& display, const std::string& name) {
  tqv::gdi::Pixels screen;
  screen.data = GrabWindow(display, ScreenRoot(display), &screen.width, &screen.height);
  if (screen.data.empty()) return;
  for (std::uint32_t& p : screen.data) p |= 0xFF000000u;  // the server's pixels are opaque
  if (std::optional<std::string> png = tqv::gdi::EncodePixelsPng(screen)) KeepSnapshot(name, *png);
}

}  // namespace tqv::testing
