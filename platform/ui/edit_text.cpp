// The text of an edit control and its rows.
#include "platform/ui/edit_text.h"

#include <algorithm>
#include <cmath>

#include "platform/text/shown_text.h"

namespace tqv::ui::detail {
namespace {

// What a double click and Ctrl+arrows take together.
enum class Kind { kSpace, kWord, kSign, kBreak };

Kind KindOf(char ch) {
  auto c = static_cast<unsigned char>(ch);
  // Bytes fall into four kinds: breaks, blanks, word bytes and signs. Word moves and double clicks
  // work over runs of one kind.
  if (c == '\r' || c == '\n') return Kind::kBreak;
  if (c == ' ' || c == '\t') return Kind::kSpace;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return Kind::kWord;
  // Windows-1252 letters: the Latin-1 range but for x and /, and the few in 0x80-0x9F.
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return Kind::kWord;
  // Besides the listed bytes below 0xC0, every byte not matched above counts as a sign.
  if (c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
      c == 0xAA || c == 0xB5 || c == 0xBA) {
    return Kind::kWord;
  }
  return Kind::kSign;
}

// The kind at byte i: in a text shown as UTF-8 every character of several
// bytes is a letter of its script.
Kind KindIn(const std::string& text, size_t i, bool utf8) {
  // Continuation bytes count as word bytes too, so a multi-byte character never splits a run.
  if (utf8 && static_cast<unsigned char>(text[i]) >= 0x80) return Kind::kWord;
  return KindOf(text[i]);
}

// Word moves skip both spaces and line breaks.
bool Blank(Kind k) { return k == Kind::kSpace || k == Kind::kBreak; }

}  // namespace

// A new text has one row at 0, which keeps rows_[0] == 0 even for an empty text.
EditText::EditText() { rows_.push_back(0); }

void EditText::SetLayout(const EditFont& font, bool single, bool masked, int wrapWidth) {
  // Cached x positions depend on the old font, so they are all dropped. The UTF-8 advance cache is
  // cleared for the same reason.
  Forget(0);
  font_ = font;
  utf8Advances_.clear();
  single_ = single;
  masked_ = masked;
  // A single-line edit never wraps, whatever wrapWidth says.
  wrap_ = single ? 0 : wrapWidth;
  rows_.clear();
  LayLines(0, text_.size(), &rows_);
}

void EditText::Set(std::string text) {
  Forget(0);
  text_ = std::move(text);
  utf8_ = tqv::text::ShownAsUtf8(text_);
  rows_.clear();
  LayLines(0, text_.size(), &rows_);
}

void EditText::Replace(size_t a, size_t b, std::string_view with) {
  a = std::min(a, text_.size());
  // The range is clamped so that a <= b <= size.
  b = std::clamp(b, a, text_.size());
  if (single_) {
    // x before the change stays; a tab's advance depends on what is before it only.
    Forget(a + 1);
    text_.replace(a, b - a, with);
    utf8_ = tqv::text::ShownAsUtf8(text_);
    // A single-line edit keeps its one row at 0, so rows_ needs no change.
    return;
  }
  // Only the lines the change touches are laid out again; the rows of the
  // lines after them move by the change in length.
  const size_t from = LineStartBefore(a);
  // from is the start of the line holding a, and cached x positions on that line and after it are
  // dropped.
  Forget(from);
  const size_t oldSize = text_.size();
  text_.replace(a, b - a, with);
  if (const bool utf8 = tqv::text::ShownAsUtf8(text_); utf8 != utf8_) {
    // The whole text shows otherwise now: every row again.
    utf8_ = utf8;
    Forget(0);
    rows_.clear();
    LayLines(0, text_.size(), &rows_);
    return;
  }
  const long long delta = static_cast<long long>(text_.size()) - static_cast<long long>(oldSize);
  // For example, inserting "X" at 4 into "ab\ncd\nef" gives from 3, to 7 and delta 1. The new rows
  // are the old [0] before from, then [3] from LayLines. The old tail starts at 7-1=6, and 6
  // shifted by 1 gives 7, so the rows become [0,3,7].
  const size_t to = NextLineStart(a + with.size());
  // The rows before from are unchanged.
  std::vector<size_t> rows(rows_.begin(), std::lower_bound(rows_.begin(), rows_.end(), from));
  LayLines(from, to, &rows);
  if (to < text_.size()) {
    // The old rows from the old position of to onward are shifted by delta.
    auto tail = std::lower_bound(rows_.begin(), rows_.end(), static_cast<size_t>(static_cast<long long>(to) - delta));
    for (; tail != rows_.end(); ++tail) rows.push_back(static_cast<size_t>(static_cast<long long>(*tail) + delta));
  }
  rows_.swap(rows);
}

size_t EditText::LineStartBefore(size_t pos) const {
  if (pos == 0) return 0;
  // The search starts at pos-1, so a position right after '\n' is its own line's start.
  size_t nl = text_.rfind('\n', pos - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

size_t EditText::NextLineStart(size_t pos) const {
  size_t nl = text_.find('\n', pos);
  return nl == std::string::npos ? text_.size() : nl + 1;
}

void EditText::LayLines(size_t from, size_t to, std::vector<size_t>* rows) const {
  if (single_) {
    rows->push_back(0);
    return;
  }
  size_t p = from;
  for (;;) {
    rows->push_back(p);
    size_t nl = text_.find('\n', p);
    // end is the line's end, before its "\n" or "\r\n".
    size_t end = nl == std::string::npos ? text_.size() : (nl > p && text_[nl - 1] == '\r' ? nl - 1 : nl);
    if (wrap_ > 0) {
      // Breaks after the last space that fits, else before the first
      // character that does not (a row holds one character at least);
      // spaces may hang past the width.
      size_t rowStart = p, lastBreak = std::string::npos;
      double x = 0;
      for (size_t i = p; i < end; ++i) {
        char c = text_[i];
        double adv = Advance(i, x);
        // A row never breaks before a space (spaces hang past the width) or inside a UTF-8
        // character. The check i > rowStart keeps at least one character on each row.
        if (c != ' ' && !InsideCharacter(i) && x + adv > wrap_ && i > rowStart) {
          size_t next = lastBreak != std::string::npos && lastBreak > rowStart ? lastBreak : i;
          rows->push_back(next);
          rowStart = next;
          lastBreak = std::string::npos;
          x = 0;
          // After ++i the loop resumes at next, and x was reset to 0.
          i = next - 1;  // measured again from the new row's start
          continue;
        }
        x += adv;
        // The break point is after the space or tab, so the next row starts with the character
        // that follows it.
        if (c == ' ' || c == '\t') lastBreak = i + 1;
      }
    }
    if (nl == std::string::npos) break;
    p = nl + 1;
    // The loop stops once the next line starts at or after to, unless to is the text's end. In
    // that case a text ending in '\n' also gets an empty last row at its end.
    if (p >= to && to < text_.size()) break;
  }
}

size_t EditText::RowEnd(size_t row) const {
  if (row + 1 >= rows_.size()) return text_.size();
  size_t next = rows_[row + 1];
  // A row ended by a line break ends before "\n", or before "\r\n". A wrapped row ends where the
  // next one starts.
  if (next > rows_[row] && text_[next - 1] == '\n') {
    size_t end = next - 1;
    if (end > rows_[row] && text_[end - 1] == '\r') --end;
    return end;
  }
  return next;
}

size_t EditText::RowOf(size_t pos) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), pos);
  // RowOf returns the last row starting at or before pos. At a wrap point pos equals the next
  // row's start, so it shows on that row.
  return it == rows_.begin() ? 0 : static_cast<size_t>(it - rows_.begin()) - 1;
}

