#pragma once
// The text of an edit control and its layout (internal to platform/ui),
// kept apart from the window so it can be tested without one. Positions are
// byte offsets into the 8-bit text; "\r\n" and a lone "\n" end a line. A
// text the process shows as UTF-8 (platform/text/shown_text.h) is taken a
// character at a time: positions never fall inside a character, and a
// character's advance is its lead byte's. The text shows in rows: one for a single-line edit; for a
// multi-line one each line, broken further at the wrap width when the edit
// wraps (after the last space that fits, else after the last character
// that fits). Rows are laid out again only where a change touched them, and
// x positions come from the font's advances, summed along one row.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqv::ui::detail {

// The font's advance of each byte in pixels (the font's own, as drawn),
// the height of a row and the distance between tab stops.
struct EditFont {
  std::array<double, 256> advance{};
  int lineHeight = 13;
  double tabStop = 32;
  // The advance of one character of a text shown as UTF-8 (its bytes);
  // none: the sum of its bytes' advances.
  std::function<double(std::string_view)> utf8Advance;
};

class EditText {
 public:
  EditText();
  const std::string& Text() const { return text_; }
  size_t Size() const { return text_.size(); }

  // How the text is laid out; each call lays it out again. masked: every
  // character shows as '*' (password edits); wrapWidth <= 0: no wrapping.
  void SetLayout(const EditFont& font, bool single, bool masked, int wrapWidth);
  const EditFont& Font() const { return font_; }

  void Set(std::string text);
  // Whether the text shows as UTF-8 (positions step over its characters).
  bool Utf8() const { return utf8_; }
  // The bytes [a, b) become `with` (a <= b <= Size()).
  void Replace(size_t a, size_t b, std::string_view with);

  size_t Rows() const { return rows_.size(); }
  size_t RowStart(size_t row) const { return rows_[row]; }
  // The row's end, before the line break that ends it (if one does).
  size_t RowEnd(size_t row) const;
  // The row a position shows on (a position where a wrapped row ends
  // shows at the start of the next).
  size_t RowOf(size_t pos) const;
  // The x of a position from its row's left end, and the row's width.
  double X(size_t pos) const;
  double XOnRow(size_t row, size_t pos) const;
  double RowWidth(size_t row) const { return XOnRow(row, RowEnd(row)); }
  // The position on the row nearest to x (from the row's left end).
  size_t PosAt(size_t row, double x) const;
  // The first position of the row whose character ends right of x, and the
  // x where that character starts (drawing from a scrolled offset).
  size_t FirstRightOf(size_t row, double x, double* startX) const;

  // Moves over one character; "\r\n" counts as one.
  size_t Prev(size_t pos) const;
  size_t Next(size_t pos) const;
  // Word moves (Ctrl+Left/Right): to the start of this or the previous
  // word, to the start of the next word.
  size_t PrevWord(size_t pos) const;
  size_t NextWord(size_t pos) const;
  // The word (or run of spaces or of other signs) a double click at pos
  // selects.
  std::pair<size_t, size_t> WordAt(size_t pos) const;
  // A position never falls inside "\r\n".
  size_t Snap(size_t pos) const;

  // The advance of the character at pos as shown, at x on its row.
  double Advance(size_t pos, double x) const;

 private:
  // Rows of the lines that start at from and end at or before to (from is
  // a line's start, to a line's start or the end of the text).
  void LayLines(size_t from, size_t to, std::vector<size_t>* rows) const;
  size_t LineStartBefore(size_t pos) const;
  size_t NextLineStart(size_t pos) const;

  // Where a walk along a row may start: the row's start, or a position
  // whose x was found before (so typing at the end of a long row, and
  // drawing its scrolled end, do not sum the whole row each time).
  struct Known {
    bool valid = false;
    size_t row = 0, pos = 0;
    double x = 0;
  };
  Known StartFor(size_t row, size_t pos) const;
  Known StartForX(size_t row, double x) const;
  void Remember(size_t row, size_t pos, double x) const;
  void Forget(size_t from) const;  // positions at or after from moved

  bool InsideCharacter(size_t i) const;

  std::string text_;
  bool utf8_ = false;
  mutable std::map<std::string, double, std::less<>> utf8Advances_;  // by character, for this font
  std::vector<size_t> rows_;  // each row's first position, ascending; rows_[0] == 0
  mutable std::array<Known, 4> known_;
  mutable size_t nextKnown_ = 0;
  EditFont font_;
  bool single_ = true;
  bool masked_ = false;
  int wrap_ = 0;
};

}  // namespace tqv::ui::detail
