// Bundlex: one zip, unzip or conversion job per start, described by the job
// file "Bundlex.ini"; the single command-line word names the caller. The
// window titled "Bundlex" lives while the job runs; the log says how the job
// went, and the exit code whether it ran through: 0, else 1.
//
// Built twice from this file: "Bundlex" linked whole, so that the
// evaluator's conversions start as fast as a program can, and
// "BundlexShared" on the platform's shared libraries, beside it, which
// carries out every run that needs a library loaded.
#include <optional>
#include <string>

#include "bundlex/job.h"
#include "bundlex/status.h"
#include "bundlex/window.h"
#include "platform/com/apartment.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/process/usage.h"
#include "platform/session/late_window.h"

#ifdef TQV_WHOLE_PROGRAM
#include <cstdio>

#include "platform/base/win_errors.h"
#include "platform/display/display_start.h"
#include "platform/process/process.h"
#endif

namespace {
constexpr char kUsage[] =
    "usage: Bundlex WORD\n"
    "Carries out the one zip, unzip or conversion job that Bundlex.ini in the\n"
    "program's folder describes; WORD names the caller (ZTX: the evaluator,\n"
    "MVN: the upload program). How the job went is written to its log.\n";

#ifdef TQV_WHOLE_PROGRAM
// This build loads no library: a person's start (its display is checked
// through Xlib) and a job that needs one go on as the shared build, in
// this same process, so that the caller waits for and reads the exit code
// of the one process it started. Returns only when that cannot be done.
void GoOnAsSharedBuild(const bundlex::JobEnvironment& env, char** argv) {
  const std::string shared = tqv::fs::Join(env.programDir, "BundlexShared");
  const auto native = tqv::fs::ToNative(shared);
  if (native) tqv::process::RunProgramInThisProcess(*native, argv);
  std::fprintf(stderr, "Bundlex: cannot run %s (error %u); the job needs it\n", shared.c_str(),
               native ? static_cast<unsigned>(GetLastError()) : static_cast<unsigned>(ERROR_PATH_NOT_FOUND));
}
#endif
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
#ifdef TQV_WHOLE_PROGRAM
  if (tqv::display::CheckedAtProgramStart() || !outline.loadsNoLibrary) {
    GoOnAsSharedBuild(env, argv);
    return 1;
  }
#endif

  // The window is made, and later destroyed, by a thread of its own beside
  // the job, and only once the job has lasted a while: its callers look for
  // it after a second's wait, and a job that ends sooner needs no session.
  // A job that ends at once does without the thread too (a thread's start
  // and end cost a short conversion a fifth of its time).
  std::optional<tqv::session::LateWindow> window;
  if (!outline.endsAtOnce) window.emplace(BundlexWindowOpen, BundlexWindowClose);
  CoInitialize(nullptr);
  const std::string status = bundlex::RunJob(env);
  CoUninitialize();
  if (window) window->End();
  return bundlex::IsOk(status) ? 0 : 1;
}
