// Telvix: "Telvix D" dials the station of the current folder, "Telvix H"
// hangs its line up; the result goes to MDM-RES.TMP there.
#include <string>

#include "outside/telvix/telvix.h"
#include "platform/fs/file_api.h"
#include "platform/machine/machine.h"
#include "platform/process/usage.h"

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv,
                                      "usage: Telvix D | H\n"
                                      "D dials the station of the current folder, H hangs its line up; the\n"
                                      "result goes to MDM-RES.TMP in the current folder.\n"))
    return 0;
  // It dials through the machine's modems: a folder that is not a machine
  // ends here, before the result file is written.
  tqv::machine::Root();
  char folder[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  telvix::Run(argc > 1 ? argv[1] : "", std::string(folder, n));
  return 0;
}
