// tqv-sessiond: the desktop session broker of one machine folder. Started on
// demand by the first process that needs the session; ends itself shortly
// after its last client has gone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/session/session.h"

int main(int argc, char** argv) {
  int idleMs = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--idle-ms") == 0 && i + 1 < argc) {
      idleMs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tqv-sessiond [--idle-ms N]\n");
      return 2;
    }
  }
  if (idleMs < 50) idleMs = 50;
  return tqv::session::RunBroker(idleMs);
}
