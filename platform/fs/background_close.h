#pragma once
// Closing a descriptor without waiting for what the file system does at the
// last close of a large file that has lost its last name (renamed over or
// deleted while open): it drops the file's cached pages and frees its
// blocks, and where the file system discards freed blocks it waits for the
// disk; for tens of megabytes that is several milliseconds, paid by
// whoever closes last - and at the end of a process, by whoever waits for
// it to end.
//
// Such a close is handed to a short-lived helper process that shares this
// process's memory (it is made as cheaply as a thread, yet may outlive this
// process): it holds only that descriptor, waits until this process has
// let go of its own copy, closes it and ends. Helpers that have ended are
// reaped by the next call.
#include <cstdint>

namespace tqv::fs {

// Files smaller than this are closed in place: their last close is cheap.
inline constexpr std::uint64_t kBackgroundCloseFrom = std::uint64_t{4} << 20;

// Closes `fd` (always; by the time this returns this process no longer
// holds it). True when its last close was handed to a helper: the file is
// a regular file without a name of at least `from` bytes. Otherwise (and
// when no helper can be made) it is closed here.
bool CloseInBackground(int fd, std::uint64_t from = kBackgroundCloseFrom);

// Helpers still running; those that have ended are reaped first.
int BackgroundClosesRunning();

// Helpers made by this process so far.
int BackgroundClosesStarted();

}  // namespace tqv::fs
