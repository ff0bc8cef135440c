#pragma once
// Outputs a person or a peer names (an export, a converted recording, a
// file given on a command line): the name keeps standing for what it stood
// for. What the name stands for decides where the bytes go:
//  - nothing, or a regular file: a file written whole or not at all at the
//    name (AtomicFile);
//  - a symbolic link: it stays a link, and the file it leads to gets the
//    bytes, written beside that file and put in its place there (a link
//    that leads to nothing yet makes the file it names);
//  - a pipe (FIFO) or a character device (a terminal, /dev/null, what
//    /dev/stdout stands for), and "-" where the caller takes it for the
//    program's standard output: the bytes go to it as a stream, as they are
//    written; a pipe that nobody reads is refused rather than waited on;
//  - anything else (a folder, a socket, a block device, a link that leads
//    round in a circle) is refused with why.
// Nothing is ever replaced by a regular file that was not one. The suite's
// own work files are not named outputs: their writers replace a link in
// their place and never write through a second name (AtomicFile as it is).
//
// Paths are of either form. Results: as file_api.h, the real Win32 number
// in GetLastError: ERROR_ACCESS_DENIED (5) for what cannot take the bytes,
// ERROR_BROKEN_PIPE (109) for a pipe that nobody reads.
#include <string>
#include <string_view>

namespace tqv::fs {

// Where the bytes of a named output go.
struct OutputPlace {
  enum class Kind {
    kFile,     // a regular file written whole: `file`
    kStream,   // a pipe or a device, open for writing: `stream`
    kRefused,  // nothing takes them: `why`
  };
  Kind kind = Kind::kRefused;
  std::string file;  // kFile: native, the name or the file its link leads to
  int stream = -1;   // kStream: a descriptor of this process (close on exec), the caller's to close
  // kRefused: why, in words that follow the name in a message: "is a
  // folder, not a file", "is a pipe that nobody reads"; empty where the
  // system's error (the last error) says it (an unknown drive).
  std::string why;
};

// Whether "-" names the program's standard output.
enum class Dash { kFileName, kStandardOutput };

// Finds where the bytes of an output named by path go; on kRefused the
// last error is set.
OutputPlace FindOutputPlace(std::string_view path, Dash dash = Dash::kFileName);

// Writes data as the whole of the output named by path (see above); false
// with GetLastError set, and why filled (the words after the name) when
// given, when it cannot. A file is written whole or not at all.
bool WriteNamedOutput(std::string_view path, std::string_view data, std::string* why = nullptr,
                      Dash dash = Dash::kFileName);

}  // namespace tqv::fs
