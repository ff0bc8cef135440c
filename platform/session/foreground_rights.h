#pragma once
// Who may move the foreground to another process's window (internal to the
// broker). The desktop lets a request for a window of another process take
// the keys only from the process that has them, or had the person's last
// input (a program the person started since the last input included), or
// one such a process handed that right to (AllowSetForegroundWindow); any
// other request leaves the keys where they are and only marks the window.
// A right handed on lasts until the person's next input.
//
// Clients are the broker's connections; processes are named by their ids
// as the broker took them from the connection itself.
#include <cstdint>
#include <map>

namespace tqv::session::detail {

class ForegroundRights {
 public:
  // A program joined the session (its hello).
  void Joined(std::uint64_t client);
  // A person's key or button press came to a window of the client.
  void Input(std::uint64_t client);
  // The client (of that process) hands its right on to the process `to`
  // (0: to any process); false when it has none to hand on.
  bool HandOn(std::uint64_t client, std::uint32_t pid, std::uint32_t to, std::uint64_t foregroundClient);
  // The foreground moved (to a window of whichever process).
  void Moved();
  // The process in front: the one with the foreground (0: nobody), or the
  // one the person's last input came to when that came after the foreground
  // last moved (the person typed into another program before the session
  // heard that its window has the keys).
  std::uint64_t Front(std::uint64_t foregroundClient) const;
  // The client's right to move the foreground away from the process in
  // front (Front) to a window of another process, or to one of its own
  // that is new to the person.
  bool May(std::uint64_t client, std::uint32_t pid, std::uint64_t foregroundClient) const;
  // The right was used: a right handed on goes with it.
  void Used(std::uint32_t pid);
  // The client left the session.
  void Left(std::uint64_t client);

 private:
  std::uint64_t inputs_ = 0;      // the person's inputs so far
  std::uint64_t lastInput_ = 0;   // the client the last one came to (0: none yet)
  std::uint64_t movedAt_ = 0;     // the inputs when the foreground last moved
  // Each client: how many inputs there had been when it joined.
  std::map<std::uint64_t, std::uint64_t> joinedAt_;
  // Rights handed on, by the process they went to (0: any), with the count
  // of inputs when they were: valid while no input came since.
  std::map<std::uint32_t, std::uint64_t> handedOn_;
};

}  // namespace tqv::session::detail
