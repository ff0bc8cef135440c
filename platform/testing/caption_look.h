#pragma once
// How a window's caption looks in a picture of the window (a snapshot, or
// the X server's pixels of it), for tests of which window is drawn active:
// the colour most of the caption's second row shows (the title's letters
// are a few pixels of it), as the system colours name it. Header only: the
// test links tqv_gdi.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace tqv::testing {

// "active", "inactive", "other" (no caption colour), "not shown" (no picture).
// px: the window's pixels as 0x..RRGGBB rows of that width, from its top left.
inline std::string CaptionLook(const std::vector<std::uint32_t>& px, int width, int height) {
  if (px.empty() || width < 8 || height < 6 || px.size() < static_cast<size_t>(width) * 5) return "not shown";
  std::map<std::uint32_t, int> count;
  for (int x = 3; x < width - 3; ++x) ++count[px[static_cast<size_t>(4) * width + x] & 0xFFFFFFu];
  std::uint32_t most = 0;
  int n = 0;
  for (const auto& [colour, k] : count) {
    if (k > n) most = colour, n = k;
  }
  auto rgb = [](COLORREF c) {
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  if (most == rgb(GetSysColor(COLOR_ACTIVECAPTION))) return "active";
  if (most == rgb(GetSysColor(COLOR_INACTIVECAPTION))) return "inactive";
  return "other";
}

}  // namespace tqv::testing
