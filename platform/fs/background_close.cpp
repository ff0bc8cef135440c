#include "platform/fs/background_close.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tqv::fs {
namespace {

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kHelpers = true;

// The helper calls the kernel directly: no library function, so nothing to
// bind lazily and no errno to write (errno is the calling thread's, whose
// memory the helper shares).
inline long Kernel(long number, long a, long b, long c) {
#if defined(__x86_64__)
  long result;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return result;
#else
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
  return x0;
#endif
}
#else
constexpr bool kHelpers = false;
inline long Kernel(long, long, long, long) { return -1; }
#endif

constexpr std::size_t kStackBytes = 64 * 1024;

// What a helper is given, at the low end of its stack's mapping; worked
// out by the caller, so that the helper only reads it.
struct HelperArgs {
  int file;  // the descriptor to close last
  int wake;  // a pipe's read end: ends once the caller has let go of the file
  long others[3][2];  // the ranges of every other descriptor
};

// A helper's stack: the child runs on it until it ends, so it is unmapped
// only once the child has been reaped.
struct Helper {
  int pidfd;
  void* stack;
};

std::mutex g_mutex;
std::vector<Helper> g_helpers;  // under g_mutex
int g_started = 0;              // under g_mutex

// Runs in the helper, on its own stack, in memory it shares with the
// caller's process: it reads its arguments and makes system calls, nothing
// more (every function it calls is this file's own, called directly).
int HelperMain(void* argument) {
  const HelperArgs* args = static_cast<const HelperArgs*>(argument);
  // Everything else the caller held when the helper was made is let go of
  // at once (a socket or pipe must not stay open for the helper's sake).
  for (const auto& range : args->others)
    if (range[0] <= range[1]) Kernel(SYS_close_range, range[0], range[1], 0);
  char byte;
  while (Kernel(SYS_read, args->wake, reinterpret_cast<long>(&byte), 1) > 0) {
  }
  // Now the last reference to the file.
  Kernel(SYS_close, args->file, 0, 0);
  return 0;
}

// Reaps the helpers that have ended (the caller holds g_mutex).
void Reap() {
  std::erase_if(g_helpers, [](const Helper& h) {
    siginfo_t info{};
    const int r = ::waitid(P_PIDFD, static_cast<id_t>(h.pidfd), &info, WEXITED | WNOHANG);
    // ECHILD: reaped by someone else, so it has ended too.
    const bool ended = (r == 0 && info.si_pid != 0) || (r < 0 && errno == ECHILD);
    if (!ended) return false;
    ::close(h.pidfd);
    ::munmap(h.stack, kStackBytes);
    return true;
  });
}

bool WorthAHelper(int fd, std::uint64_t from) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_nlink == 0 && static_cast<std::uint64_t>(st.st_size) >= from;
}

// Makes a helper that holds its own copy of `fd`; false when none can be made.
bool StartHelper(int fd) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return false;
  void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    ::close(wake[0]);
    ::close(wake[1]);
    return false;
  }
  auto* args = static_cast<HelperArgs*>(stack);
  const long low = std::min(fd, wake[0]);
  const long high = std::max(fd, wake[0]);
  *args = HelperArgs{fd, wake[0], {{0, low - 1}, {low + 1, high - 1}, {high + 1, long{~0u}}}};
  // The helper starts with every signal blocked: no handler of this
  // process ever runs on its stack.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  int pidfd = -1;
  const int pid = ::clone(HelperMain, static_cast<char*>(stack) + kStackBytes, CLONE_VM | CLONE_PIDFD | SIGCHLD,
                          args, &pidfd);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(wake[0]);
  if (pid < 0) {
    ::close(wake[1]);
    ::munmap(stack, kStackBytes);
    return false;
  }
  // The helper's copy is now the only one left once this one and the
  // write end are closed: it wakes and closes it.
  ::close(fd);
  ::close(wake[1]);
  g_helpers.push_back(Helper{pidfd, stack});
  ++g_started;
  return true;
}

}  // namespace

bool CloseInBackground(int fd, std::uint64_t from) {
  if (fd < 0) return false;
  if (kHelpers && WorthAHelper(fd, from)) {
    std::lock_guard lock(g_mutex);
    Reap();
    if (StartHelper(fd)) return true;
  }
  ::close(fd);
  return false;
}

int BackgroundClosesStarted() {
  std::lock_guard lock(g_mutex);
  return g_started;
}

int BackgroundClosesRunning() {
  std::lock_guard lock(g_mutex);
  Reap();
  return static_cast<int>(g_helpers.size());
}

}  // namespace tqv::fs
