#include "platform/fs/turn_line.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tqv::fs::line {
namespace {

// The bytes: tickets from 2^62 on (a range of 2^55, a microsecond a step:
// more than a thousand years of the machine's running), pass marks 2^56
// further, the hold mark just before the tickets. All of them lie far
// beyond what any file holds.
constexpr int kTicketBits = 55;
constexpr off_t kTickets = off_t{1} << kTicketBits;
constexpr off_t kTicketBase = off_t{1} << 62;
constexpr off_t kPassBase = kTicketBase + (off_t{1} << 56);
constexpr off_t kHeldByte = kTicketBase - 1;

// A lock found: its bytes [start, end); end 0 when it reaches to the end of
// any file.
struct Found {
  off_t start = 0;
  off_t end = 0;
};

// Whether a lock of another open of the file lies in [start, start +
// length) that a lock of `type` would conflict with (F_WRLCK: any lock;
// F_RDLCK: a write lock).
bool LockIn(int fd, off_t start, off_t length, short type, Found* found = nullptr) {
  if (length <= 0) return false;
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return false;
  if (found) *found = {probe.l_start, probe.l_len == 0 ? 0 : probe.l_start + probe.l_len};
  return true;
}

bool Set(int fd, off_t at, short type) {
  struct flock mine {};
  mine.l_type = type;
  mine.l_whence = SEEK_SET;
  mine.l_start = at;
  mine.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &mine) == 0;
}

}  // namespace

Ticket TicketNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ns = std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
  return static_cast<Ticket>((ns >> 10) % (kTickets - 1)) + 1;
}

bool Join(int fd, Ticket ticket) { return Set(fd, kTicketBase + ticket, F_RDLCK); }

Ticket FirstBefore(int fd, Ticket ticket, const std::set<Ticket>& passed) {
  for (Ticket from = 1; from < ticket;) {
    Found f;
    if (!LockIn(fd, kTicketBase + from, ticket - from, F_WRLCK, &f)) return 0;
    // A probe finds some lock of the range, not the first: the range before
    // it is looked at again until nothing is found there.
    for (Found lower; f.start > kTicketBase + from &&
                      LockIn(fd, kTicketBase + from, f.start - (kTicketBase + from), F_WRLCK, &lower);)
      f = lower;
    const Ticket first = std::max(f.start - kTicketBase, from);
    if (!passed.count(first)) return first;
    if (f.end == 0) return 0;  // no ticket's lock; nothing after it is seen
    from = std::max(f.end - kTicketBase, first + 1);
  }
  return 0;
}

int Tickets(int fd) {
  // Each lock found splits the range left to look at in two.
  int count = 0;
  std::vector<std::pair<off_t, off_t>> ranges{{kTicketBase + 1, kTicketBase + kTickets}};
  while (!ranges.empty()) {
    const auto [from, to] = ranges.back();
    ranges.pop_back();
    Found f;
    if (!LockIn(fd, from, to - from, F_WRLCK, &f)) continue;
    ++count;
    const off_t at = std::max(f.start, from);
    ranges.emplace_back(from, at);
    if (f.end != 0) ranges.emplace_back(std::max(f.end, at + 1), to);
  }
  return count;
}

bool MarkHeld(int fd) { return Set(fd, kHeldByte, F_WRLCK); }
bool HeldByAnother(int fd) { return LockIn(fd, kHeldByte, 1, F_RDLCK); }

bool MarkPassed(int fd, Ticket ticket) { return Set(fd, kPassBase + ticket, F_RDLCK); }
bool PassedByAnother(int fd, Ticket ticket) { return LockIn(fd, kPassBase + ticket, 1, F_WRLCK); }

}  // namespace tqv::fs::line
