#pragma once
// What a process decides about the display before it shows anything, with
// no Xlib linked (library tqv_display_start): whether a display is wanted,
// whether a person started the process, whether the display DISPLAY names
// can be opened, and the check every program that shows windows runs at
// its start (tqv_program's WINDOWED, platform/display/windowed_program.cpp).
// The one question put to the X server loads Xlib for the question alone,
// so a batch program that is never seen (Bundlex) pays nothing for it
// unless DISPLAY is set.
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

// The start of a program that shows windows, when a display is wanted and
// cannot be opened: a program a person started writes "display: <why>; the
// program ends" to standard error and ends with 1 before anything else; one
// started without a person writes "display: <why>; windows stay off screen"
// and goes on headless, and so do the programs it starts (TQV_DISPLAY=none
// from then on). A help request ("--help", "-h") is left to the program.
void CheckAtProgramStart();

}  // namespace tqv::display
