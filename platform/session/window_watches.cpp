// The broker's watches of windows.
#include "platform/session/window_watches.h"

#include <algorithm>

#include "platform/session/dde_params.h"

namespace tqv::session::detail {

std::optional<WindowWatches::Notice> WindowWatches::Add(std::uint64_t watched, std::uint64_t notify,
                                                        std::uint32_t message, bool present,
                                                        std::optional<Clock::time_point> awaitUntil) {
  if (!present && !awaitUntil) return Notice{notify, message, watched};  // gone already, or never a window
  std::vector<Watch>& list = watchers_[watched];
  for (const Watch& w : list)
    if (w.notify == notify && w.message == message) return std::nullopt;
  list.push_back({notify, message});
  std::vector<std::uint64_t>& watches = watching_[notify];
  if (std::find(watches.begin(), watches.end(), watched) == watches.end()) watches.push_back(watched);
  if (!present) {
    auto [at, made] = awaited_.emplace(watched, *awaitUntil);
    if (!made) at->second = std::max(at->second, *awaitUntil);
  }
  return std::nullopt;
}

std::vector<WindowWatches::Notice> WindowWatches::Gone(std::uint64_t hwnd) {
  std::vector<Notice> out;
  awaited_.erase(hwnd);
  if (auto it = watchers_.find(hwnd); it != watchers_.end()) {
    std::vector<Watch> told = std::move(it->second);
    watchers_.erase(it);
    for (const Watch& w : told) {
      if (auto m = watching_.find(w.notify); m != watching_.end()) {
        std::erase(m->second, hwnd);
        if (m->second.empty()) watching_.erase(m);
      }
      out.push_back({w.notify, w.message, hwnd});
    }
  }
  if (auto it = watching_.find(hwnd); it != watching_.end()) {
    for (std::uint64_t watched : it->second) {
      auto w = watchers_.find(watched);
      if (w == watchers_.end()) continue;
      std::erase_if(w->second, [&](const Watch& each) { return each.notify == hwnd; });
      if (w->second.empty()) {
        watchers_.erase(w);
        awaited_.erase(watched);
      }
    }
    watching_.erase(it);
  }
  return out;
}

void WindowWatches::Joined(std::uint64_t hwnd) { awaited_.erase(hwnd); }

std::vector<WindowWatches::Notice> WindowWatches::Due(Clock::time_point now) {
  std::vector<std::uint64_t> due;
  for (const auto& [hwnd, until] : awaited_)
    if (until <= now) due.push_back(hwnd);
  std::vector<Notice> out;
  for (std::uint64_t hwnd : due) {
    std::vector<Notice> told = Gone(hwnd);
    out.insert(out.end(), told.begin(), told.end());
  }
  return out;
}

void WindowWatches::Unlink(std::uint64_t watched, std::uint64_t notify) {
  auto m = watching_.find(notify);
  if (m == watching_.end()) return;
  // The teller may still watch the window with another message.
  if (auto w = watchers_.find(watched); w != watchers_.end())
    for (const Watch& each : w->second)
      if (each.notify == notify) return;
  std::erase(m->second, watched);
  if (m->second.empty()) watching_.erase(m);
}

bool WindowWatches::Drop(std::uint64_t watched, std::uint64_t notify, std::uint32_t message) {
  auto w = watchers_.find(watched);
  if (w == watchers_.end()) return false;
  const auto before = w->second.size();
  std::erase_if(w->second, [&](const Watch& each) { return each.notify == notify && each.message == message; });
  if (w->second.size() == before) return false;
  if (w->second.empty()) {
    watchers_.erase(w);
    awaited_.erase(watched);
  }
  Unlink(watched, notify);
  return true;
}

void WindowWatches::TerminatePassed(std::uint64_t a, std::uint64_t b) {
  Drop(a, b, dde::kTerminate);
  Drop(b, a, dde::kTerminate);
}

std::size_t WindowWatches::Count() const {
  std::size_t n = 0;
  for (const auto& [watched, list] : watchers_) n += list.size();
  return n;
}

}  // namespace tqv::session::detail
