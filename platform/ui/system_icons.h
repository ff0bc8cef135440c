#pragma once
// Icon pictures drawn in code (internal to platform/ui): the system's own
// icons, what LoadIconA(nullptr, IDI_HAND ...) stands for, drawn the first
// time they are asked for (icons.cpp keeps them with the program's own).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/icons.h"

namespace tqv::ui::detail {

// A picture of an icon, size x size: the background's colour filled, then
// draw's shapes; pixels left in the background's colour are transparent
// when backgroundClear, every pixel opaque otherwise (icons.cpp).
IconPicture DrawIconPicture(int size, COLORREF background, bool backgroundClear, const std::function<void(HDC)>& draw);

// The pictures (32 x 32 and 16 x 16) of a system icon resource: IDI_HAND,
// IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK; empty for any other number.
std::vector<IconPicture> SystemIconPictures(std::uintptr_t resource);

}  // namespace tqv::ui::detail
