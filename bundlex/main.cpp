// Bundlex: one zip, unzip or conversion job per start, described by the job
// file "Bundlex.ini"; the single command-line word names the caller. The
// window titled "Bundlex" lives from start to end; nothing but the log says
// how the job went, and the exit code carries nothing.
#include <string>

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

  BundlexWindowOpen();
  CoInitialize(nullptr);
  bundlex::RunJob(env);
  CoUninitialize();
  BundlexWindowClose();
  return 0;
}
