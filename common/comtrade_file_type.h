#pragma once
// The data file type a COMTRADE configuration names on its type line: the
// one rule of the suite's COMTRADE reader (the evaluator's and Distmill's)
// and of Bundlex, which turns a BINARY data file into ASCII for that reader.
// Were the two rules apart, a file one of them takes for BINARY and the
// other not could not be read: the reader would hand a data file to Bundlex
// that Bundlex leaves as it is, or read the bytes of one as text. Header
// only, so that neither needs the other's library.
#include <string_view>

namespace comtrade {

enum class DataFileType { kNone, kAscii, kBinary };

// The type a line names: "ASCII" or "BINARY" in any letter case, with
// blanks around it (spaces, tabs, a carriage return an editor left before
// the line end); none for any other text ("XBINARY", "BINARY FILE",
// "BINARY32", an empty line).
inline DataFileType DataFileTypeOf(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  const auto is = [&](std::string_view word) {
    if (line.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if ((line[i] >= 'a' && line[i] <= 'z' ? line[i] - 'a' + 'A' : line[i]) != word[i]) return false;
    return true;
  };
  if (is("BINARY")) return DataFileType::kBinary;
  if (is("ASCII")) return DataFileType::kAscii;
  return DataFileType::kNone;
}

}  // namespace comtrade
