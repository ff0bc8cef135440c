// UpdateQMTInstance: the SCADA system's instance update object (stand-in),
// a local COM server.
//   UpdateQMTInstance [-Embedding] | -RegServer | -UnregServer
#include "outside/trimora/trimora_standins.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(
      argc, argv, {&tqv::trimora::UpdateInstanceRegistration, &tqv::trimora::NewUpdateInstanceFactory});
}
