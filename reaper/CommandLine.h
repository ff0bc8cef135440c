#pragma once
// Reaper's command line: empty (or blanks only) starts the window; else it
// must be a number of milliseconds, rounded to a whole number with halves
// going to the even neighbour, from 1 to 65535, after which all listed
// processes are ended without a window. Anything else gets the "Argument
// error" box.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace reaper {

inline constexpr char kArgumentErrorTitle[] = "Argument error";
// The box's five lines joined by CR LF.
std::string ArgumentErrorText();

// The command line as the program got it: its arguments joined by blanks.
std::string CommandLineOf(const std::vector<std::string>& arguments);
bool IsBlankCommandLine(std::string_view commandLine);
// The delay in milliseconds; nullopt when the text is no number in range.
std::optional<UINT> DelayOf(std::string_view commandLine);

}  // namespace reaper
