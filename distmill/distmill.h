#pragma once
// Distmill: converts one disturbance recording between the evaluator's
// formats as its job file "KLF_CONV.INI" in the current folder tells, and
// writes what went wrong to "KLF_ERR.LOG" there.
#include <string>
#include <string_view>

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/fs/open_for_reading.h"

// The most bytes of the small files Distmill reads whole, its job file and
// a recorder's time-stamp file (28 bytes are used; the job's lines are read
// to 254 characters): a larger file is refused unread.
inline constexpr std::uint64_t kDistmillSmallFileBound = std::uint64_t{1} << 20;

// The job file's entries. Types start out unset (-1) and equal.
struct DistmillJob {
  std::string inputFile, inputPath, outputFile, outputPath;
  int inputType = -1;
  int outputType = -1;
};

// Reads the job text: each line in upper case, a key anywhere in it, the
// value after the first "=" with blanks and tabs skipped (empty without one).
DistmillJob DistmillParseJob(std::string_view text);

// Appends one entry to "KLF_ERR.LOG" in the current folder: a line break,
// the local time ("Fri Mar 12 10:05:07 2004") with its own line break, a
// blank and the message. The log is Distmill's own file: it is written
// only when a regular file (or nothing) stands under its name; a link, a
// pipe or anything else there is left as it is and the entry is lost.
void DistmillLog(std::string_view message);

// The texts a recorder's time-stamp file gives.
struct DistmillStamp {
  std::string timeText;     // "12-03-04,10:05:07.250"
  std::string totalText;    // total recording time
  std::string numberText;   // recording number
  std::string headerName;   // "040312_100507250_042.zth"
};
// Reads the time-stamp file; 1 when it does not exist or is too short (why
// tells, when given, why it was not read).
int DistmillStampName(std::string_view stampPath, std::string_view baseName, DistmillStamp& out,
                      tqv::fs::ReadRefusal* why = nullptr);
// The same from the file's bytes (at least 28).
int DistmillStampFromBytes(std::string_view bytes, std::string_view baseName, DistmillStamp& out);

// Writes the new header from the template with its Time=, ttot= and
// Recording= lines replaced; 1 when the template does not exist or the
// header cannot be written (why tells why the template was not read).
int DistmillRewriteHeader(std::string_view templatePath, const DistmillStamp& stamp, std::string_view headerPath,
                          tqv::fs::ReadRefusal* why = nullptr);

// Writes the target with every pair of bytes of the source exchanged (an odd
// last byte is dropped); 1 when the source does not exist or the target
// cannot be written (why tells why the source was not read). The source is
// left in place.
int DistmillSwapBytes(std::string_view sourcePath, std::string_view targetPath, tqv::fs::ReadRefusal* why = nullptr);

// Opens the input as display set 0, saves it in the output format (an
// existing target is overwritten) and closes the set: 0 or the first
// failing code of the record store. When the save fails and writeError is
// given, it receives the system's error of the write that failed (the
// Win32 number: 112 disk full, 5 access denied ...), 0 when no write did.
int DistmillConvert(std::string_view inName, std::string_view inDir, int inFormat, std::string_view outName,
                    std::string_view outDir, int outFormat, DWORD* writeError = nullptr);

// The whole run in the current folder; the process's exit code: 0 when the
// job was done (or there was nothing to convert), 1 when it failed.
int DistmillMain();
