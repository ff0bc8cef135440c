/*
 * Finds, rebuilds and rewrites the item line of the first [BITMAP] section in the page layout
 * file. FindBitmapLine records the line's text and its byte range. RewriteBitmapLine rereads the
 * file and replaces that range only when the same text still stands there, so a file changed in
 * between stays as it is.
 */
#include "inkwell/LayoutBitmapLine.h"

#include "inkwell/LayoutLines.h"
#include "platform/fs/files.h"

namespace inkwell {
namespace {

// The line at pos (without LF and a CR before it) and the start of the next.
std::string RawLine(const std::string& bytes, size_t pos, size_t* lineEnd, size_t* next) {
  size_t lf = bytes.find('\n', pos);
  *next = lf == std::string::npos ? bytes.size() : lf + 1;
  size_t end = lf == std::string::npos ? bytes.size() : lf;
  // A CR is dropped only directly before the LF or before the end of the bytes.
  if (end > pos && bytes[end - 1] == '\r') --end;
  *lineEnd = end;
  return bytes.substr(pos, end - pos);
}

}  // namespace

bool FindBitmapLine(const std::string& layoutFile, BitmapLine& line) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(layoutFile, bytes)) return false;
  size_t pos = 0, end = 0, next = 0;
  while (pos < bytes.size()) {
    std::string text = RawLine(bytes, pos, &end, &next);
    pos = next;
    if (text != "[BITMAP]") continue;
    // A "[BITMAP]" header on the last line, or a count line with nothing after it, means no bitmap
    // line.
    if (pos >= bytes.size()) return false;
    // The count line is skipped without reading its value.
    RawLine(bytes, pos, &end, &next);  // the count line
    pos = next;
    if (pos >= bytes.size()) return false;
    line.text = RawLine(bytes, pos, &end, &next);
    line.begin = pos;
    line.end = end;
    // The fifth field takes the rest of the line, so a file name with blanks stays whole.
    auto fields = SplitLayoutFields(line.text, 5);
    for (int i = 0; i < 4; ++i) line.words[i] = fields[i];
    line.file = fields[4];
    return true;
  }
  return false;
}

std::string ComposeBitmapLine(const BitmapLine& old, const std::string& file) {
  return old.words[0] + " " + old.words[1] + " " + old.words[2] + " " + old.words[3] + " " + file;
}

bool RewriteBitmapLine(const std::string& layoutFile, const BitmapLine& old, const std::string& text) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(layoutFile, bytes)) return false;
  // The recorded range must still hold exactly the recorded text, otherwise nothing is written.
  if (old.end > bytes.size() || bytes.compare(old.begin, old.end - old.begin, old.text) != 0) return false;
  bytes.replace(old.begin, old.end - old.begin, text);
  return tqv::fs::WriteFileAtomic(layoutFile, bytes);
}

}  // namespace inkwell
