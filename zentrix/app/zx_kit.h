#pragma once
// The evaluator's side of the dialog kit: typed access to object
// attributes, texts by object name, and the host it installs in the record
// library (texts from the dialog file, message boxes without owner).
#include <string>
#include <string_view>

#include "outside/dialogkit/dm.h"

// Typed attribute access; a failed read gives 0, false or an empty text.
long long ZXkitGetInt(DM_ID object, DM_Attr attr, int index = 0);
bool ZXkitGetBool(DM_ID object, DM_Attr attr, int index = 0);
std::string ZXkitGetText(DM_ID object, DM_Attr attr, int index = 0);
bool ZXkitSetInt(DM_ID object, DM_Attr attr, long long value, int index = 0);
bool ZXkitSetBool(DM_ID object, DM_Attr attr, bool value);
bool ZXkitSetText(DM_ID object, DM_Attr attr, std::string_view value, int index = 0);

// Sets the text attribute of the object of that name; 0, or 1 when there
// is no such object or it takes no text.
int ZXtextSet(std::string_view objectName, std::string_view text);

// The record library's texts come from the dialog's text objects (an
// object the dialog lacks gives an empty text); its boxes are message
// boxes without owner window (warning icon; OK, OK/Cancel or Yes/No).
void ZXkitInstallHost();
