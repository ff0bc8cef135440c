#pragma once
// The upload program's start: the keyword of its command line, the
// registry values under Krt740 (read with MVReg_ReadValue of state/), the settings file MOVAN.INI (or the remote
// list mode's built-in names), the folders derived from them, and the move
// to the start level in the project tree.
#include <string>

// Interprets the command line (the arguments joined by blanks): run mode,
// scope, unit mode and the "UNIT:" fields.
void MVInit_ParseCommandLine(const std::string& commandLine);
// The version number of a registry "Version" text "a-b": a + b; "" gives 1.3.
double MVInit_VersionNumber(const std::string& text);
// Reads MOVAN.INI; 0 (message 10 and the path) when it cannot be opened.
int MVInit_ReadSettings(const std::string& path);
// The remote list mode's built-in names.
void MVInit_ApplyRemoteListNames();
// The whole start-up; nonzero on success (every failure's text goes to the
// event log).
int MVInit_InitProgram();
