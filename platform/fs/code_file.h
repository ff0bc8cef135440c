#pragma once
// Code a program loads or starts by a name it did not get from the person
// (an in-process server's library, a local server's program, both named by
// the registry; the session broker a program finds) is taken only from a file no other user can change or
// replace: the file and every folder on its way from the root belong to
// this user or to root, and none of them may be written by other users (a
// folder they may write in only with the sticky bit, as /tmp, where nobody
// replaces what is not theirs; group write only for this process's own
// group, the user's private group where the system gives each user one).
// Links are resolved first and the file is then named by its canonical
// path, which the caller loads or starts: a link nobody else can re-point
// between the look and the load.
#include <string>

namespace tqv::fs {

struct CodeFile {
  std::string path;      // the canonical native path; empty when refused
  std::string refusal;   // why the file is not taken; "" when it is
  bool missing = false;  // nothing is there (the refusal says so)
};

// Looks at the file a native path names, as said above.
CodeFile CheckCodeFile(const std::string& nativePath);

}  // namespace tqv::fs
