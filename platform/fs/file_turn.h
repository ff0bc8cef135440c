#pragma once
// The turn at a work file: writers (threads or processes) that share a file
// under a fixed name hold it one at a time. The hold is an flock on the file
// itself, so it ends with the holder's process however that ends; a file
// that nobody holds was left by a writer that has ended
// (dead_writer_files.h removes such files).
//
// Takers that wait take the turn in the order they asked: each waits in
// line with a ticket (the time it asked) and looks at the file only once
// nobody with an earlier ticket is left. The line is the file's own: its
// tickets are locks on bytes of the file far beyond any data (its bytes
// are never touched; turn_line.h), so two files never share a line, and a
// taker that gives up or is killed leaves the line at once. A taker first
// in line that does not take the file while it is free (stopped, hung)
// holds up nobody for long: after a second of that, those behind it pass
// it over and take their turns in order; it takes the next turn it finds
// free once it goes on.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::fs {

// The hold of one work file by this process.
class WorkFileHold {
 public:
  // Called between two looks at the file while a taker waits (every few
  // milliseconds, on the waiting thread): the waiting program's own work,
  // such as letting its window messages run. False gives the wait up.
  using Meanwhile = std::function<bool()>;

  WorkFileHold() = default;
  ~WorkFileHold() { Release(); }
  WorkFileHold(const WorkFileHold&) = delete;
  WorkFileHold& operator=(const WorkFileHold&) = delete;

  // Holds the work file at path (either form), making it (empty) when it is
  // missing; the caller then writes it under that name as it likes. False,
  // GetLastError ERROR_SHARING_VIOLATION, when a running writer holds it;
  // other errors as the file system gives them. Takes no place in line.
  bool Take(std::string_view path);
  // As Take, but waits in line up to waitMs for the writers before it:
  // writers that share a file take turns, in the order they asked. The
  // file must be a regular file (a link or anything else in its place is
  // refused, never followed or waited on: ERROR_ACCESS_DENIED). A wait that
  // meanwhile gave up fails with ERROR_CANCELLED.
  bool Take(std::string_view path, unsigned waitMs, const Meanwhile& meanwhile = {});
  // Writes bytes as the whole of the held file. The file is written in
  // place (it stays the file that other writers wait for) unless it has
  // another name besides this one (a hard link): then a fresh file, held
  // before it comes into place, takes the name, and the other name keeps
  // its bytes. Such fresh files that a writer killed mid-way left are
  // removed first, whatever the file is now. False with GetLastError set.
  bool Replace(std::string_view bytes);
  // Removes the held file (while it still has its name) and ends the hold;
  // a writer that waited for it makes the file anew.
  void Remove();
  // Ends the hold (after the file is renamed or deleted), and the place in
  // line with it.
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  bool TakeOnce(const std::string& native);

  int fd_ = -1;                      // the held file, bearing the marks of the line
  std::int64_t ticket_ = 0;          // the place in line the turn was taken from; 0 when none
  std::vector<std::int64_t> passed_;  // the tickets passed over on the way (turn_line.h)
  std::string path_;                 // native, while held
};

// How many takers are in line for the file at path (either form): those
// that wait and the one that took its turn after waiting. 0 when none.
int TakersInLine(std::string_view path);

}  // namespace tqv::fs
