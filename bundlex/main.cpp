// Bundlex: one zip, unzip or conversion job per start, described by the job
// file "Bundlex.ini"; the single command-line word names the caller. The
// window titled "Bundlex" lives while the job runs; the log says how the job
// went, and the exit code whether it ran through: 0, else 1.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bundlex/job.h"
#include "bundlex/status.h"
#include "bundlex/window.h"
#include "platform/com/apartment.h"
#include "platform/display/display_start.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/process/usage.h"
#include "platform/session/late_window.h"

namespace {
constexpr char kUsage[] =
    "usage: Bundlex WORD\n"
    "Carries out the one zip, unzip or conversion job that Bundlex.ini in the\n"
    "program's folder describes; WORD names the caller (ZTX: the evaluator,\n"
    "MVN: the upload program). How the job went is written to its log.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  // A folder named as the machine that is none ends the program here, with
  // the platform's message and exit code 2, before any file is touched.
  tqv::machine::Root();
  bundlex::JobEnvironment env;
  // The whole command line after the program is the word.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) env.word += ' ';
    env.word += argv[i];
  }
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  env.programDir = tqv::fs::ParentOf(self);

  const bundlex::JobOutline outline = bundlex::OutlineJob(env);
  // The window is made, and later destroyed, by a thread of its own beside
  // the job, and only once the job has lasted a while: its callers look for
  // it after a second's wait, and a job that ends sooner needs no session.
  // A job that ends at once does without the thread too (a thread's start
  // and end cost a short conversion a fifth of its time). Without a display
  // the window goes only into a session that runs (its callers run one);
  // a job run from a shell or a script starts none.
  std::optional<tqv::session::LateWindow> window;
  if (!outline.endsAtOnce)
    window.emplace(BundlexWindowOpen, BundlexWindowClose,
                   tqv::display::Wanted() ? tqv::session::LateWindowSession::kStartSession
                                          : tqv::session::LateWindowSession::kRunningSessionOnly);
  CoInitialize(nullptr);
  const std::string status = bundlex::RunJob(env);
  CoUninitialize();
  const int code = bundlex::IsOk(status) ? 0 : 1;
  // The job is done: a window still being made is not waited for (a session
  // slow to start or to answer would hold up the end by seconds).
  if (window && !window->EndForExit()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
