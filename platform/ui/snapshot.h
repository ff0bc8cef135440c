#pragma once
// Snapshots: a window with its frame (caption, menu bar, borders), its
// children and controls drawn as they paint themselves, into a PNG file that
// a person can read.
#include <optional>
#include <string>

#include "platform/gdi/record.h"
#include "platform/ui/ui.h"

namespace tqv::ui {

// The window's pixels (its whole window rectangle).
gdi::Pixels RenderWindow(HWND hwnd);
// The bytes of a PNG file of the window's pixels; nullopt for no window of
// this process.
std::optional<std::string> WindowPng(HWND hwnd);
// Writes the PNG whole or not at all; path in either form.
bool SaveWindowPng(HWND hwnd, const std::string& path);

}  // namespace tqv::ui
