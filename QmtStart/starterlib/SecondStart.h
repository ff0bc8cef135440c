#pragma once
// The starters run as a single instance: a second start hands its whole
// command line to the running starter (found by its exact frame title) as a
// global atom in WM_QMT_NEW_STARTER, sent, so it waits until the running
// starter has taken it over (answered 1), and then ends. A starter that dies
// or is ending does not take it: the second start looks again once that
// window is gone and, when none runs, goes on with the command itself.
#include <string>
#include <string_view>

#include "platform/session/handles.h"

namespace starter {

enum class HandOver {
  kNoneRunning,  // this start goes on
  kHandedOver,   // the running starter took the command line; end with 0
  kTooLong,      // more than an atom holds: refused with a box; end non-zero
  kNotTaken,     // a running starter refused it and stayed for 10 s: a box; end non-zero
};

// A global atom holds at most 255 characters.
inline constexpr std::size_t kMaxHandOverLength = 255;

// The program's arguments joined by single blanks: the command line a second
// start hands over.
std::string CommandLineOf(int argc, char** argv);

HandOver HandOverToRunningStarter(const char* frameTitle, std::string_view commandLine);

// The text of a handed-over atom (read up to 1024 characters), which is
// deleted; lParam is that of WM_QMT_NEW_STARTER.
std::string TakeHandedOverText(LPARAM lParam);

}  // namespace starter
