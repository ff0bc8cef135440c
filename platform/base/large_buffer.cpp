/*
 * Gets a buffer either from an anonymous mapping aligned to huge pages or from the heap, and frees
 * whichever one it holds in Release, which the destructor and move assignment share.
 */
#include "platform/base/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

#include "platform/base/pages.h"

namespace tqv::base {
namespace {

constexpr std::uintptr_t kHugePage = kLargePageBytes;

std::uintptr_t RoundUp(std::uintptr_t n) { return (n + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) {
  if (bytes == 0) return;
  if (bytes >= kLargeBufferHuge) {
    // Whole huge pages, aligned to their size inside a mapping one page
    // larger; the rest of the mapping is never touched.
    const std::size_t room = RoundUp(bytes);
    // One extra huge page leaves room to slide the start up to the next 2 MiB boundary: 5 MiB +
    // 12345 bytes gives a room of 6 MiB and a mapping of 8 MiB.
    const std::size_t length = room + kHugePage;
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) {
      auto* at = reinterpret_cast<unsigned char*>(RoundUp(reinterpret_cast<std::uintptr_t>(m)));
      PreferLargePages(at, at + room);  // a hint: without it the room has small pages
      mapping_ = m;
      mapped_ = length;
      data_ = at;
      size_ = bytes;
      return;
    }
  }
  // Also reached when the mapping fails; new(nothrow) leaves heap_ null, so the buffer stays
  // empty.
  heap_.reset(new (std::nothrow) unsigned char[bytes]);
  if (heap_) {
    data_ = heap_.get();
    size_ = bytes;
  }
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::Release() {
  // Unmaps from the mapping's own start and length, not from the aligned data_.
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
  mapped_ = 0;
  heap_.reset();
  data_ = nullptr;
  size_ = 0;
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept { *this = std::move(other); }

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    heap_ = std::move(other.heap_);
  }
  return *this;
}

}  // namespace tqv::base
