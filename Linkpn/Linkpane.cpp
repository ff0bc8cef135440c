// Linkpane: the communication setup, progress, message and debug windows of
// the communication manager, as a local COM server.
//   Linkpane -Embedding     serve (started by COM); ends 5 s after the last
//                           object and lock are gone, 1 s after revoking
//   Linkpane -RegServer     write the class, AppID and type library entries
//   Linkpane -UnregServer   remove them
#include "Linkpn/CommObj.h"
#include "Linkpn/LinkpaneRegistration.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  tqv::session::com::LocalServerClass server{&linkpane::LinkpaneRegistration, &linkpane::NewCommObjFactory};
  server.idleMs = 5000;
  server.pauseMs = 1000;
  return tqv::session::com::LocalServerMain(argc, argv, server);
}
