#include "QmtStart/starterlib/SecondStart.h"

#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/ui/ui.h"

namespace starter {

std::string CommandLineOf(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return commandLine;
}

HandOver HandOverToRunningStarter(const char* frameTitle, std::string_view commandLine) {
  HWND running = FindWindowA(nullptr, frameTitle);
  if (!running) return HandOver::kNoneRunning;
  const std::string text(commandLine);
  ATOM atom = text.size() <= kMaxHandOverLength ? GlobalAddAtomA(text.c_str()) : 0;
  if (!atom) {
    MessageBoxA(nullptr, "The command line is too long to hand over to the running program.", "ERROR",
                MB_OK | MB_ICONSTOP);
    return HandOver::kTooLong;
  }
  SendMessageA(running, WM_QMT_NEW_STARTER, 0, static_cast<LPARAM>(atom) << 16);
  return HandOver::kHandedOver;
}

std::string TakeHandedOverText(LPARAM lParam) {
  ATOM atom = static_cast<ATOM>((static_cast<std::uint64_t>(lParam) >> 16) & 0xFFFF);
  char buffer[1025] = {};
  UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
  GlobalDeleteAtom(atom);
  return std::string(buffer, n);
}

}  // namespace starter
