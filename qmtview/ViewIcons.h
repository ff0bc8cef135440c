#pragma once
// The image list of the control's tree and lists (imlIcons): eight 16 x 16
// icons named by key, in this order.
#include <string>

#include "platform/ui/controls.h"

namespace qmtview {

inline constexpr const char* kIconKeys[] = {"ClsdFold", "OpenFold", "Doc", "SelDoc", "SDoc", "SelSDoc", "Term", "lt"};
inline constexpr int kIconCount = 8;

// The index of an icon key (exact, as keys of a collection are), or -1.
int IconIndex(const std::string& key);
// A new image list holding the icons (the caller destroys it).
HIMAGELIST MakeIconList();

}  // namespace qmtview
