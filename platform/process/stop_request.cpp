#include "platform/process/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace tqv::process {

void OnStopRequest(std::function<void()> stop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, stop = std::move(stop)] {
    int sig = 0;
    if (sigwait(&set, &sig) == 0 && stop) stop();
  }).detach();
}

}  // namespace tqv::process
