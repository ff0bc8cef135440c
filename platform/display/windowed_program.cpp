// Linked into every program that shows windows to a person (tqv_program's
// WINDOWED): the display check runs when the program starts, before main,
// so that a program which would end (or do its whole job) before it ever
// waits for input still tells a person that its display cannot be opened.
#include "platform/display/display_start.h"

namespace {

[[maybe_unused]] const bool g_displayCheckedAtStart = (tqv::display::CheckAtProgramStart(), true);

}  // namespace
