#pragma once
// What a process decides about the display before it shows anything, with
// no Xlib linked (library tqv_display_start): whether a display is wanted,
// whether a person started the process, whether the display DISPLAY names
// can be opened, and the check every program that shows windows runs at
// its start (tqv_program's WINDOWED, platform/display/windowed_program.cpp).
// The one question put to the X server loads Xlib for the question alone,
// and is put only for a person's start, so a batch program started hidden
// or without DISPLAY (Bundlex) pays nothing for it.
#include <string>

namespace tqv::display {

// DISPLAY set and TQV_DISPLAY not "none".
bool Wanted();
// No person started this process: it serves or registers as a COM server
// ("-Embedding", "-Automation", "-RegServer" or "-UnregServer", with "-" or
// "/", among its arguments) or was started hidden (TQV_SHOW_STATE=0:
// services, the suite's hidden starts). Such a process goes on headless
// when the display cannot be opened; a person's program says so and ends.
bool StartedWithoutPerson();
// Whether the display DISPLAY names can be opened now (a connection made
// and closed at once); false with the reason ("cannot open display :5").
bool CanOpen(std::string* why);

// The start of a program that shows windows a person started, when a
// display is wanted and cannot be opened: it writes "display: <why>; the
// program ends" to standard error and ends with 1 before anything else. A
// process started without a person is not checked here (it goes on
// headless if its first window finds no display), nor is a help request
// ("--help", "-h").
void CheckAtProgramStart();

}  // namespace tqv::display
