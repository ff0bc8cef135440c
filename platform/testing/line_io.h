#pragma once
// Bytes on the stand-ins' devices: an owned file descriptor, reads and
// writes that never block, waits bounded in time, polling several devices
// at once and a pipe that wakes a poll. The test programs that play hardware
// (tools/qrbsim, tools/modemsim, tools/ptypair) and their tests use these
// and nothing of the programs they test; no program of the suite uses them.
//
// Reads and writes report > 0 for bytes moved, 0 when nothing can move now
// (the device would block, or a signal came) and -1 when the device is
// closed at the other end or failed.
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tqv::testing {

// Owns a file descriptor and closes it when it ends.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Reset(int fd = -1);
  int Release();

 private:
  int fd_ = -1;
};

long ReadSome(int fd, char* buffer, size_t size);
long WriteSome(int fd, std::string_view bytes);
// Writes what the device takes now and removes it from pending; the rest
// stays for a later call.
void WritePending(int fd, std::string& pending);
// Writes all bytes, waiting for room; false when the device fails or
// timeoutMs passes (negative: no limit).
bool WriteAll(int fd, std::string_view bytes, int timeoutMs);
// Appends what arrives to *got until done(*got) holds (checked first) or
// timeoutMs passes or the device closes; true when done.
bool ReadUntil(int fd, std::string* got, int timeoutMs, const std::function<bool(const std::string&)>& done);
// What arrives until the device was quiet for quietMs (at most timeoutMs).
std::string ReadUntilQuiet(int fd, int quietMs, int timeoutMs);

// What a poll waits for and what it found.
enum PollEvent : unsigned { kReadable = 1, kWritable = 2, kHungUp = 4, kFailed = 8 };
struct Watch {
  int fd = -1;  // negative: passed over
  unsigned want = kReadable;
  unsigned got = 0;  // set by Poll; hang-ups and failures are always reported
};
// Waits up to timeoutMs (negative: no limit) until a watched device has
// something to report; the number of such watches, 0 on time-out, -1 on
// failure.
int Poll(std::span<Watch> watches, int timeoutMs);

// A pipe whose read end a thread polls beside its devices; Wake, from any
// thread, makes that poll return.
class WakePipe {
 public:
  WakePipe();
  bool ok() const { return read_.ok(); }
  int fd() const { return read_.get(); }
  void Wake();
  // Takes the wake-ups that arrived, so that the next poll waits again.
  void Clear();

 private:
  Descriptor read_, write_;
};

}  // namespace tqv::testing
