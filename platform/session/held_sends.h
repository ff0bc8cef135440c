#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tqv::session::detail {

// A kSend frame held by the broker, handled again once its window is there.
struct HeldSend {
  std::uint64_t client = 0;   // the sender
  std::uint64_t request = 0;  // its request id
  std::uint64_t target = 0;   // the window awaited
  std::string frame;          // the frame's body
  std::chrono::steady_clock::time_point until;
};

// Sends the broker holds for a window of an earlier broker that has not come
// back yet (internal). A program whose send was under way when its broker
// ended asks the window's process, through the next broker, for the answer
// (a resumed send, wire::kResumed), and a program that joined the next
// broker sends to the windows it knew; the window's process may join a
// moment after the sender. Such a send waits for the window while the
// broker is young (the time re-joining takes, as watches do,
// window_watches.h), and is then answered as a send to no window.
class HeldSends {
 public:
  void Hold(HeldSend held) { held_.push_back(std::move(held)); }
  // Takes out the sends whose window is there now (`present`) into *ready,
  // and those whose time is over into *due.
  void Take(std::chrono::steady_clock::time_point now, const std::function<bool(std::uint64_t)>& present,
            std::vector<HeldSend>* ready, std::vector<HeldSend>* due);
  // The sender has gone: its sends are dropped.
  void ClientGone(std::uint64_t client);
  bool empty() const { return held_.empty(); }

 private:
  std::vector<HeldSend> held_;
};

}  // namespace tqv::session::detail
