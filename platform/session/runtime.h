#pragma once
// The per-process and per-thread state of the session layer lives in one
// shared library, so that a program and the in-process server libraries it
// loads (each carrying a copy of the layer's code) share one window table,
// one set of queues and one connection.
#include <new>

namespace tqv::session::runtime {

// The one object of this name in the process, made by make() on first use.
void* ProcessObject(const char* name, void* (*make)());

// A per-thread pointer; cleanup (when set) runs when the thread ends.
struct ThreadSlot {
  void* value = nullptr;
  void (*cleanup)(void*) = nullptr;
};
inline constexpr int kThreadState = 0;
inline constexpr int kApartmentWindow = 1;
ThreadSlot& ThreadObject(int index);

// Typed access: the process's one T named `name` (never destroyed).
template <class T>
T& Shared(const char* name) {
  return *static_cast<T*>(ProcessObject(name, []() -> void* { return new T; }));
}

}  // namespace tqv::session::runtime
