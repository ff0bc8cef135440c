// What editing does to an edit control's text.
#include "platform/ui/edit_model.h"

#include <algorithm>
#include <cctype>

#include "platform/text/codepage.h"
#include "platform/text/shown_text.h"

namespace tqv::ui::detail {

void EditModel::Select(size_t anchor, size_t caret) {
  // Both ends go through Snap, so neither lands between "\r" and "\n" nor inside a UTF-8
  // character. The anchor may stay after the caret, since SelStart and SelEnd put them in order.
  anchor_ = text_.Snap(anchor);
  caret_ = text_.Snap(caret);
}

void EditModel::MoveCaret(size_t pos, bool extend) {
  caret_ = text_.Snap(pos);
  // Without extend the selection collapses onto the caret; with it, the old anchor keeps one end
  // of the selection.
  if (!extend) anchor_ = caret_;
}

void EditModel::SetText(std::string text) {
  text_.Set(std::move(text));
  anchor_ = caret_ = 0;
  modified_ = false;
  // A default Undo has valid false, so CanUndo stays false until the next edit.
  undo_ = Undo{};
}

EditOutcome EditModel::ReplaceSelection(std::string with, Kind kind, const EditRules& rules) {
  EditOutcome out;
  const size_t a = SelStart(), b = SelEnd();
  // In a text shown as UTF-8 only plain letters change case (a byte of a
  // character of several is no letter).
  const bool utf8 = text_.Utf8() && tqv::text::IsUtf8Text(with);
  auto ascii = [](std::string t, int (*to)(int)) {
    for (char& c : t)
      if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(to(static_cast<unsigned char>(c)));
    return t;
  };
  // When both rules are set, upper runs first and lower then undoes it, so the text ends up in
  // lower case.
  if (rules.upper) with = utf8 ? ascii(std::move(with), &::toupper) : tqv::text::UpperAnsi(with);
  if (rules.lower) with = utf8 ? ascii(std::move(with), &::tolower) : tqv::text::LowerAnsi(with);
  // kept is what stays outside the selection, and room is how many bytes may still go in. For
  // example, with limit 10, an 8-byte text and a 3-byte selection, kept is 5 and room is 5. When
  // kept already exceeds the limit, room is 0.
  const size_t kept = text_.Size() - (b - a);
  const size_t room = limit_ > kept ? limit_ - kept : 0;
  if (with.size() > room) {
    // Never part of a character.
    with.resize(utf8 ? tqv::text::Utf8CharStart(with, room) : room);
    // Never half of a line break.
    if (!with.empty() && with.back() == '\r') with.pop_back();
    out.cut = true;
  }
  // An empty insert over an empty selection records no undo and changes nothing, though out.cut
  // may still be set when the limit emptied `with`.
  if (with.empty() && a == b) return out;
  std::string removed = text_.Text().substr(a, b - a);
  bool merged = false;
  if (undo_.valid && undo_.kind == kind) {
    // Typing merges only when it goes in exactly where the last typed run ends. For example, with
    // at 4 and "ab" inserted, a character typed at 6 makes the record "abc".
    if (kind == Kind::kTyping && a == b && a == undo_.at + undo_.inserted.size()) {
      undo_.inserted += with;
      merged = true;
    } else if (kind == Kind::kBackspace && with.empty() && b == undo_.at && undo_.inserted.empty()) {
      undo_.removed.insert(0, removed);
      undo_.at = a;
      merged = true;
    } else if (kind == Kind::kDelete && with.empty() && a == undo_.at && undo_.inserted.empty()) {
      undo_.removed += removed;
      merged = true;
    }
  }
  // `with` is copied here, not moved, because Replace and the caret below still need it.
  if (!merged) undo_ = Undo{true, a, std::move(removed), with, kind};
  text_.Replace(a, b, with);
  // The caret goes right after the inserted text and the selection collapses there.
  anchor_ = caret_ = a + with.size();
  modified_ = true;
  out.changed = true;
  return out;
}

EditOutcome EditModel::Replace(std::string with, const EditRules& rules) {
  return ReplaceSelection(std::move(with), Kind::kOther, rules);
}

EditOutcome EditModel::Type(unsigned char c, const EditRules& rules) {
  if (c == '\b') {
    // Backspace over a selection is kOther, so it never joins a run of Backspaces.
    Kind kind = HasSelection() ? Kind::kOther : Kind::kBackspace;
    if (!HasSelection()) {
      if (caret_ == 0) return {};
      // The anchor steps back one character (Prev treats "\r\n" as one), which turns the character
      // before the caret into the selection to remove.
      anchor_ = text_.Prev(caret_);
    }
    return ReplaceSelection("", kind, rules);
  }
  // Enter is kOther, so the next typed character starts a new undo record instead of merging.
  if (c == '\r') return rules.multiLine ? ReplaceSelection("\r\n", Kind::kOther, rules) : EditOutcome{};
  if (c == '\t') return rules.multiLine ? ReplaceSelection("\t", Kind::kTyping, rules) : EditOutcome{};
  // Other control characters (Ctrl and a letter) are keys, not text.
  if (c < 0x20 || c == 0x7F) return {};
  // Returns refused with no change, which the control turns into a beep.
  if (rules.number && !std::isdigit(c)) return EditOutcome{false, false, true};
  // A letter typed into a text shown as UTF-8 goes in as UTF-8, so the
  // text stays one.
  std::string typed(1, static_cast<char>(c));
  if (text_.Utf8() && c >= 0x80) typed = tqv::text::AnsiToUtf8(typed);
  return ReplaceSelection(std::move(typed), Kind::kTyping, rules);
}

EditOutcome EditModel::Delete(bool word, const EditRules& rules) {
  Kind kind = HasSelection() ? Kind::kOther : Kind::kDelete;
  if (!HasSelection()) {
    if (caret_ >= text_.Size()) return {};
    // The caret stays where it is and the anchor moves forward, so the removal leaves the caret at
    // the same position.
    anchor_ = word ? text_.NextWord(caret_) : text_.Next(caret_);
  }
  return ReplaceSelection("", kind, rules);
}

EditOutcome EditModel::Paste(std::string text, const EditRules& rules) {
  size_t nul = text.find('\0');
  // Everything from the first NUL on is dropped.
  if (nul != std::string::npos) text.resize(nul);
  if (!rules.multiLine) {
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
  }
  if (rules.number &&
      std::any_of(text.begin(), text.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); })) {
    return EditOutcome{false, false, true};
  }
  if (text.empty()) return {};
  // Windows-1252 text pasted into a text shown as UTF-8 goes in as UTF-8.
  if (text_.Utf8() && !tqv::text::IsUtf8Text(text)) text = tqv::text::AnsiToUtf8(text);
  return ReplaceSelection(std::move(text), Kind::kOther, rules);
}

EditOutcome EditModel::UndoLast() {
  if (!undo_.valid) return {};
  // at and the inserted span are clamped to the current size, so a record that no longer fits the
  // text still gives a valid range.
  size_t a = std::min(undo_.at, text_.Size());
  size_t b = std::min(a + undo_.inserted.size(), text_.Size());
  text_.Replace(a, b, undo_.removed);
  // A second undo takes the undo back.
  undo_ = Undo{true, a, std::move(undo_.inserted), std::move(undo_.removed), Kind::kOther};
  anchor_ = a;
  // undo_.inserted is now the text just put back, so the selection covers it.
  caret_ = a + undo_.inserted.size();
  modified_ = true;
  return EditOutcome{true, false, false};
}

}  // namespace tqv::ui::detail
