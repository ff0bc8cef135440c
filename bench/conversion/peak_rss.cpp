// Runs a program and writes its peak resident size in kB (ru_maxrss) to a
// file: conversion_peak_rss FILE PROGRAM [ARGS...]; exits with the
// program's code. A forked child starts out counting the resident pages of
// the process that forked it, and its peak keeps them through exec: started
// from a benchmark, a small program would show the benchmark's own size.
// Started from this small process, the peak is the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 2;
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f || std::fprintf(f, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(f) != 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
