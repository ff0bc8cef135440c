#pragma once
// The hold of a print list of the upload program ("MVN-ZTX.<nnn>" in its
// home folder), the rule the programs that share such a list keep: each
// holds a list for as long as it works on it, one at a time, and leaves a
// list that another holds to it. Movan, which writes it, holds it from
// opening it until it has closed it (a poll keeps its list open to its
// end); a poll that finds the list it chose held (another poll writing it
// after the numbers wrapped, a print run printing it) takes the next
// number instead, and the oldest list it deletes from a full family is
// the oldest that nobody holds, held while it is deleted. The evaluator's
// print run holds each list from reading it until it has deleted it, one
// list after the other, and leaves a list that is still being written (or
// that another print run is printing) to a later run: deleting it would
// lose the lines written after its reading. The hold is the platform's
// turn at the file itself (platform/fs/file_turn.h); it ends with the
// holder's process however that ends. Header only, so that callers need
// not link the common library.
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/fs/file_turn.h"

namespace printlist {

// The hold of the list at path (made when missing), taken at once by its
// writer, or by a poll that deletes it as the oldest of a full family.
// False with ERROR_SHARING_VIOLATION while another program holds it;
// other errors as the file system gives them.
inline bool HoldForWriting(tqv::fs::WorkFileHold& hold, std::string_view path) { return hold.Take(path); }

// The print run's hold of the list at path, taken at once. False with
// ERROR_SHARING_VIOLATION while its writer (or another print run) holds it:
// the list is left for a later run. Other errors (a list that cannot be opened for the hold) as
// the file system gives them: the run then reads and deletes the list
// without a hold, as it always did.
inline bool HoldForPrinting(tqv::fs::WorkFileHold& hold, std::string_view path) { return hold.Take(path); }

// True when a hold failed because the other side holds the list.
inline bool HeldByOther() { return GetLastError() == ERROR_SHARING_VIOLATION; }

}  // namespace printlist
