#pragma once
// What pdfinfo and pdftotext tell of a PDF file, for tests of printing:
// its page count, each page's size and each page's text.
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

// The text of each page, first to last (pdftotext with the page layout kept).
inline std::vector<std::string> PdfPageTexts(const std::string& file) {
  const std::string text = CommandOutput("pdftotext -layout '" + file + "' - 2>/dev/null");
  std::vector<std::string> pages;
  size_t pos = 0;
  for (size_t ff; (ff = text.find('\f', pos)) != std::string::npos; pos = ff + 1) pages.push_back(text.substr(pos, ff - pos));
  return pages;
}

// The numbers (from 1) of the pages that hold no text at all: blank pages.
inline std::vector<int> PdfBlankPages(const std::string& file) {
  std::vector<int> blank;
  const std::vector<std::string> pages = PdfPageTexts(file);
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].find_first_not_of(" \t\r\n") == std::string::npos) blank.push_back(static_cast<int>(i) + 1);
  return blank;
}

}  // namespace tqv::testing
