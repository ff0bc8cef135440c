// Image lists: rows of equal-sized pictures cut from bitmaps.
#include <map>
#include <mutex>

#include "platform/gdi/record.h"
#include "platform/ui/controls.h"

namespace {

// One list's state: the size every picture is cut to, the mask choice made at creation, and the
// pictures themselves, where an image's index is its place in the vector.
struct ImageList {
  int cx = 16, cy = 16;
  bool masked = false;
  COLORREF maskColor = CLR_INVALID;
  std::vector<tqv::gdi::Pixels> images;
};

// Guards the list map and the handle counter; each exported function takes it, and ImageList_Draw
// holds it only while it copies one image.
std::mutex g_mu;
// The map is created on first use and never deleted, so calls made while statics are being
// destroyed still find it.
std::map<HIMAGELIST, ImageList>& Lists() {
  static auto* m = new std::map<HIMAGELIST, ImageList>;
  return *m;
}
// Handles are made-up numbers, not addresses: each new list takes the next value, four apart, and
// a value is never handed out twice.
std::uintptr_t g_next = 0x61000;

// The caller must hold g_mu; the pointer stays valid until that handle's entry is erased.
ImageList* Find(HIMAGELIST h) {
  auto it = Lists().find(h);
  return it == Lists().end() ? nullptr : &it->second;
}

// Cuts the bitmap into pictures cx wide, left to right. For example, cx 16 and a bitmap 40 wide
// give cells at x0 0 and 16, and the last 8 columns are dropped. It returns the index of the first
// new picture, or -1 if none was added.
int AddStrip(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  // The bitmap is read before the lock is taken.
  auto px = tqv::gdi::BitmapPixels(image);
  std::lock_guard<std::mutex> lock(g_mu);
  ImageList* l = Find(list);
  if (!l || !px || l->cx <= 0) return -1;
  int first = static_cast<int>(l->images.size());
  for (int x0 = 0; x0 + l->cx <= px->width; x0 += l->cx) {
    tqv::gdi::Pixels one;
    one.width = l->cx;
    // A bitmap shorter than cy gives shorter pictures.
    one.height = std::min(l->cy, px->height);
    one.data.resize(static_cast<size_t>(one.width) * one.height);
    for (int y = 0; y < one.height; ++y) {
      for (int x = 0; x < one.width; ++x) {
        std::uint32_t v = px->at(x0 + x, y);
        // The 0x00RRGGBB pixel is rebuilt as a COLORREF so it can be compared with the mask
        // colour.
        COLORREF c = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        // Masked-out pixels become fully transparent.
        one.data[static_cast<size_t>(y) * one.width + x] = (mask != CLR_INVALID && c == mask) ? 0u : v;
      }
    }
    l->images.push_back(std::move(one));
  }
  return static_cast<int>(l->images.size()) > first ? first : -1;
}

}  // namespace

// Zero or negative sizes give no list. Of the flags only ILC_MASK is read, and the two trailing
// counts are ignored.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  HIMAGELIST h = reinterpret_cast<HIMAGELIST>(g_next);
  g_next += 4;
  ImageList l;
  l.cx = cx;
  l.cy = cy;
  l.masked = (flags & ILC_MASK) != 0;
  Lists()[h] = l;
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(g_mu);
  return Lists().erase(list) ? TRUE : FALSE;
}

// The mask bitmap is ignored, so no pixel becomes transparent.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) { return AddStrip(list, image, CLR_INVALID); }
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) { return AddStrip(list, image, mask); }

int ImageList_GetImageCount(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(g_mu);
  ImageList* l = Find(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  std::lock_guard<std::mutex> lock(g_mu);
  ImageList* l = Find(list);
  if (!l) return FALSE;
  // Index -1 empties the list.
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  std::lock_guard<std::mutex> lock(g_mu);
  ImageList* l = Find(list);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

// The picture is copied under the lock and drawn after it is released. The style flags are
// ignored.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
  tqv::gdi::Pixels px;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    ImageList* l = Find(list);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    px = l->images[static_cast<size_t>(index)];
  }
  // Transparent pixels take the colour under them from nothing: they are
  // drawn as the window colour.
  for (auto& v : px.data) {
    // Zero is the transparent marker here, so any pixel stored as 0 is painted white.
    if (v == 0u) v = 0xFFFFFFFFu;
  }
  // A temporary bitmap and memory DC are made for each call and deleted in reverse order after the
  // copy.
  HBITMAP bm = tqv::gdi::CreateBitmapFromPixels(px);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bm);
  BitBlt(hdc, x, y, px.width, px.height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  return TRUE;
}
