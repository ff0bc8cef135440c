#pragma once
// The help browser. Help files lie in the HELP_DIR folder of zentrix.ini
// (default: the start folder; ".\" when an item is selected first) and are
// named topic + "." + the text of StFileExt; the main index is "zxhelp". A
// file whose first line holds "#" is an index: its items are its lines with
// a "," and no "#", the text after the first "," shown, the text before it
// naming the item's topic file. Any other file is a text shown as it is.
#include <string>

#include "outside/dialogkit/dm.h"

// Remembers the four objects and shows the topic: an index fills the list
// object and shows the list group (hiding the text group), a text goes into
// the text object and shows the text group. A file that cannot be read
// changes nothing; a box (StOpMessage, StNoHelpFile) names it, here and in
// the functions below. Returns 1 when a file was shown, else 0.
int ZXhelpInitiate(const std::string& topic, DM_ID listGroup, DM_ID list, DM_ID textGroup, DM_ID text);
// Shows the topic of the n-th line (1-based) without "#" of the file shown.
int ZXhelpSelect(int item);
// Fills the list with the items of the main index; 1, or 0 when unreadable.
int ZXhelpShowItems(DM_ID list);
// Fills the list with every line of the topic of the n-th line without
// "#" of the main index; 1, or 0 when unreadable.
int ZXhelpShowText(int item, DM_ID list);
// Forgets the remembered objects and the file shown (a new start).
void ZXhelpReset();
