#pragma once
// Turns a file of BINARY sample records into its text, side by side on the
// platform's pool: the records are split into blocks, each read and turned
// into text by whichever thread takes it, into a buffer of its own; the
// texts are written in order, each by whichever thread is free when it is
// next, while the others go on with later blocks. A bounded number of
// blocks is in memory at a time. Each write ends on a 64 KiB boundary of
// the file where the block's text reaches one, the rest going out with the
// next block's text: the page cache then takes whole large pages (in this
// file system's write path about a quarter less work than writes that end
// anywhere).
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bundlex/record_text.h"
#include "platform/base/large_buffer.h"
#include "platform/fs/read_only_file.h"

namespace bundlex {

class RecordTextWriter {
 public:
  // `records` records are read from `in` (from offset 0) and their text
  // written to `out` (from offset 0, its stdio position untouched); both
  // stay open.
  RecordTextWriter(const RecordLayout& layout, const tqv::fs::ReadOnlyFile& in, FILE* out, size_t records);
  RecordTextWriter(const RecordTextWriter&) = delete;
  RecordTextWriter& operator=(const RecordTextWriter&) = delete;

  // Empty when all went well, else the status that ends the job.
  std::string Run();
  // Bytes of text written.
  size_t Written() const { return written_; }
  // The whole text goes out in one write (a file of one block).
  bool OneWrite() const { return blocks_ <= 1; }

 private:
  struct Slot {
    unsigned char* records = nullptr;
    char* text = nullptr;
    size_t length = 0;
  };
  // Takes blocks to turn into text and texts to write until none are left.
  void Work();
  // Reads block k into its slot and turns it into text; a status on failure.
  std::string Format(size_t k);
  std::string WriteOut(size_t k);

  const RecordLayout layout_;
  const tqv::fs::ReadOnlyFile& in_;
  FILE* const out_;
  const size_t records_;
  size_t perBlock_ = 0;  // records of a block
  size_t blocks_ = 0;
  std::vector<Slot> slots_;  // block k uses slot k % slots_.size()
  tqv::base::LargeBuffer memory_;  // the slots' buffers

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t nextFormat_ = 0;   // next block to take
  size_t nextWrite_ = 0;    // next block to write
  bool writing_ = false;    // a thread writes block nextWrite_
  std::vector<char> done_;  // block turned into text
  std::string status_;      // the first failure
  size_t written_ = 0;      // owned by the writing thread
  // The end of the last block written that waits for the next block's
  // text (in that block's slot, which is not reused until it has gone).
  const char* carry_ = nullptr;  // owned by the writing thread
  size_t carryLength_ = 0;
};

}  // namespace bundlex
