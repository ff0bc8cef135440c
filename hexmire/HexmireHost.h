#pragma once
// What the zone plotter's model needs of the program around it: the main
// window (owner of message boxes and holder of the menu), the resource text
// server, the flag that a file dialog is open, the message boxes and the
// developer log. The application object fills the host at start; the model
// reads it. One host per process; tests reset it.
#include <string>

#include "platform/ui/ui.h"

struct ILanguageServer;
class CDebug;

namespace hexmire {

struct HexmireHost {
  // The frame window; null until the frame exists. Message boxes are owned
  // by it and the menu functions work on its menu.
  HWND mainWindow = nullptr;
  // The resource text server; null when it could not be created. Not owned:
  // the application creates and releases it.
  ILanguageServer* textServer = nullptr;
  // 1 while the Open faults or Save RIO file dialog is open: loading waits.
  int fileDialogOpen = 0;
};

// The process's host.
HexmireHost& Host();
// Empties the host (tests).
void ResetHostForTests();

// A message box owned by the main window, captioned with the program's name
// (own text 57344); the button pressed.
int MessageBox(const std::string& text, UINT type);
// The same over a window of its own (a dialog that stays open after it).
int MessageBox(HWND owner, const std::string& text, UINT type);

// The plotter's developer log ("Hexmire.log" in the tool family's log
// folder, written while DeveloperStatus is on). Failures are logged as
// "FAILED --> <where>: <what>".
void LogFailure(const char* where, const std::string& what);

}  // namespace hexmire
