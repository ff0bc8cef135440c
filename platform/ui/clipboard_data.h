#pragma once
// Text and bitmaps on the session's clipboard. Bitmaps travel as CF_DIB
// (a packed device-independent bitmap), the form that crosses processes.
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/session/clipboard.h"

namespace tqv::ui {

// Each opens and closes the clipboard for the owner window and empties it first.
bool SetClipboardText(HWND owner, const std::string& text);
bool GetClipboardText(HWND owner, std::string* text);
bool SetClipboardBitmap(HWND owner, HBITMAP bitmap);
// What SetClipboardData(CF_BITMAP, bitmap) does on Windows, for a program
// that opened and emptied the clipboard itself: the bitmap goes on as
// CF_DIB and belongs to the clipboard (it is deleted here, also on failure).
bool PutClipboardBitmap(HBITMAP bitmap);
// A new bitmap from the clipboard's CF_DIB (null when there is none).
HBITMAP GetClipboardBitmap(HWND owner);

}  // namespace tqv::ui
