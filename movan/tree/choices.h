#pragma once
// The configuration tool's lists and key files as the upload program reads
// them: text lines, read whole (tabs, carriage returns and line feeds
// dropped), compared in capitals, fields separated by ",".
#include <string>
#include <vector>

struct MVListLine {
  std::string text;   // the line as written, tabs and line ends dropped
  std::string upper;  // the same in capitals, for comparisons
};

// The lines of a text file; false when it cannot be opened.
bool MVFile_ReadLines(const std::string& path, std::vector<MVListLine>& lines);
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
