// X11 key symbols -> virtual-key codes and Windows-1252 characters.
#include "platform/display/keys.h"

#include <X11/keysym.h>

#include <string>

#include "platform/text/codepage.h"

namespace tqv::display {

// Maps an X key symbol to a virtual-key code, or 0 when there is none. The ranges are checked
// before the switch. Both letter cases give the capital's code, so XK_a (0x61) gives 'A' (0x41).
// Function keys count up from 0x70, so XK_F5 gives 0x74. Keypad digits count up from 0x60, so
// XK_KP_7 gives 0x67.
int VirtualKeyOf(unsigned long s) {
  if (s >= XK_a && s <= XK_z) return static_cast<int>(s - XK_a) + 'A';
  if (s >= XK_A && s <= XK_Z) return static_cast<int>(s - XK_A) + 'A';
  if (s >= XK_0 && s <= XK_9) return static_cast<int>(s - XK_0) + '0';
  if (s >= XK_F1 && s <= XK_F24) return 0x70 + static_cast<int>(s - XK_F1);
  if (s >= XK_KP_0 && s <= XK_KP_9) return 0x60 + static_cast<int>(s - XK_KP_0);
  switch (s) {
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    // Shift+Tab arrives as ISO_Left_Tab, and it still reports the Tab key.
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior:
    case XK_KP_Prior: return 0x21;
    case XK_Next:
    case XK_KP_Next: return 0x22;
    case XK_End:
    case XK_KP_End: return 0x23;
    case XK_Home:
    case XK_KP_Home: return 0x24;
    case XK_Left:
    case XK_KP_Left: return 0x25;
    case XK_Up:
    case XK_KP_Up: return 0x26;
    case XK_Right:
    case XK_KP_Right: return 0x27;
    case XK_Down:
    case XK_KP_Down: return 0x28;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Delete:
    case XK_KP_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    case XK_less: return 0xE2;
    default: break;
  }
  // Other Latin-1 letters of national layouts: the OEM key of their byte.
  if (s >= 0xA0 && s <= 0xFF) return 0xDF;
  return 0;
}

// Gives the Windows-1252 byte that a key symbol types, or 0 for none. Control keys give their
// control bytes, and keypad operators and digits give their printable characters. Other symbols
// are turned into a code point first and then converted.
unsigned char CharacterOf(unsigned long s) {
  switch (s) {
    case XK_BackSpace: return 8;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 9;
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    default: break;
  }
  // Keypad digit symbols lie outside the printable range below, so they are handled here.
  if (s >= XK_KP_0 && s <= XK_KP_9) return static_cast<unsigned char>('0' + (s - XK_KP_0));
  // Printable ASCII key symbols equal their character codes: XK_A is 0x41, 'A'.
  if (s >= 0x20 && s <= 0x7E) return static_cast<unsigned char>(s);
  char32_t u = 0;
  if (s >= 0xA0 && s <= 0xFF) u = static_cast<char32_t>(s);            // Latin-1 symbols are their code points
  else if ((s & 0xFF000000UL) == 0x01000000UL) u = static_cast<char32_t>(s & 0x00FFFFFF);  // Unicode symbols
  else if (s == XK_EuroSign) u = 0x20AC;
  // Only a code point that fits one char16_t is converted; anything else types nothing.
  if (!u || u > 0xFFFF) return 0;
  bool mapped = true;
  std::string b = tqv::text::WideToAnsi(std::u16string(1, static_cast<char16_t>(u)), &mapped);
  // The byte is kept only when the conversion reports it mapped and gives exactly one byte.
  return mapped && b.size() == 1 ? static_cast<unsigned char>(b[0]) : 0;
}

}  // namespace tqv::display
