#pragma once
// Closing a descriptor without waiting for what the file system does at the
// last close of a large file that has lost its last name (renamed over or
// deleted while open): it drops the file's cached pages and frees its
// blocks, and where the file system discards freed blocks it waits for the
// disk; for tens of megabytes that is several milliseconds, paid by
// whoever closes last.
//
// Such a close is handed to a thread of this process (started when there is
// one to do, ending when there is none left), so that the caller goes on at
// once. The program itself frees its files before it ends: the closes still
// waiting when it ends (exit, or the end of main) are done first, in
// FinishBackgroundCloses. No other process is made, and nothing outlives
// the program.
#include <cstdint>

namespace tqv::fs {

// Files smaller than this are closed in place: their last close is cheap.
inline constexpr std::uint64_t kBackgroundCloseFrom = std::uint64_t{4} << 20;

// Closes `fd` (always; the caller must not use it afterwards). True when its
// last close was handed to the closing thread: the file is a regular file
// without a name of at least `from` bytes. Otherwise (and when no thread
// can be started) it is closed here.
bool CloseInBackground(int fd, std::uint64_t from = kBackgroundCloseFrom);

// Closes handed over and not yet done.
int BackgroundClosesRunning();

// Closes handed over so far.
int BackgroundClosesStarted();

// Waits until every close handed over is done and the closing thread has
// ended. Run when the program ends; callers may run it earlier.
void FinishBackgroundCloses();

}  // namespace tqv::fs
