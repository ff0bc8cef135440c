#pragma once
// The display's bell: what a program's MessageBeep sounds like at the X11
// display (the server's bell at its own volume). Nothing happens without a
// display.
namespace tqv::display {

void Bell();

}  // namespace tqv::display
