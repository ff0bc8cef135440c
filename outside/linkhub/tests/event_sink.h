#pragma once
// A sink of the manager's events that counts CommReady, and the message
// pumping a waiting caller does, for the tests.
#include <chrono>

#include "outside/linkhub/linkhub.h"
#include "platform/com/dispatch_impl.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"

namespace tqv::linkhub::testing {

class CountingSink : public com::Object<com::DispatchImpl<ILinkhubEvents>> {
 public:
  HRESULT CommReady() override {
    ++count;
    return S_OK;
  }
  int count = 0;
};

// Serves the thread's messages for ms milliseconds.
inline void PumpMessages(unsigned ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Serves messages until the sink has counted more than `before` events (or
// the time is up); the number of events seen.
inline int WaitForEvent(const CountingSink& sink, int before, unsigned timeoutMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sink.count == before && std::chrono::steady_clock::now() < end) PumpMessages(10);
  return sink.count - before;
}

}  // namespace tqv::linkhub::testing
