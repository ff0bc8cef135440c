// Window handle numbers that go on from one broker of a session to the next.
#include "platform/session/handle_numbers.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tqv::session::detail {
namespace {

constexpr std::uint64_t kCount = (HandleNumbers::kLast - HandleNumbers::kFirst) / 2 + 1;

// n numbers after h, around from kLast to kFirst.
std::uint64_t Advance(std::uint64_t h, std::uint64_t n) {
  return HandleNumbers::kFirst + ((h - HandleNumbers::kFirst) / 2 + n) % kCount * 2;
}

bool IsNumber(std::uint64_t h) {
  return h >= HandleNumbers::kFirst && h <= HandleNumbers::kLast && h % 2 == 0;
}

}  // namespace

HandleNumbers::HandleNumbers(int lockFd) : fd_(lockFd) {
  if (fd_ < 0) return;
  char text[32] = {};
  const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
  if (n <= 0) return;
  char* end = nullptr;
  const std::uint64_t start = std::strtoull(text, &end, 10);
  if (end != text && IsNumber(start)) first_ = next_ = setAsideTo_ = start;
}

bool HandleNumbers::OfEarlierBroker(std::uint64_t h) const {
  if (!IsNumber(h)) return false;
  // Given out: from first_ on, up to next_, counted around.
  auto place = [](std::uint64_t n) { return (n - kFirst) / 2; };
  const std::uint64_t given = (place(next_) + kCount - place(first_)) % kCount;
  return (place(h) + kCount - place(first_)) % kCount >= given;
}

std::uint64_t HandleNumbers::Next() {
  if (next_ == setAsideTo_) SetAside();
  const std::uint64_t h = next_;
  next_ = Advance(next_, 1);
  return h;
}

void HandleNumbers::SetAside() {
  setAsideTo_ = Advance(setAsideTo_, kBlock);
  if (fd_ < 0) return;
  const std::string text = std::to_string(setAsideTo_) + "\n";
  // A lock file that cannot be written costs only the numbers' going on.
  if (::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
    [[maybe_unused]] int rc = ::ftruncate(fd_, static_cast<off_t>(text.size()));
}

}  // namespace tqv::session::detail
