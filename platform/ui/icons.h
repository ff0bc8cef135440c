#pragma once
// Pictures of icons. An icon handle is the number of the program's icon
// resource (LoadIconA); a program gives the pictures of its icon resources
// at start (drawn in code, as its resources would hold them), and the
// display shows a top-level window's icon from them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

// WM_SETICON / WM_GETICON kinds.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr WPARAM ICON_SMALL2 = 2;

namespace tqv::ui {

struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB rows, top row first
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The pictures of the program's icon resource (later pictures of the same
// resource replace earlier ones).
void RegisterIcon(int resource, std::vector<IconPicture> pictures);
// The pictures registered for an icon handle; empty when none were.
std::vector<IconPicture> IconPictures(HICON icon);

// A program's icon drawn in code: a square of the colour with a darker
// frame and the letters (one or two) in white, centred; 32 x 32 and 16 x 16.
std::vector<IconPicture> LetterIcon(const std::string& letters, COLORREF back);

// The handle of the program's icon resource, its pictures drawn by
// LetterIcon when the resource has none registered yet.
HICON LoadLetterIcon(int resource, const std::string& letters, COLORREF back);

// The icon a window shows: its big icon (WM_SETICON), else its small one,
// else its class's icon; null when it has none.
HICON WindowIcon(HWND hwnd);

// The pictures as the X11 _NET_WM_ICON property holds them: for each its
// width, its height and its pixels.
std::vector<std::uint32_t> IconProperty(const std::vector<IconPicture>& pictures);

}  // namespace tqv::ui
