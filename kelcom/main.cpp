// Kelcom <unit path> <verb> [<caller window> | <monitor number> <caller window>]:
// carries out one communication verb of the configuration tool for one unit
// through Linkhub and reports to the calling window (KelcomMessages.h).
#include "kelcom/KelcomApp.h"

int main(int argc, char** argv) {
  kelcom::CKelcomApp app(kelcom::Arguments(argv, argv + argc));
  if (!app.InitInstance()) return 0;
  return app.Run();
}
