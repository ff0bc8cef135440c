// Who may move the foreground to another process's window (foreground_rights.h).
#include "platform/session/foreground_rights.h"

namespace tqv::session::detail {

void ForegroundRights::Joined(std::uint64_t client) { joinedAt_[client] = inputs_; }

void ForegroundRights::Input(std::uint64_t client) {
  ++inputs_;
  lastInput_ = client;
  handedOn_.clear();
}

bool ForegroundRights::HandOn(std::uint64_t client, std::uint32_t pid, std::uint32_t to,
                              std::uint64_t foregroundClient) {
  if (!May(client, pid, foregroundClient)) return false;
  handedOn_[to] = inputs_;
  return true;
}

void ForegroundRights::Moved() { movedAt_ = inputs_; }

std::uint64_t ForegroundRights::Front(std::uint64_t foregroundClient) const {
  return foregroundClient != 0 && lastInput_ != 0 && inputs_ > movedAt_ ? lastInput_ : foregroundClient;
}

bool ForegroundRights::May(std::uint64_t client, std::uint32_t pid, std::uint64_t foregroundClient) const {
  // Nobody has the keys, or this process has them.
  const std::uint64_t front = Front(foregroundClient);
  if (front == 0 || client == front) return true;
  // The person's last input came to it.
  if (lastInput_ != 0 && client == lastInput_) return true;
  // Started since the person's last input (a program the person started).
  if (auto joined = joinedAt_.find(client); joined != joinedAt_.end() && joined->second == inputs_) return true;
  // Handed on to it (or to any process) since the last input.
  for (std::uint32_t to : {pid, std::uint32_t{0}}) {
    if (auto h = handedOn_.find(to); h != handedOn_.end() && h->second == inputs_) return true;
  }
  return false;
}

void ForegroundRights::Used(std::uint32_t pid) { handedOn_.erase(pid); }

void ForegroundRights::Left(std::uint64_t client) {
  joinedAt_.erase(client);
  if (lastInput_ == client) lastInput_ = 0;
}

}  // namespace tqv::session::detail
