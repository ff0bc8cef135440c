#pragma once
// The hold of a print list of the upload program ("MVN-ZTX.<nnn>" in its
// home folder), the rule the two programs that share such a list keep:
// Movan, which writes it, holds it from opening it until it has closed it
// (a poll keeps its list open to its end), and the evaluator's print run,
// which prints and then deletes it, holds it from reading it until it has
// deleted it. A print run so leaves a list that is still being written (or
// that another print run is printing) to a later run: deleting it would
// lose the lines written after its reading. A writer that chose a list a
// print run holds waits until the run has deleted it, then makes it anew. The hold is the platform's turn at the
// file itself (platform/fs/file_turn.h); it ends with the holder's process
// however that ends. Header only, so that callers need not link the common
// library.
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/fs/file_turn.h"

namespace printlist {

// The writer's hold of the list at path (made when missing), waiting up to
// waitMs for a print run that holds it (meanwhile, when given, runs between
// two looks: false gives the wait up, ERROR_CANCELLED). False with
// ERROR_SHARING_VIOLATION when the run held it all that time; other errors
// as the file system gives them.
inline bool HoldForWriting(tqv::fs::WorkFileHold& hold, std::string_view path, unsigned waitMs,
                           const tqv::fs::WorkFileHold::Meanwhile& meanwhile = {}) {
  return hold.Take(path, waitMs, meanwhile);
}

// The print run's hold of the list at path, taken at once. False with
// ERROR_SHARING_VIOLATION while its writer (or another print run) holds it:
// the list is left for a later run. Other errors (a list that cannot be opened for the hold) as
// the file system gives them: the run then reads and deletes the list
// without a hold, as it always did.
inline bool HoldForPrinting(tqv::fs::WorkFileHold& hold, std::string_view path) { return hold.Take(path); }

// True when a hold failed because the other side holds the list.
inline bool HeldByOther() { return GetLastError() == ERROR_SHARING_VIOLATION; }

}  // namespace printlist
