// Reaper: ends the running processes of the parameter tool, of the
// configuration tool and of listed system programs, from its window or,
// with a delay in milliseconds on the command line, unattended.
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/process/usage.h"
#include "platform/session/queue.h"
#include "platform/ui/ui.h"
#include "reaper/CommandLine.h"
#include "reaper/ProcessWindow.h"

namespace {
constexpr char kUsage[] =
    "usage: Reaper [DELAY-MS]\n"
    "Ends the running programs of the parameter tool and the configuration\n"
    "tool named in its list. With no argument it shows its window; with a\n"
    "delay in milliseconds (1 to 65535) it ends them after that delay\n"
    "without a window.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  reaper::ReaperState state;
  reaper::CProcessWindow form(state, tqv::fs::ParentOf(self));
  if (!form.Create()) return 1;
  form.Load(reaper::CommandLineOf(std::vector<std::string>(argv + 1, argv + argc)));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (IsWindow(form.Window()) && IsDialogMessageA(form.Window(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
