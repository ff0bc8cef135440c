// tqv-setup: creates or refreshes a machine.
//   tqv-setup [--machine DIR]
// DIR defaults to TQV_MACHINE, else the platform's default machine folder.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/fs/native_files.h"
#include "platform/machine/machine.h"
#include "tools/tqv-setup/setup_steps.h"

int main(int argc, char** argv) {
  std::string machine;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--machine" && i + 1 < argc) || a.rfind("--machine=", 0) == 0) {
      machine = a == "--machine" ? argv[++i] : a.substr(10);
      // An empty folder (a script's unset variable) would be the default
      // machine, made or refreshed where nobody named it.
      if (machine.empty()) {
        std::cerr << "tqv-setup: --machine needs a folder (usage: tqv-setup [--machine DIR])\n";
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: tqv-setup [--machine DIR]\n"
                   "Creates or refreshes the machine in DIR (default: $TQV_MACHINE).\n"
                   "Run it again on a machine that was moved or copied: it makes the machine whole\n"
                   "where it now lies.\n";
      return 0;
    } else {
      std::cerr << "tqv-setup: unknown argument '" << a << "' (usage: tqv-setup [--machine DIR])\n";
      return 2;
    }
  }
  if (!machine.empty()) {
    ::setenv("TQV_MACHINE", tqv::fs::AbsolutePath(machine).c_str(), 1);
    tqv::machine::Reset();
  }
  // What can be known before anything is made is asked first: a folder
  // refused leaves nothing behind.
  const std::string folder = tqv::machine::NamedFolder();
  if (const std::string why = tqv::machine::WhyNoMachineIn(folder); !why.empty()) {
    std::cerr << "tqv-setup: no machine can be made in " << folder << ": " << why << "; nothing was made\n";
    return 1;
  }
  // The one program that makes a machine; every other program refuses a
  // folder that is not one.
  if (!tqv::machine::Create()) {
    std::cerr << "tqv-setup: cannot make the machine folder " << folder << "\n";
    return 1;
  }
  std::cout << "machine: " << tqv::machine::Root() << "\n";
  std::string report;
  bool ok = tqv::setup::RunSetup(report);
  std::cout << report;
  return ok ? 0 : 1;
}
