#pragma once
// The session broker (internal): keeps the session's window table, global
// atoms, registered names, clipboard and class objects, and routes posted
// and sent messages between processes.
#include <atomic>
#include <functional>
#include <string>

namespace tqv::session::detail {

// Serves on the socket until idle for idleMs after the last client left, or
// until *stop becomes true. Takes the session's lock file first; returns 0
// at once (without serving) when another broker holds it, 1 on failure.
// listening, when given, is called once the socket takes connections.
int ServeBroker(const std::string& socketPath, const std::string& lockPath, int idleMs,
                const std::atomic<bool>* stop, const std::function<void()>& listening = {});

}  // namespace tqv::session::detail
