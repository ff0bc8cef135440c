// Messenger: the remote message box and progress window as a local COM server.
//   Messenger -Embedding     serve (started by COM); ends when idle
//   Messenger -RegServer     write the class entries
//   Messenger -UnregServer   remove them
#include "outside/messenger/class_registration.h"
#include "outside/messenger/messenger_object.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(argc, argv,
                                            {&tqv::messenger::MessengerRegistration, &tqv::messenger::NewMessengerFactory});
}
