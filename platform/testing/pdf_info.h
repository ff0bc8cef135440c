#pragma once
// What pdfinfo tells of a PDF file, for tests of printing: its page count
// and each page's size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/command_output.h"

namespace tqv::testing {

// The page count (-1 when pdfinfo reports none).
inline int PdfPages(const std::string& file) {
  const std::string info = CommandOutput("pdfinfo '" + file + "' 2>&1");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

struct PdfPageSize {
  double width = 0, height = 0;  // points
  bool across() const { return width > height; }
};

// The size of each page, first to last.
inline std::vector<PdfPageSize> PdfPageSizes(const std::string& file) {
  std::vector<PdfPageSize> sizes;
  const int pages = PdfPages(file);
  if (pages < 1) return sizes;
  const std::string info =
      CommandOutput("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + file + "' 2>&1");
  for (size_t at = 0; at < info.size();) {
    size_t end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    const std::string line = info.substr(at, end - at);
    at = end + 1;
    int page = 0;
    PdfPageSize size;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &size.width, &size.height) == 3) sizes.push_back(size);
  }
  return sizes;
}

}  // namespace tqv::testing
