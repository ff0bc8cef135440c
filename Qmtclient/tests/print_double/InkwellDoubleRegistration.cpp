/*
 * Points the InkwellBase class at the double's shared library and registers it, and reads and
 * writes the double's two files in the machine folder: the call record it appends to and the
 * script it answers from.
 */
#include "Qmtclient/tests/print_double/InkwellDouble.h"

#include <filesystem>
#include <fstream>

#include "inkwell/inkwell.h"
#include "platform/machine/machine.h"

namespace qmt::testing {

tqv::com::ClassRegistration InkwellDoubleRegistration(const std::filesystem::path& libraryFolder) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_InkwellBase;
  r.description = "InkwellBase Class (test double)";
  r.localServer = false;
  // The server is libraryFolder joined with "InkwellDouble.so", loaded in-process since
  // localServer is false.
  r.serverPath = (libraryFolder / kInkwellDoubleFileName).string();
  r.threadingModel = "Apartment";
  return r;
}

HRESULT RegisterInkwellDouble(const std::filesystem::path& libraryFolder) {
  return tqv::com::RegisterServerClass(InkwellDoubleRegistration(libraryFolder));
}

std::vector<std::string> InkwellDoubleCalls() {
  std::vector<std::string> lines;
  // If the double has recorded nothing yet, the file is missing, the stream fails and the list
  // comes back empty.
  std::ifstream in(std::filesystem::path(tqv::machine::Root()) / "print-double.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ScriptInkwellDouble(const std::vector<std::string>& lines) {
  // Truncating replaces any earlier script, so an empty list leaves the double on its defaults.
  std::ofstream out(std::filesystem::path(tqv::machine::Root()) / "print-double-script.txt", std::ios::trunc);
  for (const auto& line : lines) out << line << "\n";
}

}  // namespace qmt::testing
