/*
 * Tracks COM initialisation per thread in the state that Thread() returns. The first
 * CoInitializeEx on a thread fixes its apartment and tells the apartment hooks. Later calls in the
 * same model only add to a count, and the matching last CoUninitialize tells the hooks and clears
 * the apartment. The hooks live in the process state under its mutex, while the module lock count
 * and its hook are separate atomics.
 */
#include "platform/com/apartment.h"

#include <atomic>
#include <mutex>

#include "platform/com/object.h"

namespace {
using tqv::com::detail::Process;
using tqv::com::detail::Thread;

// Returns a copy, so the lock is released before any hook runs.
tqv::com::ApartmentHooks Hooks() {
  std::lock_guard lock(Process().mutex);
  return Process().apartmentHooks;
}

std::atomic<LONG> g_lockCount{0};
std::atomic<void (*)(LONG)> g_lockHook{nullptr};
}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  auto wanted = (coInit & COINIT_APARTMENTTHREADED) ? tqv::com::Apartment::SingleThreaded
                                                    : tqv::com::Apartment::MultiThreaded;
  if (Thread().comInitCount > 0) {
    // A thread keeps the model of its first call until every CoInitialize is undone.
    if (Thread().apartment != wanted) return RPC_E_CHANGED_MODE;
    ++Thread().comInitCount;
    return S_FALSE;
  }
  Thread().comInitCount = 1;
  Thread().apartment = wanted;
  if (auto h = Hooks(); h.entered) h.entered(wanted);
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Extra CoUninitialize calls beyond the count do nothing.
  if (Thread().comInitCount == 0) return;
  if (--Thread().comInitCount == 0) {
    if (auto h = Hooks(); h.leaving) h.leaving(Thread().apartment);
    Thread().apartment = tqv::com::Apartment::None;
  }
}

namespace tqv::com {

Apartment CurrentApartment() { return Thread().apartment; }

void SetApartmentHooks(const ApartmentHooks& hooks) {
  if (Thread().loadingServerLibrary) return;
  std::lock_guard lock(Process().mutex);
  Process().apartmentHooks = hooks;
}

LONG ModuleLock() {
  // The hook gets the new count, e.g. 1 after the first lock from 0.
  LONG n = ++g_lockCount;
  if (auto h = g_lockHook.load()) h(n);
  return n;
}
LONG ModuleUnlock() {
  LONG n = --g_lockCount;
  if (auto h = g_lockHook.load()) h(n);
  return n;
}
LONG ModuleLockCount() { return g_lockCount.load(); }
void SetModuleLockHook(void (*hook)(LONG)) { g_lockHook = hook; }

}  // namespace tqv::com
