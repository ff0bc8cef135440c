#include "platform/ui/icons.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/gdi/record.h"
#include "platform/ui/system_icons.h"

namespace tqv::ui {
namespace {

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}
std::map<std::uintptr_t, std::vector<IconPicture>>& Icons() {
  static std::map<std::uintptr_t, std::vector<IconPicture>> icons;
  return icons;
}

COLORREF Darker(COLORREF c) { return RGB(GetRValue(c) * 3 / 5, GetGValue(c) * 3 / 5, GetBValue(c) * 3 / 5); }

IconPicture DrawLetters(const std::string& letters, COLORREF back, int size) {
  return detail::DrawIconPicture(size, Darker(back), false, [&](HDC dc) {
    RECT inside{1, 1, size - 1, size - 1};
    if (size >= 32) InflateRect(&inside, -1, -1);
    HBRUSH fill = CreateSolidBrush(back);
    FillRect(dc, &inside, fill);
    DeleteObject(fill);
    LOGFONTA lf{};
    lf.lfHeight = -(size * (letters.size() > 1 ? 9 : 13) / 16);
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Wide letters ("W") get a smaller font, so they show whole (text is
    // clipped, never condensed).
    while (tqv::gdi::DrawnTextExtent(dc, letters) > inside.right - inside.left - 2 && lf.lfHeight < -6) {
      ++lf.lfHeight;
      SelectObject(dc, oldFont);
      DeleteObject(font);
      font = CreateFontIndirectA(&lf);
      SelectObject(dc, font);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, letters.c_str(), static_cast<int>(letters.size()), &inside,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
  });
}

}  // namespace

namespace detail {

IconPicture DrawIconPicture(int size, COLORREF background, bool backgroundClear, const std::function<void(HDC)>& draw) {
  IconPicture out;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size, size);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  HBRUSH ground = CreateSolidBrush(background);
  FillRect(dc, &all, ground);
  DeleteObject(ground);
  draw(dc);
  SelectObject(dc, oldBitmap);
  if (auto px = gdi::BitmapPixels(bitmap)) {
    out.width = px->width;
    out.height = px->height;
    out.pixels = px->data;
    const std::uint32_t key = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    for (std::uint32_t& p : out.pixels) p = backgroundClear && (p & 0xFFFFFFu) == key ? 0u : (p | 0xFF000000u);
  }
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

}  // namespace detail

void RegisterIcon(int resource, std::vector<IconPicture> pictures) {
  std::lock_guard<std::mutex> lock(Mu());
  Icons()[static_cast<std::uintptr_t>(resource)] = std::move(pictures);
}

std::vector<IconPicture> IconPictures(HICON icon) {
  const auto resource = reinterpret_cast<std::uintptr_t>(icon);
  {
    std::lock_guard<std::mutex> lock(Mu());
    auto it = Icons().find(resource);
    if (it != Icons().end()) return it->second;
  }
  // The system's icons are drawn the first time they are asked for.
  std::vector<IconPicture> system = detail::SystemIconPictures(resource);
  if (system.empty()) return {};
  std::lock_guard<std::mutex> lock(Mu());
  return Icons().emplace(resource, std::move(system)).first->second;
}

std::vector<IconPicture> LetterIcon(const std::string& letters, COLORREF back) {
  return {DrawLetters(letters, back, 32), DrawLetters(letters, back, 16)};
}

HICON LoadLetterIcon(int resource, const std::string& letters, COLORREF back) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(Mu());
    known = Icons().count(static_cast<std::uintptr_t>(resource)) != 0;
  }
  if (!known) RegisterIcon(resource, LetterIcon(letters, back));
  return LoadIconA(nullptr, MAKEINTRESOURCEA(resource));
}

HICON WindowIcon(HWND hwnd) {
  for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
    if (HICON icon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, kind, 0))) return icon;
  }
  char cls[256];
  WNDCLASSA wc;
  if (GetClassNameA(hwnd, cls, sizeof cls) && GetClassInfoA(nullptr, cls, &wc)) return wc.hIcon;
  return nullptr;
}

std::vector<std::uint32_t> IconProperty(const std::vector<IconPicture>& pictures) {
  std::vector<std::uint32_t> out;
  for (const IconPicture& p : pictures) {
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<size_t>(p.width) * p.height) continue;
    out.push_back(static_cast<std::uint32_t>(p.width));
    out.push_back(static_cast<std::uint32_t>(p.height));
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
  }
  return out;
}

}  // namespace tqv::ui
