/*
 * Runs a local COM server program: a help switch prints the usage and returns 0 before COM is
 * touched; otherwise COM is initialised, the class's registry entries are built from this
 * program's own path, and the switch picks one of three paths: write the entries, remove them, or
 * serve. Serving makes the class factory, registers it for multiple use, and enters the server
 * loop only if AnnouncedClassObject accepts the registration cookie; otherwise it revokes it and
 * ends with 0. CoUninitialize runs on every path once CoInitialize has succeeded.
 */
#include "platform/session/local_server_main.h"

#include <cstdio>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/session/com_local.h"

namespace tqv::session::com {
namespace {

std::string ProgramPath() {
  char path[4096] = {};
  // n is the number of characters copied, so the string stops before the terminating zero; a
  // failure gives 0 and an empty path.
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") return true;
  }
  return false;
}

void PrintUsage(const char* program) {
  std::printf(
      "usage: %s -RegServer | -UnregServer | -Embedding\n"
      "A local COM server, started by COM when a client creates its class.\n"
      "  -RegServer    write the class's registry entries and exit\n"
      "  -UnregServer  remove them and exit\n"
      "  -Embedding    serve until no client holds an object (what COM passes)\n"
      "Switches may also begin with \"/\" and are compared without case.\n",
      program);
}

int Serve(const tqv::com::ClassRegistration& registration, const LocalServerClass& server) {
  StartIdleMonitor(server.idleMs);
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(server.newFactory());
  DWORD cookie = 0;
  // Nothing is registered yet, so nothing is revoked; 3 is the same exit code LocalServerMain uses
  // when COM cannot start.
  if (!factory) return 3;
  if (FAILED(CoRegisterClassObject(registration.clsid, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie)))
    return 3;
  if (!AnnouncedClassObject(cookie)) {
    // Another server of the machine serves the class: the activation that
    // started this one finds it there, and this one ends.
    CoRevokeClassObject(cookie);
    return 0;
  }
  // The loop's result becomes the exit code; the class object stays registered until the loop has
  // returned.
  int code = RunServerLoop(server.pauseMs, server.preTranslate);
  CoRevokeClassObject(cookie);
  return code;
}

}  // namespace

int LocalServerMain(int argc, char** argv, const LocalServerClass& server) {
  if (AsksForHelp(argc, argv)) {
    PrintUsage(argc > 0 ? argv[0] : "server");
    return 0;
  }
  if (FAILED(CoInitialize(nullptr))) return 3;
  tqv::com::ClassRegistration registration = server.registration(ProgramPath());
  int code = 0;
  // Any result other than RegServer or UnregServer, including no switch at all, leads to serving.
  const tqv::com::ServerSwitch found =
      server.findSwitch ? server.findSwitch(argc, argv) : tqv::com::FindServerSwitch(argc, argv);
  switch (found) {
    case tqv::com::ServerSwitch::RegServer:
      code = FAILED(tqv::com::RegisterServerClass(registration)) ? 1 : 0;
      break;
    case tqv::com::ServerSwitch::UnregServer:
      code = FAILED(tqv::com::UnregisterServerClass(registration)) ? 1 : 0;
      break;
    default:
      code = Serve(registration, server);
      break;
  }
  CoUninitialize();
  return code;
}

}  // namespace tqv::session::com