double EditText::Advance(size_t pos, double x) const {
  // A masked text advances every byte as '*' and never takes the UTF-8 path below.
  unsigned char c = masked_ ? '*' : static_cast<unsigned char>(text_[pos]);
  // A tab advances to the next multiple of tabStop. For example, with tabStop 32, x 40 gives
  // 64-40=24 and x 64 gives 96-64=32.
  if (c == '\t' && font_.tabStop > 0) return (std::floor(x / font_.tabStop) + 1) * font_.tabStop - x;
  if (utf8_ && !masked_ && c >= 0x80) {
    // A character of several bytes advances once, at its lead byte.
    if (InsideCharacter(pos)) return 0;
    const std::string_view character =
        std::string_view(text_).substr(pos, tqv::text::Utf8CharEnd(text_, pos) - pos);
    auto known = utf8Advances_.find(character);
    if (known != utf8Advances_.end()) return known->second;
    double advance = 0;
    if (font_.utf8Advance) {
      advance = font_.utf8Advance(character);
    } else {
      // Without a utf8Advance function, the character's advance is the sum of its bytes' advances.
      for (char b : character) advance += font_.advance[static_cast<unsigned char>(b)];
    }
    utf8Advances_.emplace(std::string(character), advance);
    return advance;
  }
  return font_.advance[c];
}

bool EditText::InsideCharacter(size_t i) const {
  return utf8_ && i < text_.size() && tqv::text::Utf8CharStart(text_, i) != i;
}



EditText::Known EditText::StartFor(size_t row, size_t pos) const {
  // StartFor picks the cached point on the row with the largest pos not past the target. The
  // fallback is the row start at x 0.
  Known best{true, row, rows_[row], 0};
  for (const Known& k : known_) {
    if (k.valid && k.row == row && k.pos <= pos && k.pos > best.pos) best = k;
  }
  return best;
}

EditText::Known EditText::StartForX(size_t row, double x) const {
  Known best{true, row, rows_[row], 0};
  for (const Known& k : known_) {
    if (k.valid && k.row == row && k.x <= x && k.pos > best.pos) best = k;
  }
  return best;
}

void EditText::Remember(size_t row, size_t pos, double x) const {
  for (Known& k : known_) {
    // Duplicates are skipped. Otherwise the four slots are overwritten in turn, oldest first.
    if (k.valid && k.row == row && k.pos == pos) return;
  }
  known_[nextKnown_] = Known{true, row, pos, x};
  nextKnown_ = (nextKnown_ + 1) % known_.size();
}

