// The zone plotter program: one application object, its start, its loop.
// The program takes nothing from its command line.
#include "hexmire/App.h"

int main() {
  hexmire::CHexmireApp app;
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 0;
  }
  return app.Run();
}
