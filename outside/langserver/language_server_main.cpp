// LanguageServer: the resource text server as a local COM server.
//   LanguageServer -Embedding     serve (started by COM); ends when idle
//   LanguageServer -RegServer     write the class entries
//   LanguageServer -UnregServer   remove them
#include <cstdio>

#include "outside/langserver/class_registration.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/session/com_local.h"

namespace {

int Serve() {
  if (FAILED(CoInitialize(nullptr))) return 3;
  tqv::session::com::StartIdleMonitor(100);
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_LanguageServer, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
    CoUninitialize();
    return 3;
  }
  int code = tqv::session::com::RunServerLoop(1000);
  CoRevokeClassObject(cookie);
  factory.Reset();
  CoUninitialize();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  auto registration = tqv::langserver::LanguageServerRegistration(
      tqv::com::ModulePathOf(reinterpret_cast<const void*>(&Serve)));
  switch (tqv::com::FindServerSwitch(argc, argv)) {
    case tqv::com::ServerSwitch::RegServer: return FAILED(tqv::com::RegisterServerClass(registration)) ? 1 : 0;
    case tqv::com::ServerSwitch::UnregServer: return FAILED(tqv::com::UnregisterServerClass(registration)) ? 1 : 0;
    default: break;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-Embedding" || a == "/Embedding") return Serve();
  }
  std::fprintf(stderr, "usage: LanguageServer -Embedding | -RegServer | -UnregServer\n");
  return 2;
}
