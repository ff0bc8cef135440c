// The thread of a starter's worker: one job (a request or a command for the
// tool client) on a thread of its own, inside a single-threaded apartment of
// its own, followed by the worker's ready message to its frame once the
// apartment is closed. Both starters' workers run on it.
//
// Made, started and destroyed on the frame's thread. The ready message is
// the worker's last act: the frame may destroy the worker as soon as it has
// the message, and the destructor then only joins a thread that is
// returning. A worker holds its CClientWorker as its last member, so the
// thread is joined before the rest of the worker goes.
#pragma once

#include <functional>
#include <thread>

namespace starter {

class CClientWorker {
 public:
  CClientWorker() = default;
  ~CClientWorker();  // joins the thread
  CClientWorker(const CClientWorker&) = delete;
  CClientWorker& operator=(const CClientWorker&) = delete;

  // Runs job on a new thread between CoInitialize and CoUninitialize (the
  // job releases its interfaces before it returns), then report. Once only.
  void Start(std::function<void()> job, std::function<void()> report);
  bool Started() const { return m_thread.joinable(); }

 private:
  std::thread m_thread;
};

}  // namespace starter
