/*
 * Each method passes the descriptor opened at construction to a platform testing helper. Send
 * waits at most 10 s, and Receive stops once n bytes have come or the timeout passes. Drain
 * discards what arrives until 20 ms of quiet, for at most 1 s.
 */
#include "tools/ptypair/far_end.h"

#include "platform/testing/pty.h"

namespace ptypair {

FarEnd::FarEnd(const std::string& device) : fd_(tqv::testing::OpenTerminal(device)) {}

bool FarEnd::Send(std::string_view bytes) { return tqv::testing::WriteAll(fd_.get(), bytes, 10000); }

std::string FarEnd::Receive(size_t n, int timeoutMs) {
  std::string got;
  tqv::testing::ReadUntil(fd_.get(), &got, timeoutMs, [n](const std::string& s) { return s.size() >= n; });
  return got;
}

std::string FarEnd::ReceiveUntilQuiet(int quietMs, int timeoutMs) {
  return tqv::testing::ReadUntilQuiet(fd_.get(), quietMs, timeoutMs);
}

void FarEnd::Drain() { ReceiveUntilQuiet(20, 1000); }

}  // namespace ptypair
