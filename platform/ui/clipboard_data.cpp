// Text and bitmaps on the session's clipboard.
#include "platform/ui/clipboard_data.h"

#include <cstring>

#include "platform/gdi/record.h"

namespace tqv::ui {
namespace {

// Opens, empties and fills the clipboard in one pass. Once SetClipboardData succeeds the memory
// belongs to the clipboard, so it is freed here only when that call fails.
bool Put(HWND owner, UINT format, const std::string& bytes) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  bool ok = false;
  if (h) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    ok = SetClipboardData(format, h) != nullptr;
    if (!ok) GlobalFree(h);
  }
  CloseClipboard();
  return ok;
}

// Copies the whole global block (GlobalSize bytes), which can be larger than what was put on, so
// text readers cut it at the first NUL.
bool Get(HWND owner, UINT format, std::string* out) {
  if (!OpenClipboard(owner)) return false;
  HANDLE h = GetClipboardData(format);
  bool ok = false;
  if (h) {
    HGLOBAL g = static_cast<HGLOBAL>(h);
    const char* p = static_cast<const char*>(GlobalLock(g));
    if (p) {
      out->assign(p, GlobalSize(g));
      ok = true;
    }
    GlobalUnlock(g);
  }
  CloseClipboard();
  return ok;
}

}  // namespace

bool SetClipboardText(HWND owner, const std::string& text) {
  // The terminating NUL is part of the CF_TEXT bytes: "ab" goes on as three bytes.
  return Put(owner, CF_TEXT, text + std::string(1, '\0'));
}

bool GetClipboardText(HWND owner, std::string* text) {
  std::string bytes;
  // Stops at the first NUL, or at the block's end when there is none, because the block can be
  // longer than the bytes that were put on.
  if (!Get(owner, CF_TEXT, &bytes)) return false;
  *text = std::string(bytes.c_str(), strnlen(bytes.c_str(), bytes.size()));
  return true;
}

// Neither opens nor empties the clipboard, since the caller has done both. The bitmap is deleted
// before its pixels are checked, so it is gone on every path.
bool PutClipboardBitmap(HBITMAP bitmap) {
  auto px = gdi::BitmapPixels(bitmap);
  DeleteObject(bitmap);
  if (!px) return false;
  std::string bytes = gdi::EncodePackedDib(*px);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!h) return false;
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  if (SetClipboardData(CF_DIB, h) != nullptr) return true;
  GlobalFree(h);
  return false;
}

// The caller keeps the bitmap; only its pixels are encoded and put on.
bool SetClipboardBitmap(HWND owner, HBITMAP bitmap) {
  auto px = gdi::BitmapPixels(bitmap);
  if (!px) return false;
  return Put(owner, CF_DIB, gdi::EncodePackedDib(*px));
}

HBITMAP GetClipboardBitmap(HWND owner) {
  std::string bytes;
  if (!Get(owner, CF_DIB, &bytes)) return nullptr;
  gdi::Pixels px;
  if (!gdi::DecodePackedDib(bytes, &px)) return nullptr;
  return gdi::CreateBitmapFromPixels(px);
}

}  // namespace tqv::ui
