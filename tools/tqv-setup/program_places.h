#pragma once
// Where set-up places the suite's programs on the machine (the folders come
// from the registry values their callers read, so a changed value moves the
// program with it), and the freedesktop entries through which a person
// starts the windowed ones in their folders.
#include <string>
#include <vector>

#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

struct ProgramPlace {
  std::string folder;                // Windows form
  std::string program;               // the program's name there ("Hexmire")
  std::vector<std::string> besides;  // built files the program needs in its folder
  const char* title = nullptr;       // a person starts it: the desktop entry's name
  std::string built;                 // the built program placed under that name; empty: the same name
};

// Every place, in the order they are made (steps_programs.cpp).
std::vector<ProgramPlace> ProgramPlaces();
// The folder of the machine's shared libraries and session broker (Windows
// form): the system folder, where every installed program's run path points.
std::string LibraryFolder();
// Where set-up installs a program (the first of its places) or a library
// (Windows form); the programs step places them before the steps that
// register them run. "" for a program set-up does not place.
std::string InstalledProgram(const std::string& program);
std::string InstalledLibrary(const std::string& fileName);
// The machine's folder of desktop entries, "applications" in the machine folder.
std::string DesktopEntriesFolder();
// One entry "tqv-<program>.desktop" per place with a title, written when
// missing: it starts the installed program on this machine in its folder
// (desktop_entries.cpp).
StepResult WriteDesktopEntries(const std::vector<ProgramPlace>& places);

}  // namespace tqv::setup
