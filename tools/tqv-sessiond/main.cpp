// tqv-sessiond: the desktop session broker of one machine folder. Started on
// demand by the first process that needs the session; ends itself shortly
// after its last client has gone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process/number_argument.h"
#include "platform/process/usage.h"
#include "platform/session/session.h"

namespace {
constexpr char kUsage[] =
    "usage: tqv-sessiond [--idle-ms N]\n"
    "The desktop session broker of the machine named by TQV_MACHINE, started by the first process\n"
    "that needs the session; ends N ms (default 1000) after its last client has gone.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  int idleMs = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--idle-ms") == 0 && i + 1 < argc) {
      const auto n = tqv::process::NumberArgument("tqv-sessiond", argv[i], argv[i + 1], 0, INT32_MAX);
      if (!n) return 2;
      idleMs = static_cast<int>(*n);
      ++i;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (idleMs < 50) idleMs = 50;
  return tqv::session::RunBroker(idleMs);
}
