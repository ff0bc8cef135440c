// Linkhub: the communication manager as a local COM server.
//   Linkhub -Embedding     serve (started by COM); ends when idle
//   Linkhub -RegServer     write the class entries
//   Linkhub -UnregServer   remove them
#include "outside/linkhub/class_registration.h"
#include "outside/linkhub/linkhub_object.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv, {&tqv::linkhub::LinkhubRegistration, &tqv::linkhub::NewLinkhubFactory});
}
