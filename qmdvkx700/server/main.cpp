// QmdVkx700: the relay parameter module as a local COM server.
//   QmdVkx700 [-Embedding]      serve; ends when the last object is gone
//   QmdVkx700 -RegServer        write the class entries and exit
//   QmdVkx700 -UnregServer      remove them and exit
#include "platform/session/local_server_main.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/ServerRegistration.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv, {&qmd::ModuleClassRegistration, &qmd::NewModuleFactory});
}
