// Movan, the upload program: polls the stations of a project tree and
// uploads what their units hold and the project lacks. The command line is
// the arguments joined by blanks; the exit code is always 0.
#include <string>

#include "movan/program/app.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return MVApp_Run(commandLine);
}
