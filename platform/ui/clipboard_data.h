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
// A new bitmap from the clipboard's CF_DIB (null when there is none).
HBITMAP GetClipboardBitmap(HWND owner);

}  // namespace tqv::ui