void EditText::Forget(size_t from) const {
  for (Known& k : known_) {
    if (k.pos >= from) k.valid = false;
  }
}

double EditText::XOnRow(size_t row, size_t pos) const {
  // pos is clamped into [row start, text end].
  pos = std::clamp(pos, rows_[row], text_.size());
  Known k = StartFor(row, pos);
  double x = k.x;
  for (size_t i = k.pos; i < pos; ++i) x += Advance(i, x);
  // Only walks of more than 64 bytes are remembered, so short walks do not push long ones out of
  // the four slots.
  if (pos - k.pos > 64) Remember(row, pos, x);
  return x;
}

double EditText::X(size_t pos) const { return XOnRow(RowOf(pos), pos); }

size_t EditText::PosAt(size_t row, double x) const {
  size_t end = RowEnd(row);
  Known k = StartForX(row, x);
  double cur = k.x;
  for (size_t i = k.pos; i < end; ++i) {
    double adv = Advance(i, cur);
    // The left half of a character maps to its start. For example, with a character at x 10 and
    // advance 8, x 13 returns i while x 15 goes on to i+1.
    if (x < cur + adv / 2) return i;
    cur += adv;
  }
  return end;
}

size_t EditText::FirstRightOf(size_t row, double x, double* startX) const {
  size_t end = RowEnd(row);
  Known k = StartForX(row, x);
  double cur = k.x;
  for (size_t i = k.pos; i < end; ++i) {
    double adv = Advance(i, cur);
    // This is the first character whose right edge lies past x, even when it starts left of x.
    if (cur + adv > x) {
      *startX = cur;
      if (i - k.pos > 64) Remember(row, i, cur);
      return i;
    }
    cur += adv;
  }
  *startX = cur;
  return end;
}

size_t EditText::Snap(size_t pos) const {
  pos = std::min(pos, text_.size());
  // A position between "\r" and "\n" moves back before the "\r".
  if (pos > 0 && pos < text_.size() && text_[pos - 1] == '\r' && text_[pos] == '\n') return pos - 1;
  // Inside a character: behind it, where its advance has taken x.
  if (InsideCharacter(pos)) return tqv::text::Utf8CharEnd(text_, pos);
  return pos;
}

size_t EditText::Prev(size_t pos) const {
  pos = Snap(pos);
  if (pos == 0) return 0;
  if (pos >= 2 && text_[pos - 1] == '\n' && text_[pos - 2] == '\r') return pos - 2;
  // In UTF-8 text Prev steps back to the lead byte of the previous character.
  if (utf8_) return tqv::text::Utf8CharStart(text_, pos - 1);
  return pos - 1;
}

size_t EditText::Next(size_t pos) const {
  pos = Snap(pos);
  if (pos >= text_.size()) return text_.size();
  if (text_[pos] == '\r' && pos + 1 < text_.size() && text_[pos + 1] == '\n') return pos + 2;
  if (utf8_) return tqv::text::Utf8CharEnd(text_, pos);
  return pos + 1;
}

size_t EditText::PrevWord(size_t pos) const {
  size_t p = std::min(pos, text_.size());
  while (p > 0 && Blank(KindIn(text_, p - 1, utf8_))) --p;
  if (p == 0) return 0;
  Kind k = KindIn(text_, p - 1, utf8_);
  while (p > 0 && KindIn(text_, p - 1, utf8_) == k) --p;
  return p;
}

size_t EditText::NextWord(size_t pos) const {
  size_t p = std::min(pos, text_.size());
  // The run under pos is skipped only when it is not blank; the blanks after it are skipped either
  // way.
  if (p < text_.size() && !Blank(KindIn(text_, p, utf8_))) {
    Kind k = KindIn(text_, p, utf8_);
    while (p < text_.size() && KindIn(text_, p, utf8_) == k) ++p;
  }
  while (p < text_.size() && Blank(KindIn(text_, p, utf8_))) ++p;
  return p;
}

std::pair<size_t, size_t> EditText::WordAt(size_t pos) const {
  if (text_.empty()) return {0, 0};
  pos = std::min(pos, text_.size());
  // Right of a line's end, the line's last word.
  if (pos > 0 && (pos == text_.size() || KindIn(text_, pos, utf8_) == Kind::kBreak) &&
      KindIn(text_, pos - 1, utf8_) != Kind::kBreak) {
    --pos;
  }
  // This is reached only when the text ends in a line break and pos is at the end; the result is
  // an empty range there.
  if (pos >= text_.size()) return {pos, pos};
  Kind k = KindIn(text_, pos, utf8_);
  // A double click on a line break selects nothing, and a position between "\r" and "\n" snaps
  // before the "\r".
  if (k == Kind::kBreak) return {Snap(pos), Snap(pos)};
  size_t a = pos, b = pos;
  while (a > 0 && KindIn(text_, a - 1, utf8_) == k) --a;
  while (b < text_.size() && KindIn(text_, b, utf8_) == k) ++b;
  return {a, b};
}

}  // namespace tqv::ui::detail
