// Watches of windows: the broker keeps them and posts the message when the
// watched window leaves its table. This program keeps a list of its own, so
// that it can ask the next broker for them again when its broker has ended
// (rejoin.h): a watch leaves the list when its notice came, when the window
// told is gone, and (a DDE partner's) when a terminate passed between the
// two windows, as it leaves the broker's.
#include "platform/session/window_watch.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/session/core.h"
#include "platform/session/dde_params.h"
#include "platform/session/endpoint.h"
#include "platform/session/rejoin.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session {
namespace detail {
namespace {

struct Watches {
  std::mutex mu;
  std::vector<RejoinWatch> list;
};
Watches& W() {
  static Watches& w = runtime::Shared<Watches>("session.watches");
  return w;
}

// Those whose window to tell is no longer one of this program's go.
void DropLeftOver(std::vector<RejoinWatch>& list) {
  std::erase_if(list, [](const RejoinWatch& w) { return !LocalWindow(HwndFromNumber(w.notify)); });
}

}  // namespace

void WatchNoticeCame(HWND notify, UINT message, HWND gone) {
  std::lock_guard lock(W().mu);
  std::erase_if(W().list, [&](const RejoinWatch& w) {
    return w.notify == HwndNumber(notify) && w.message == message && w.watched == HwndNumber(gone);
  });
}

void TerminatePassed(HWND from, HWND to) {
  const std::uint64_t a = HwndNumber(from), b = HwndNumber(to);
  std::lock_guard lock(W().mu);
  std::erase_if(W().list, [&](const RejoinWatch& w) {
    return w.message == dde::kTerminate && ((w.watched == a && w.notify == b) || (w.watched == b && w.notify == a));
  });
}

void WatchDdePartner(HWND client, HWND server) { NotifyWhenWindowGone(server, client, dde::kTerminate); }

void CollectWatches(RejoinState& state) {
  std::vector<RejoinWatch> list;
  {
    std::lock_guard lock(W().mu);
    list = W().list;
  }
  DropLeftOver(list);
  state.watches.insert(state.watches.end(), list.begin(), list.end());
}

}  // namespace detail

bool NotifyWhenWindowGone(HWND watched, HWND notify, UINT message) {
  if (!detail::LocalWindow(notify)) return false;
  {
    detail::Watches& w = detail::W();
    std::lock_guard lock(w.mu);
    detail::DropLeftOver(w.list);
    const detail::RejoinWatch watch{HwndNumber(watched), HwndNumber(notify), message};
    const bool known = std::any_of(w.list.begin(), w.list.end(), [&](const detail::RejoinWatch& each) {
      return each.watched == watch.watched && each.notify == watch.notify && each.message == watch.message;
    });
    if (!known) w.list.push_back(watch);
  }
  wire::Writer f(wire::kWatchWindow, 0);
  f.U64(HwndNumber(watched)).U64(HwndNumber(notify)).U32(message);
  return detail::Send(f);
}

}  // namespace tqv::session
