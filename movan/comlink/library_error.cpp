/*
 * Reports a call to an abstract operation in a blocking message box, then ends the process with
 * exit code 1.
 */
#include "movan/comlink/library_error.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/ui.h"

namespace movan {

void LibraryError(const char* unit, int line) {
  char text[128];
  std::snprintf(text, sizeof text, "Pure Virtual function called @%s,%d\nUnable to continue execution", unit, line);
  MessageBoxA(nullptr, text, "Library Error", MB_OK);
  std::exit(1);
}

}  // namespace movan
