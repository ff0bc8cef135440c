// The zone plotter double for the client's tests: started as "Hexmire" from
// the zone plotter's folder, it appends one line to "hexmire-double.txt" in
// the machine folder (its argument count) and ends. Tests copy it into the
// folder they name in Hexmirepath; the machine set-up never installs it.
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char**) {
  const char* machine = std::getenv("TQV_MACHINE");
  if (!machine) return 1;
  std::ofstream out(std::string(machine) + "/hexmire-double.txt", std::ios::app);
  out << "started with " << (argc - 1) << " arguments\n";
  return 0;
}
