#pragma once
// The Dorvix stand-in: started as "Dorvix <unit path> <window>", it posts
// KM_DONE (1524, wParam 1, lParam 0) to the window (a decimal handle) and
// ends. What it saw and did goes to dorvix/transcript.txt in the machine
// folder, one line a start: "Dorvix" and each argument in brackets, then
// "posted KM_DONE", "told not to post" or "no window". A test tells it not
// to post with the line "Post=0" in dorvix/control.txt.
#include <string>
#include <vector>

namespace tqv::dorvix {

inline constexpr unsigned kDoneMessage = 1524;

// The native folder of its files (in the machine folder).
std::string DorvixFolder();

// Runs one start (args without the program); the process's exit code:
// 0 when KM_DONE was posted or not wanted, 1 for wrong arguments or a window
// that cannot be reached.
int Run(const std::vector<std::string>& args);

}  // namespace tqv::dorvix
