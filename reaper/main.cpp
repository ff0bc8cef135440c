// Reaper: ends the running processes of the parameter tool, of the
// configuration tool and of listed system programs, from its window or,
// with a delay in milliseconds on the command line, unattended.
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/session/queue.h"
#include "platform/ui/ui.h"
#include "reaper/CommandLine.h"
#include "reaper/ProcessWindow.h"

int main(int argc, char** argv) {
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
