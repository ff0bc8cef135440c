// Helper program of the process tests.
//   process_child write FILE CODE ARGS...  writes its arguments, current
//       folder, TQV_SHOW_STATE and TQV_TEST_VAR to FILE, one per line, and
//       exits with CODE
//   process_child sleep MS                  sleeps, then exits with 0
//   process_child touch MB                  fills MB mebibytes, then exits with 0
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "write") {
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 100;
    for (int i = 0; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
    char cwd[4096];
    std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "");
    const char* show = std::getenv("TQV_SHOW_STATE");
    const char* var = std::getenv("TQV_TEST_VAR");
    std::fprintf(f, "show=%s\nvar=%s\n", show ? show : "", var ? var : "");
    std::fclose(f);
    return std::atoi(argv[3]);
  }
  if (argc == 3 && std::string(argv[1]) == "sleep") {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "touch") {
    const size_t bytes = static_cast<size_t>(std::atoi(argv[2])) << 20;
    volatile char* p = static_cast<volatile char*>(std::malloc(bytes));
    if (!p) return 100;
    for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    return 0;
  }
  return 99;
}
