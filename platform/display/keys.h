#pragma once
// X11 key symbols as the window core knows keys: virtual-key codes and
// Windows-1252 characters.
namespace tqv::display {

// The virtual-key code of the key's unshifted symbol; 0 for none.
int VirtualKeyOf(unsigned long keysym);
// The Windows-1252 byte the symbol types (Enter 13, Tab 9, Backspace 8,
// Escape 27); 0 when it types none.
unsigned char CharacterOf(unsigned long keysym);

}  // namespace tqv::display
