#pragma once
// A request to stop this process (SIGTERM, or SIGINT from a terminal) for a
// program that runs until it is told to end.
#include <functional>

namespace tqv::process {

// Takes the stop requests from now on: blocks them in the calling thread
// (call it before the program starts other threads, which inherit the
// block) and calls `stop` on a thread of its own when the first comes.
void OnStopRequest(std::function<void()> stop);

}  // namespace tqv::process
