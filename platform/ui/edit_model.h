#pragma once
// What editing does to an edit control's text (internal to platform/ui),
// kept apart from the window so it can be tested without one: the caret and
// the selection, typed characters, Backspace and Delete, pasted text, the
// limit (EM_LIMITTEXT), the case and number styles, and one level of undo.
// The control turns the outcomes into notifications, scrolling and painting;
// the rows and positions are its EditText's.
#include <algorithm>
#include <string>

#include "platform/ui/edit_text.h"

namespace tqv::ui::detail {

// The styles that decide what an edit takes.
struct EditRules {
  bool multiLine = false;
  bool upper = false, lower = false;  // ES_UPPERCASE, ES_LOWERCASE
  bool number = false;                // ES_NUMBER: digits only
};

// What an edit came to: the text changed; the limit cut what was to go in
// (EN_MAXTEXT); a rule refused it (a beep).
struct EditOutcome {
  bool changed = false;
  bool cut = false;
  bool refused = false;
};

class EditModel {
 public:
  static constexpr size_t kDefaultLimit = 30000;
  static constexpr size_t kNoLimit = 0x7FFFFFFE;

  const EditText& Text() const { return text_; }
  // The layout (EditText::SetLayout) is the control's to set.
  EditText& Layout() { return text_; }

  size_t Anchor() const { return anchor_; }
  size_t Caret() const { return caret_; }
  size_t SelStart() const { return std::min(anchor_, caret_); }
  size_t SelEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  std::string Selected() const { return text_.Text().substr(SelStart(), SelEnd() - SelStart()); }
  // Positions never fall inside "\r\n".
  void Select(size_t anchor, size_t caret);
  // The caret moves; the anchor stays when the selection is extended.
  void MoveCaret(size_t pos, bool extend);

  // The whole text set (WM_SETTEXT): the caret at its start, nothing to
  // undo, not modified.
  void SetText(std::string text);
  // 0: no limit.
  void SetLimit(size_t limit) { limit_ = limit == 0 ? kNoLimit : limit; }
  size_t Limit() const { return limit_; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool CanUndo() const { return undo_.valid; }
  void ForgetUndo() { undo_ = Undo{}; }

  // The selection becomes `with` (EM_REPLACESEL, cut, clear), in the case
  // the rules ask and cut at the limit.
  EditOutcome Replace(std::string with, const EditRules& rules);
  // A character typed: '\b' takes the character before the caret (or the
  // selection), '\r' breaks the line and '\t' is a tab in a multi-line
  // edit; other control characters type nothing. Characters typed one
  // after another are one edit to undo, as are Backspaces in a row.
  EditOutcome Type(unsigned char c, const EditRules& rules);
  // The Delete key: the selection, else the character (word: to the next
  // word) after the caret; Deletes in a row are one edit to undo.
  EditOutcome Delete(bool word, const EditRules& rules);
  // Text from outside (the clipboard, a selection): up to a NUL, its first
  // line for a single-line edit, refused whole by ES_NUMBER when it holds
  // anything but digits.
  EditOutcome Paste(std::string text, const EditRules& rules);
  // Takes the last edit back; a second undo takes the undo back.
  EditOutcome UndoLast();

 private:
  // What an undo takes back: at `at`, `inserted` replaced `removed`.
  enum class Kind { kOther, kTyping, kBackspace, kDelete };
  struct Undo {
    bool valid = false;
    size_t at = 0;
    std::string removed, inserted;
    Kind kind = Kind::kOther;
  };
  EditOutcome ReplaceSelection(std::string with, Kind kind, const EditRules& rules);

  EditText text_;
  size_t anchor_ = 0, caret_ = 0;
  size_t limit_ = kDefaultLimit;
  bool modified_ = false;
  Undo undo_;
};

}  // namespace tqv::ui::detail
