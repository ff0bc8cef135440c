#pragma once
// The menu parts that depend on the loaded data and the language: the
// translated menu texts of the main menu (TranslateMenu), the Setting Group
// menu and the group part of the Zones menu (Set::RebuildMenus). They work
// on the toolkit menu of the host's main window.
#include <string>

#include "platform/ui/ui.h"

namespace hexmire {

// Gives every item of menu its text by number: a submenu at position pos has
// the id firstId + pos x 16^level (so the main menu's File .. Help are 5120
// .. 5125) and is translated first; a command item takes the menu part of
// its command's text. Items whose new text is empty keep theirs. The texts
// by number carry no mnemonic letters (their English ones are fixed word
// for word): an item keeps the letter of its text, unless the new text
// (a translation) marks one of its own.
void TranslateMenu(HMENU menu, int level, unsigned firstId);

// The menu text of a command from its text by number (the part after the
// second separator), with the letter the menu gives it when the text is
// the English one.
std::string MenuItemText(unsigned id);

}  // namespace hexmire
