#pragma once
// The bitmap line of the page layout file as the header and footer dialog
// edits it: the item line after the count line of the first "[BITMAP]"
// section. Its first four words (x, y, width, height) are kept as written;
// the rest after the fourth blank is the bitmap file. Rewriting changes only
// that line's bytes and replaces the file atomically.
#include <string>

namespace inkwell {

struct BitmapLine {
  std::string words[4];
  std::string file;
  std::string text;      // the line as read
  size_t begin = 0;      // its bytes in the file, without the line end
  size_t end = 0;
};

// False when the file cannot be read or has no such line.
bool FindBitmapLine(const std::string& layoutFile, BitmapLine& line);
// The four kept words and the file joined by single blanks.
std::string ComposeBitmapLine(const BitmapLine& old, const std::string& file);
// Replaces the old line's bytes by text when the file still holds them
// there; false (file unchanged) otherwise.
bool RewriteBitmapLine(const std::string& layoutFile, const BitmapLine& old, const std::string& text);

}  // namespace inkwell
