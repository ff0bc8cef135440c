#include "QmtStart/starterlib/SecondStart.h"

#include <chrono>
#include <thread>

#include "QmtStart/starterlib/StarterMessages.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/session/window_lookup.h"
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

namespace {

// How long a second start waits for a running starter that did not take its
// command line (it was ending) to be gone before it gives up.
constexpr auto kGoneWait = std::chrono::seconds(10);

// Polls until the window is gone, at most kGoneWait; true once it is gone.
bool WaitUntilGone(HWND window) {
  const auto deadline = std::chrono::steady_clock::now() + kGoneWait;
  while (IsWindow(window) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !IsWindow(window);
}

}  // namespace

HandOver HandOverToRunningStarter(const char* frameTitle, std::string_view commandLine) {
  const std::string text(commandLine);
  for (;;) {
    HWND running = FindWindowA(nullptr, frameTitle);
    if (!running) return HandOver::kNoneRunning;
    ATOM atom = text.size() <= kMaxHandOverLength ? GlobalAddAtomA(text.c_str()) : 0;
    if (!atom) {
      MessageBoxA(nullptr, "The command line is too long to hand over to the running program.", "ERROR",
                  MB_OK | MB_ICONSTOP);
      return HandOver::kTooLong;
    }
    // The running starter answers 1 once it has taken the command line over.
    if (SendMessageA(running, WM_QMT_NEW_STARTER, 0, static_cast<LPARAM>(atom) << 16) == 1)
      return HandOver::kHandedOver;
    // No "taken" answer. A starter that took the text (it deletes the atom)
    // and went before answering has the command: it is not run twice.
    if (GlobalFindAtomA(text.c_str()) != atom) return HandOver::kHandedOver;
    // Not taken: it died or was ending. Once that starter is gone this start
    // runs the command itself.
    GlobalDeleteAtom(atom);
    if (!WaitUntilGone(running)) {
      MessageBoxA(nullptr, "The running program did not take the command line over.", "ERROR", MB_OK | MB_ICONSTOP);
      return HandOver::kNotTaken;
    }
  }
}

std::string TakeHandedOverText(LPARAM lParam) {
  ATOM atom = static_cast<ATOM>((static_cast<std::uint64_t>(lParam) >> 16) & 0xFFFF);
  char buffer[1025] = {};
  UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
  GlobalDeleteAtom(atom);
  return std::string(buffer, n);
}

}  // namespace starter
