// The text of an edit control and its rows.
#include "platform/ui/edit_text.h"

#include <algorithm>
#include <cmath>

namespace tqv::ui::detail {
namespace {

// What a double click and Ctrl+arrows take together.
enum class Kind { kSpace, kWord, kSign, kBreak };

Kind KindOf(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c == '\r' || c == '\n') return Kind::kBreak;
  if (c == ' ' || c == '\t') return Kind::kSpace;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return Kind::kWord;
  // Windows-1252 letters: the Latin-1 range but for x and /, and the few in 0x80-0x9F.
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return Kind::kWord;
  if (c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
      c == 0xAA || c == 0xB5 || c == 0xBA) {
    return Kind::kWord;
  }
  return Kind::kSign;
}

bool Blank(Kind k) { return k == Kind::kSpace || k == Kind::kBreak; }

}  // namespace

EditText::EditText() { rows_.push_back(0); }

void EditText::SetLayout(const EditFont& font, bool single, bool masked, int wrapWidth) {
  Forget(0);
  font_ = font;
  single_ = single;
  masked_ = masked;
  wrap_ = single ? 0 : wrapWidth;
  rows_.clear();
  LayLines(0, text_.size(), &rows_);
}

void EditText::Set(std::string text) {
  Forget(0);
  text_ = std::move(text);
  rows_.clear();
  LayLines(0, text_.size(), &rows_);
}

void EditText::Replace(size_t a, size_t b, std::string_view with) {
  a = std::min(a, text_.size());
  b = std::clamp(b, a, text_.size());
  if (single_) {
    // x before the change stays; a tab's advance depends on what is before it only.
    Forget(a + 1);
    text_.replace(a, b - a, with);
    return;
  }
  // Only the lines the change touches are laid out again; the rows of the
  // lines after them move by the change in length.
  const size_t from = LineStartBefore(a);
  Forget(from);
  const size_t oldSize = text_.size();
  text_.replace(a, b - a, with);
  const long long delta = static_cast<long long>(text_.size()) - static_cast<long long>(oldSize);
  const size_t to = NextLineStart(a + with.size());
  std::vector<size_t> rows(rows_.begin(), std::lower_bound(rows_.begin(), rows_.end(), from));
  LayLines(from, to, &rows);
  if (to < text_.size()) {
    auto tail = std::lower_bound(rows_.begin(), rows_.end(), static_cast<size_t>(static_cast<long long>(to) - delta));
    for (; tail != rows_.end(); ++tail) rows.push_back(static_cast<size_t>(static_cast<long long>(*tail) + delta));
  }
  rows_.swap(rows);
}

size_t EditText::LineStartBefore(size_t pos) const {
  if (pos == 0) return 0;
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
        if (c != ' ' && x + adv > wrap_ && i > rowStart) {
          size_t next = lastBreak != std::string::npos && lastBreak > rowStart ? lastBreak : i;
          rows->push_back(next);
          rowStart = next;
          lastBreak = std::string::npos;
          x = 0;
          i = next - 1;  // measured again from the new row's start
          continue;
        }
        x += adv;
        if (c == ' ' || c == '\t') lastBreak = i + 1;
      }
    }
    if (nl == std::string::npos) break;
    p = nl + 1;
    if (p >= to && to < text_.size()) break;
  }
}

size_t EditText::RowEnd(size_t row) const {
  if (row + 1 >= rows_.size()) return text_.size();
  size_t next = rows_[row + 1];
  if (next > rows_[row] && text_[next - 1] == '\n') {
    size_t end = next - 1;
    if (end > rows_[row] && text_[end - 1] == '\r') --end;
    return end;
  }
  return next;
}

size_t EditText::RowOf(size_t pos) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), pos);
  return it == rows_.begin() ? 0 : static_cast<size_t>(it - rows_.begin()) - 1;
}

double EditText::Advance(size_t pos, double x) const {
  unsigned char c = masked_ ? '*' : static_cast<unsigned char>(text_[pos]);
  if (c == '\t' && font_.tabStop > 0) return (std::floor(x / font_.tabStop) + 1) * font_.tabStop - x;
  return font_.advance[c];
}

EditText::Known EditText::StartFor(size_t row, size_t pos) const {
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
  pos = std::clamp(pos, rows_[row], text_.size());
  Known k = StartFor(row, pos);
  double x = k.x;
  for (size_t i = k.pos; i < pos; ++i) x += Advance(i, x);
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
  if (pos > 0 && pos < text_.size() && text_[pos - 1] == '\r' && text_[pos] == '\n') return pos - 1;
  return pos;
}

size_t EditText::Prev(size_t pos) const {
  pos = Snap(pos);
  if (pos == 0) return 0;
  if (pos >= 2 && text_[pos - 1] == '\n' && text_[pos - 2] == '\r') return pos - 2;
  return pos - 1;
}

size_t EditText::Next(size_t pos) const {
  pos = Snap(pos);
  if (pos >= text_.size()) return text_.size();
  if (text_[pos] == '\r' && pos + 1 < text_.size() && text_[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

size_t EditText::PrevWord(size_t pos) const {
  size_t p = std::min(pos, text_.size());
  while (p > 0 && Blank(KindOf(text_[p - 1]))) --p;
  if (p == 0) return 0;
  Kind k = KindOf(text_[p - 1]);
  while (p > 0 && KindOf(text_[p - 1]) == k) --p;
  return p;
}

size_t EditText::NextWord(size_t pos) const {
  size_t p = std::min(pos, text_.size());
  if (p < text_.size() && !Blank(KindOf(text_[p]))) {
    Kind k = KindOf(text_[p]);
    while (p < text_.size() && KindOf(text_[p]) == k) ++p;
  }
  while (p < text_.size() && Blank(KindOf(text_[p]))) ++p;
  return p;
}

std::pair<size_t, size_t> EditText::WordAt(size_t pos) const {
  if (text_.empty()) return {0, 0};
  pos = std::min(pos, text_.size());
  // Right of a line's end, the line's last word.
  if (pos > 0 && (pos == text_.size() || KindOf(text_[pos]) == Kind::kBreak) &&
      KindOf(text_[pos - 1]) != Kind::kBreak) {
    --pos;
  }
  if (pos >= text_.size()) return {pos, pos};
  Kind k = KindOf(text_[pos]);
  if (k == Kind::kBreak) return {Snap(pos), Snap(pos)};
  size_t a = pos, b = pos;
  while (a > 0 && KindOf(text_[a - 1]) == k) --a;
  while (b < text_.size() && KindOf(text_[b]) == k) ++b;
  return {a, b};
}

}  // namespace tqv::ui::detail
