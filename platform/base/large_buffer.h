#pragma once
// Room for a large working buffer that is written before it is read (never
// zero-filled). From kLargeBufferHuge bytes on, the room is whole huge pages
// where the system gives them: the first touch of each 4 KiB page is a page
// fault, which on some machines costs more than the work on the page, and a
// huge page takes one fault for 512 of them. Smaller rooms come from the heap.
#include <cstddef>
#include <memory>

namespace tqv::base {

inline constexpr std::size_t kLargeBufferHuge = std::size_t{1} << 20;

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Room for `bytes`; empty() when the memory is not to be had.
  explicit LargeBuffer(std::size_t bytes);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  void Release();

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;  // the mapping of a huge room, with its alignment
  std::size_t mapped_ = 0;
  std::unique_ptr<unsigned char[]> heap_;  // a small room
};

}  // namespace tqv::base
