#pragma once
// The debugger output of the platform (OutputDebugString). With no debugger
// on Linux, a text goes to the file that TQV_DEBUG_OUTPUT names (appended
// whole, as the text is, so CR LF in it stay) and to the capture a test
// installed; with neither it goes nowhere, as on a machine without a
// debugger. Texts are data, never formats.
#include <functional>
#include <string_view>

void OutputDebugStringA(const char* text);

namespace tqv::log {

void OutputDebug(std::string_view text);
// Every later text also goes to capture (null removes it); for tests.
void SetDebugOutputCapture(std::function<void(std::string_view)> capture);

}  // namespace tqv::log
