// LanguageServer: the resource text server as a local COM server.
//   LanguageServer -Embedding     serve (started by COM); ends when idle
//   LanguageServer -RegServer     write the class entries
//   LanguageServer -UnregServer   remove them
#include "outside/langserver/class_registration.h"
#include "outside/langserver/language_server_object.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(
      argc, argv, {&tqv::langserver::LanguageServerRegistration, &tqv::langserver::NewLanguageServerFactory});
}
