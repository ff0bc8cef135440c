// QRBBus, the bus DDE server: the command line becomes the server's
// defaults (an interface string, or "/D:" with the configuration file), and
// the toolkit runs the server on this thread until its window closes.
#include <cstdio>
#include <string>

#include "qrbbus/server/qrb_server.h"
#include "qrbbus/server/server_menu.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine == "--help" || commandLine == "-h" || commandLine == "/?") {
    std::printf("usage: QRBBus [/D:CONFIGURATION-FILE] [INTERFACE-STRING] | -install | -remove\n");
    return 0;
  }
  qrbbus::RegisterServerResources();
  qrbbus::QrbServer server(commandLine);
  return server.Run();
}
