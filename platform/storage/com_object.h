#pragma once
// Reference counting for the objects of the storage layer: an object starts
// with one reference for its creator and deletes itself with the last one.
#include <atomic>

#include "platform/base/win_types.h"

namespace tqv::storage {

template <class Derived>
class RefCounted {
 protected:
  ULONG AddRefImpl() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG ReleaseImpl() {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }
  // The references held now (a snapshot; exact only while no other thread
  // can reach the object).
  ULONG RefCountImpl() const { return refs_.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace tqv::storage
