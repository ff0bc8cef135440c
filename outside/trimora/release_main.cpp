// TrimoraRelease: the SCADA system's data block release object (stand-in),
// a local COM server.
//   TrimoraRelease [-Embedding] | -RegServer | -UnregServer
#include "outside/trimora/trimora_standins.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv,
                                            {&tqv::trimora::ReleaseRegistration, &tqv::trimora::NewReleaseFactory});
}
