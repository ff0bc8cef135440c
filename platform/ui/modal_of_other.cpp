// A modal dialog of another process, checked with the session before it is
// taken (modal_of_other.h).
#include "platform/ui/modal_of_other.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/process/process.h"
#include "platform/session/window.h"

namespace tqv::ui::detail {
namespace {

// The offers waiting for their check, and whether the checking thread runs
// (made at the first offer; it lives as long as the process).
struct Checks {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<tqv::display::Event> offers;
  bool running = false;
};
Checks& ModalChecks() {
  static Checks* c = new Checks;
  return *c;
}

void CheckOffers() {
  Checks& c = ModalChecks();
  for (;;) {
    tqv::display::Event offer;
    {
      std::unique_lock<std::mutex> lock(c.mu);
      c.cv.wait(lock, [&] { return !c.offers.empty(); });
      offer = c.offers.front();
      c.offers.pop_front();
    }
    HWND window = reinterpret_cast<HWND>(offer.window);
    HWND dialog = reinterpret_cast<HWND>(offer.dialog);
    if (SessionConfirmsModal(window, dialog, static_cast<DWORD>(offer.dialogProcess))) {
      tqv::display::TakeModalOfOther(offer.window, offer.dialogServer);
    }
  }
}

}  // namespace

void CheckModalOfOther(const tqv::display::Event& offer) {
  Checks& c = ModalChecks();
  std::lock_guard<std::mutex> lock(c.mu);
  c.offers.push_back(offer);
  if (!c.running) {
    c.running = true;
    std::thread(CheckOffers).detach();
  }
  c.cv.notify_one();
}

bool SessionConfirmsModal(HWND window, HWND dialog, DWORD process) {
  if (!window || !dialog || process == 0 || process == GetCurrentProcessId()) return false;
  tqv::session::WindowInfo info;
  if (!tqv::session::QueryWindow(dialog, &info) || info.processId != process || !info.visible) return false;
  return info.owner && (info.owner == window || GetAncestorRoot(info.owner) == window);
}

}  // namespace tqv::ui::detail
