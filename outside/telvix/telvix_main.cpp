// Telvix: "Telvix D" dials the station of the current folder, "Telvix H"
// hangs its line up; the result goes to MDM-RES.TMP there.
#include <string>

#include "outside/telvix/telvix.h"
#include "platform/fs/file_api.h"

int main(int argc, char** argv) {
  char folder[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  telvix::Run(argc > 1 ? argv[1] : "", std::string(folder, n));
  return 0;
}
