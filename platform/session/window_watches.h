#pragma once
// The broker's watches of windows (internal; window_watch.h is the program's
// side): which windows to tell, with which message, once another window
// leaves the table. They are kept both ways (by the watched window and by
// the window told), so either end's going finds them at once.
//
// A window of an earlier broker of the session that is not in the table may
// still come back with its process, which joins the next broker with what it
// had (re-joining, rejoin.h). A watch of such a window made while the broker
// is young waits for it until the re-joining time is over: a watch sent
// again by a process that joined first does not tell it of a partner that
// joins a moment later.
//
// A DDE terminate that passes between two windows (either way) ends the
// watches between them whose message is WM_DDE_TERMINATE: the partner's
// going is no news once the conversation has ended.
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tqv::session::detail {

class WindowWatches {
 public:
  using Clock = std::chrono::steady_clock;
  // A message to post: to `notify`, wParam the window that is gone.
  struct Notice {
    std::uint64_t notify = 0;
    std::uint32_t message = 0;
    std::uint64_t gone = 0;
  };

  // A watch of `watched` for `notify`. `awaitUntil`: the watched window is
  // not in the table but may come back until then. A notice to post at once
  // when the watched window is not there and will not come back.
  std::optional<Notice> Add(std::uint64_t watched, std::uint64_t notify, std::uint32_t message, bool present,
                            std::optional<Clock::time_point> awaitUntil);
  // The window left the table: notices for those that watched it; its own
  // watches end.
  std::vector<Notice> Gone(std::uint64_t hwnd);
  // A window came into the table: watches that waited for it hold on.
  void Joined(std::uint64_t hwnd);
  // Watches of windows that did not come back by `now`: their notices.
  std::vector<Notice> Due(Clock::time_point now);
  // A terminate passed between the two windows.
  void TerminatePassed(std::uint64_t a, std::uint64_t b);
  // How many watches there are (tests).
  std::size_t Count() const;

 private:
  struct Watch {
    std::uint64_t notify = 0;
    std::uint32_t message = 0;
  };
  void Unlink(std::uint64_t watched, std::uint64_t notify);
  bool Drop(std::uint64_t watched, std::uint64_t notify, std::uint32_t message);

  std::unordered_map<std::uint64_t, std::vector<Watch>> watchers_;         // watched -> who is told
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> watching_;  // teller -> what it watches
  // Watched windows not in the table that may come back, until when.
  std::unordered_map<std::uint64_t, Clock::time_point> awaited_;
};

}  // namespace tqv::session::detail
