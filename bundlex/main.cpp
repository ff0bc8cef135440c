// Bundlex: one zip, unzip or conversion job per start, described by the job
// file "Bundlex.ini"; the single command-line word names the caller. The
// window titled "Bundlex" lives from start to end; nothing but the log says
// how the job went, and the exit code carries nothing.
#include <future>
#include <string>
#include <thread>

#include "bundlex/job.h"
#include "bundlex/window.h"
#include "platform/com/apartment.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"

int main(int argc, char** argv) {
  bundlex::JobEnvironment env;
  // The whole command line after the program is the word.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) env.word += ' ';
    env.word += argv[i];
  }
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  env.programDir = tqv::fs::ParentOf(self);

  // The window is made, and later destroyed, by a thread of its own beside
  // the job: the job does not wait for the session's answers, and the run
  // ends only once the window is gone.
  std::promise<void> jobDone;
  std::thread window([done = jobDone.get_future()] {
    BundlexWindowOpen();
    done.wait();
    BundlexWindowClose();
  });
  CoInitialize(nullptr);
  bundlex::RunJob(env);
  CoUninitialize();
  jobDone.set_value();
  window.join();
  return 0;
}
