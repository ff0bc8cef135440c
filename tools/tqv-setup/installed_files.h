#pragma once
// The files set-up installs from the build, and what it knows of them.
// Every one is a copy of its own (a clone where the file system offers one),
// never a hard or symbolic link: a write into one machine's Bundlex or kill
// list reaches neither the build nor another machine.
//
// The machine folder's "setup-installed.txt" records each file placed:
// where it lies (Windows form), its stamp and content digest as placed, and
// the stamp of the build's file it was copied from. The next set-up
// - places a missing file;
// - replaces a file that is as set-up left it when the build's file now
//   differs from what was placed (a newer build); keeps it otherwise;
// - keeps a file that changed since it was placed (a person put another
//   program there, or a program or person wrote into it), and says so;
// - keeps a file it has no record of when it differs from the build's, and
//   says so; takes one with the build's bytes as placed; replaces one that
//   is the build's file itself (a link an earlier set-up made).
// A copy may be adapted once placed (a program's run path pointed at the
// machine's libraries); its record then holds the adapted bytes, and a copy
// kept as set-up left it is adapted again when it is not as wanted (placed
// by an earlier set-up).
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/fs/native_files.h"

namespace tqv::setup {

class InstalledFiles {
 public:
  // The current machine's record; empty when there is none.
  InstalledFiles();

  enum class Outcome {
    kPlaced,    // a copy was placed where none was
    kReplaced,  // set-up's earlier copy gave way to the build's differing file
    kKept,      // set-up's copy is the build's
    kKeptOwn,   // kept: changed since placed, or not placed by set-up (note says which)
    kFailed,    // note says why
  };
  struct Result {
    Outcome outcome;
    std::string note;  // one line naming the file, for kKeptOwn and kFailed
  };
  // Adapts a placed copy (native path): false with *error when it cannot;
  // *changed when it changed the file.
  using Adapt = std::function<bool(const std::string& native, bool* changed, std::string* error)>;

  // Brings the file `target` (Windows form) in line with the build's file
  // `source` (native) by the rules above; the folder is made when missing.
  Result Place(const std::string& source, const std::string& target, const Adapt& adapt = {});

  // Writes the record when it changed (atomically); false with the reason.
  bool Save(std::string* error);

  // The record's file in the machine folder.
  static std::string RecordFile();

 private:
  struct Entry {
    fs::FileStamp placed;   // the copy as it was left
    std::uint64_t digest = 0;  // its bytes
    fs::FileStamp source;   // the build's file it came from
  };
  Result Copy(const std::string& source, const std::string& native, const std::string& target, Outcome outcome,
              const Adapt& adapt);
  // A kept copy adapted again where needed (its record follows).
  Result Readapt(const std::string& native, const std::string& target, const Adapt& adapt);

  std::map<std::string, Entry> entries_;  // by Windows-form path as set-up names it
  bool changed_ = false;
};

}  // namespace tqv::setup
