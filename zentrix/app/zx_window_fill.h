#pragma once
// Filling a disturbance window: a free window slot takes set n, the window
// gets its title, scroll bar and time scale, and the rows and signals come
// from the named template. Sits above the window tables (zx_window.h), the
// templates and the scrolling it puts together.
#include <string_view>

// Fills window n from its set and the named template: 0, or 1 after a
// failure (the window is freed again). A window already filled: 0.
int ZXwinFill(int n, std::string_view templateName);
