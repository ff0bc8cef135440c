#pragma once
// The configuration tool's lists and key files as the upload program reads
// them: text lines, read whole (tabs, carriage returns and line feeds
// dropped), compared in capitals, fields separated by ",".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/open_for_reading.h"

struct MVListLine {
  std::string text;   // the line as written, tabs and line ends dropped
  std::string upper;  // the same in capitals, for comparisons
};

// The most bytes of such a file: the lists of a project of some thousand
// stations stay under a megabyte; a larger file is refused unread.
inline constexpr std::uint64_t kMVListFileBound = std::uint64_t{16} << 20;

// The lines of a text file; false when it cannot be read. Only a regular
// file of at most kMVListFileBound bytes is read: anything else (a pipe, a
// device, a folder) is refused at once and named once a run in the event
// log with why ("MVFile_ReadLines: <full path> is a pipe, not a file"),
// unless the caller takes why (it then says what the refusal means).
bool MVFile_ReadLines(const std::string& path, std::vector<MVListLine>& lines,
                      tqv::fs::ReadRefusal* why = nullptr);
// Field n (from 0) of a list line, "" when the line has fewer.
std::string MVChoices_Field(const std::string& line, int n);
// Field n with leading blanks skipped and cut to `limit` characters.
std::string MVChoices_Name(const std::string& line, int n, size_t limit);
// Whether a list's first field names a plain directory: not empty, not "."
// or "..", no separator or drive colon. Other lines name no child.
bool MVChoices_IsPlainName(const std::string& name);
// The index of the first line at or after `from` that begins with the name
// (the name as the file system gives it, the line in capitals); -1 when none.
int MVChoices_FindLine(const std::vector<MVListLine>& lines, const std::string& name, int from = 0);
