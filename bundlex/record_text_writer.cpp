#include "bundlex/record_text_writer.h"

#include <algorithm>

#include "bundlex/status.h"
#include "platform/base/thread_pool.h"
#include "platform/fs/file_api.h"

namespace bundlex {
namespace {

// Records of a block are read in about this many bytes (the block's text,
// about four times that, stays in the processor's cache from its making
// to its write).
constexpr size_t kBlockRecordBytes = 32 * 1024;
// Blocks that may be done ahead of the one being written, beyond one for
// each thread: a thread that finds every slot taken sleeps until half of
// them are free again, so it is woken once for several blocks, not for each
// (on two cores kept busy by other work the two threads mostly share one
// of them, and every wake-up is a switch between them: 5,500 a run of
// 10,000,000 samples before, 3,000 now).
constexpr size_t kAheadSlots = 6;
// Writing a block's text takes about as long as making it, so two threads,
// each writing the next block when it is done and making text otherwise,
// keep the writing busy. A third only competes for the caches with the
// two and with the writing (measured slower on eight cores, no faster on
// four).
constexpr size_t kMostThreads = 2;
// Writes end on a multiple of this many bytes of the file where they can.
constexpr size_t kWriteBoundary = 64 * 1024;

size_t Threads() { return static_cast<size_t>(tqv::base::UsableCores()); }

}  // namespace

RecordTextWriter::RecordTextWriter(const RecordLayout& layout, const tqv::fs::ReadOnlyFile& in, FILE* out,
                                   size_t records)
    : layout_(layout), in_(in), out_(out), records_(records) {
  const size_t recordBytes = layout_.RecordBytes();
  perBlock_ = std::min(std::max<size_t>(1, kBlockRecordBytes / recordBytes), std::max<size_t>(1, records_));
  blocks_ = (records_ + perBlock_ - 1) / perBlock_;
  done_.assign(blocks_, 0);
  if (blocks_ == 0) return;
  // A block for each thread to turn into text, those done ahead of the one
  // being written, and the one whose end waits to be written.
  const size_t slots = std::min(blocks_, std::min(Threads(), kMostThreads) + kAheadSlots + 1);
  const size_t recordRoom = (perBlock_ * recordBytes + 63) / 64 * 64;
  const size_t textRoom = (perBlock_ * layout_.LongestText() + kRecordTextSlack + 63) / 64 * 64;
  // Taken once, not zero-filled: every byte is written before it is read.
  memory_ = tqv::base::LargeBuffer(slots * (recordRoom + textRoom));
  if (memory_.empty()) return;
  unsigned char* at = memory_.data();
  slots_.resize(slots);
  for (Slot& s : slots_) {
    s.records = at;
    s.text = reinterpret_cast<char*>(at + recordRoom);
    at += recordRoom + textRoom;
  }
}

std::string RecordTextWriter::Run() {
  if (blocks_ == 0) return {};
  if (memory_.empty()) return FunctionFailure(kProcBinConvert, kOutOfMemory);
  // No more threads than blocks: a small file is done in this thread alone.
  const size_t threads = std::min({blocks_, Threads(), kMostThreads});
  tqv::base::ParallelFor(threads, [this](size_t) { Work(); });
  return status_;
}

void RecordTextWriter::Work() {
  std::unique_lock lock(mutex_);
  auto canWrite = [&] { return !writing_ && nextWrite_ < blocks_ && done_[nextWrite_]; };
  // The slot of the block written last keeps its end until the next write
  // (a file of one block has no next write).
  const size_t ahead = slots_.size() > 1 ? slots_.size() - 1 : 1;
  auto canFormat = [&] { return nextFormat_ < blocks_ && nextFormat_ < nextWrite_ + ahead; };
  // A thread waits only when it can neither write nor take a block (every
  // slot is taken); it is woken when this many slots are free again.
  const size_t wakeAtFree = std::max<size_t>(1, ahead / 2);
  for (;;) {
    if (!status_.empty() || nextWrite_ == blocks_) break;
    // Writing comes first: it is what the whole run waits for. A thread
    // goes on with the work it makes itself and wakes another only for a
    // batch of work it leaves.
    if (canWrite()) {
      writing_ = true;
      const size_t k = nextWrite_;
      lock.unlock();
      std::string failed = WriteOut(k);
      lock.lock();
      writing_ = false;
      if (!failed.empty() && status_.empty()) status_ = std::move(failed);
      ++nextWrite_;
      // Each write frees one slot: the count of free ones passes the mark
      // exactly once after a thread went to sleep on a full ring.
      if (nextFormat_ < blocks_ && nextWrite_ + ahead - nextFormat_ == wakeAtFree) changed_.notify_one();
      continue;
    }
    if (canFormat()) {
      const size_t k = nextFormat_++;
      lock.unlock();
      std::string failed = Format(k);
      lock.lock();
      if (!failed.empty() && status_.empty()) status_ = std::move(failed);
      done_[k] = 1;
      continue;
    }
    changed_.wait(lock);
  }
  changed_.notify_all();
}

std::string RecordTextWriter::Format(size_t k) {
  Slot& slot = slots_[k % slots_.size()];
  const size_t first = k * perBlock_;
  const size_t count = std::min(perBlock_, records_ - first);
  const size_t recordBytes = layout_.RecordBytes();
  const size_t want = count * recordBytes;
  const long long got = in_.ReadAt(first * recordBytes, reinterpret_cast<char*>(slot.records), want);
  if (got < 0) return FunctionFailure(kProcBinConvert, kDeviceIOError);
  // The file became shorter than it was: its last record is cut short.
  if (static_cast<size_t>(got) < want) return kComtradeReadError;
  slot.length = WriteRecordText(layout_, slot.records, count, slot.text);
  return {};
}

std::string RecordTextWriter::WriteOut(size_t k) {
  const Slot& slot = slots_[k % slots_.size()];
  // All of the last block; else up to the last boundary in this block's
  // text, or all of it when its text reaches none.
  size_t take = slot.length;
  const size_t start = written_ + carryLength_;
  const size_t boundary = (start + slot.length) / kWriteBoundary * kWriteBoundary;
  if (k + 1 < blocks_ && boundary > start) take = boundary - start;
  if (!tqv::fs::WriteFileAt(out_, written_, std::string_view(carry_, carryLength_),
                            std::string_view(slot.text, take)))
    return FunctionFailure(kProcBinConvert, kDeviceIOError);
  written_ = start + take;
  carry_ = slot.text + take;
  carryLength_ = slot.length - take;
  return {};
}

}  // namespace bundlex
