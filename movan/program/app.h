#pragma once
// The program around the areas: the hidden window "MOVAN - Autopoll in
// progress" of class "MOVAN" with its 500 ms timer, the message pump that
// every wait uses, the main loop that polls station after station, and the
// shutdown. A WM_COMMAND 101 to the window from any program stops it.
#include <string>

// Runs the program for the command line; returns 0 (the exit code).
int MVApp_Run(const std::string& commandLine);
// The program's wait, installed as the run state's hook: dispatches one
// waiting message (seconds <= 0) or messages until that many calendar
// seconds have passed; 0 when the quit flag is set, else 1.
int MVApp_Pump(int seconds);
void MVApp_Shutdown();

inline constexpr unsigned kMVCommandStop = 101;
inline constexpr unsigned kMVCommandIgnored = 102;
