#pragma once
// A whole number typed into a field of the evaluator's dialogs (the Zoom
// percentage, the Go to Time milliseconds, the merge offsets), checked
// before the command that takes it as a number runs.
#include <string_view>

// 1 when the text is a whole number (blanks around it, a sign before it;
// 64 bits, as the kit hands it over: each command says or limits one
// beyond its own bounds); else a box says so and 0: the dialog stays with
// what was typed. The kit would hand the command the text's
// leading number ("1,5" as 1, "abc" as 0) without a word.
long DistWinTypedWhole(std::string_view text);
