/*
 * Keeps process-wide objects by name, each made once under one lock and never freed, and a few
 * per-thread pointer slots whose cleanup runs when their thread ends.
 */
#include "platform/session/runtime.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace tqv::session::runtime {
namespace {

struct Objects {
  std::mutex mu;
  std::unordered_map<std::string, void*> byName;
};
Objects& O() {
  static Objects* o = new Objects;  // lives until the process ends
  return *o;
}

constexpr int kSlots = 4;
struct ThreadSlots {
  ThreadSlot slots[kSlots];
  ~ThreadSlots() {
    for (ThreadSlot& s : slots) {
      // Cleanup runs only when both a value and a cleanup are set.
      if (s.cleanup != nullptr && s.value != nullptr) s.cleanup(s.value);
      s.value = nullptr;
    }
  }
};
thread_local ThreadSlots t_slots;

}  // namespace

void* ProcessObject(const char* name, void* (*make)()) {
  Objects& o = O();
  std::lock_guard lock(o.mu);
  void*& p = o.byName[name];
  if (p == nullptr) p = make();
  return p;
}

// The index wraps modulo kSlots: index 5 gives slot 1.
ThreadSlot& ThreadObject(int index) { return t_slots.slots[index % kSlots]; }

}  // namespace tqv::session::runtime
