#pragma once
// Toolkit side of the kit (internal): the window classes of kit windows,
// groups and canvases, and the helpers the event handlers share with the
// code that makes and updates the windows.
#include "outside/dialogkit/kit_model.h"

namespace dmkit {

inline constexpr const char* kWindowClass = "DmWindow";
inline constexpr const char* kGroupClass = "DmGroup";
inline constexpr const char* kCanvasClass = "DmCanvas";
inline constexpr const char* kKitClass = "DmKit";
// Posted to the kit's own window: run what is queued once no callback runs.
inline constexpr UINT kWakeMessage = WM_APP + 0x1D0;

// Catches Enter in an edit text (a commit) before the edit control sees it.
void SubclassEdit(Object& o);
HFONT FontOfObject(const Object& o);
HBRUSH BrushFor(COLORREF color);
// Posts the wake-up to the kit's window (when there is one).
void Wake();
// Gives the stretching children of a window or group the width that keeps
// their margin (after the container's width changed).
void FollowContainerWidth(Object& container);
// Makes the kit's hidden window (the wake-up target); false when it cannot.
bool CreateKitWindow();

// The keys of a dialog in a kit window (kit_keys.cpp): true when the
// message was handled and is not to be dispatched.
bool KitKey(MSG& msg);
// Puts the focus in the window's first field unless it holds the focus;
// a dialog (a window without a menu bar) that opened (was hidden) takes it
// there whatever it held, its value selected so what is typed replaces it.
void FocusFirstField(HWND window, bool opened);

}  // namespace dmkit
