// The edit control, single- and multi-line: caret and selection by mouse
// and keys, scrolling that keeps the caret in view, the clipboard (and the
// display's PRIMARY selection). What editing does to the text (typing,
// pasting, the limits of its styles and EM_LIMITTEXT, undo) is its
// EditModel's. The control keeps its text: it answers WM_GETTEXT from the
// model, and the window core asks it for the text when another thread
// reads it; the session's record of the window holds the text the program
// last set (WM_SETTEXT), not every key's.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/display_bridge.h"
#include "platform/session/window.h"
#include "platform/ui/edit_model.h"

namespace tqv::ui::detail {
namespace {

// Rows scrolled per wheel notch: WM_MOUSEWHEEL divides the signed delta by 120 and multiplies by
// this, so a delta of -240 (two notches towards the person) scrolls 6 rows down, and a delta of 60
// scrolls nothing because of the integer division.
constexpr int kWheelRows = 3;

// Margins between the client area and the text.
constexpr int kEditLeft = 2, kEditRight = 2, kEditTop = 1;

// GetKeyState sets the high bit, making the result negative, while the key is down as of the
// message being handled.
bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

// One instance per "Edit" window. It holds the EditModel together with the view state the model
// does not keep: horizontal and vertical scroll, the column kept by vertical moves, the layout it
// was last laid for and the scroll bar it last set. Handle routes each message and Paint draws
// from the same state.
class EditControl : public Control {
 public:
  explicit EditControl(const CREATESTRUCTA& cs) {
    // Only a window name above 0xFFFF is read as text; smaller values leave the model empty.
    if (cs.lpszName && reinterpret_cast<std::uintptr_t>(cs.lpszName) > 0xFFFF) model_.SetText(cs.lpszName);
  }

  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void Paint(HWND hwnd, HDC hdc, const RECT& client) override;
  std::string Describe(HWND hwnd) const override { return "text=\"" + TextOf(hwnd) + "\""; }

 private:
  // The style is read from the window on every call, so a change by EM_SETREADONLY or
  // SetWindowLong takes effect on the next message.
  DWORD Style(HWND hwnd) const { return StyleOf(hwnd); }
  bool Multi(HWND hwnd) const { return (Style(hwnd) & ES_MULTILINE) != 0; }
  bool ReadOnly(HWND hwnd) const { return (Style(hwnd) & ES_READONLY) != 0; }
  // ES_PASSWORD is ignored for a multi-line edit; every masking, copy and cut check goes through
  // this.
  bool Password(HWND hwnd) const { return (Style(hwnd) & ES_PASSWORD) != 0 && !Multi(hwnd); }
  // The styles the model applies to typed and pasted text, built fresh for each edit.
  EditRules Rules(HWND hwnd) const {
    DWORD st = Style(hwnd);
    return EditRules{Multi(hwnd), (st & ES_UPPERCASE) != 0, (st & ES_LOWERCASE) != 0, (st & ES_NUMBER) != 0};
  }
  const EditText& T() const { return model_.Text(); }

  // Client area less the margins, never inverted: a client of 100x20 gives left 2, top 1, right
  // 98, bottom 20, and a client narrower than 4 pixels gives zero width.
  RECT Inner(HWND hwnd) const;
  // Lays the text out again when the font, the width or the styles that
  // shape it changed.
  void Lay(HWND hwnd);
  // Whole rows that fit, at least one: an inner height of 19 with 13-pixel lines gives 1.
  int VisibleRows(HWND hwnd) const;
  // A single-line edit centres its row vertically (inner 1..21 with 13-pixel lines gives top 4); a
  // multi-line row sits at its offset from topRow_, negative above the view.
  int RowTop(HWND hwnd, size_t row) const;
  // The low two style bits choose the alignment. Right alignment leaves one pixel for the caret,
  // so a 96-pixel area with a 50-pixel row gives 23 when centred and 45 when right-aligned; a row
  // wider than the area starts at 0.
  double RowLeft(HWND hwnd, size_t row) const;  // alignment inside the text area
  size_t PosFromPoint(HWND hwnd, POINT p);
  bool PointOf(HWND hwnd, size_t pos, POINT* p);

  // keepColumn lets Up, Down, PgUp and PgDn keep column_ across rows of different lengths; every
  // other move forgets it.
  void MoveCaret(HWND hwnd, size_t pos, bool extend, bool keepColumn = false);
  // Keeps the caret inside the view, horizontally and, for multi-line, by rows; callers repaint
  // afterwards.
  void ScrollToCaret(HWND hwnd);
  // Scrolls by a relative number of rows, clamped to the last full page: with 10 rows, 4 visible
  // and topRow_ 5, +3 stops at 6.
  void ScrollRows(HWND hwnd, long rows);
  // Sets the vertical bar only under WS_VSCROLL, and only when range, page or position changed
  // since the last call.
  void ShowScrollState(HWND hwnd);

  // What an edit of the model came to: the caret shown, the change painted
  // and told (EN_UPDATE, EN_CHANGE, EN_MAXTEXT), a refusal beeped.
  void Edited(HWND hwnd, const EditOutcome& outcome);
  void Copy(HWND hwnd);
  // Read-only edits take no paste from either the clipboard or the middle button.
  void Paste(HWND hwnd, std::string text);
  // The person's selection becomes the display's PRIMARY selection.
  void OfferSelection(HWND hwnd);

  // Returns false only while Alt is held, leaving the key unhandled; every other key, handled or
  // not, returns true.
  bool Key(HWND hwnd, WPARAM vk);
  void Char(HWND hwnd, unsigned char c);
  void PaintRow(HWND hwnd, HDC hdc, const RECT& inner, size_t row, bool focused, COLORREF fg);

  // Owns the text, caret, selection, limit, modified flag and undo; everything that changes the
  // text goes through it.
  EditModel model_;
  // Set by a left press and cleared by release, capture loss, WM_CANCELMODE and focus loss; only
  // while set does mouse movement extend the selection.
  bool dragging_ = false;
  double scrollX_ = 0;  // pixels the rows are scrolled to the left
  size_t topRow_ = 0;
  // Set on the first vertical move from the caret's x and reset to -1 by horizontal moves, edits,
  // EM_SETSEL and WM_SETTEXT.
  double column_ = -1;  // the x Up and Down keep (-1: the caret's own)
  // The range last given to PRIMARY, so re-offering an unchanged selection is skipped.
  std::pair<size_t, size_t> offered_{0, 0};
  // What the layout was made for.
  HFONT laidFont_ = nullptr;
  int laidWidth_ = -1;
  DWORD laidStyle_ = 0;
  bool laid_ = false;
  // Cache that spares SetScrollInfo when nothing it shows changed.
  int shownMax_ = -1, shownPage_ = -1, shownPos_ = -1;  // the scroll bar as last set
};

RECT EditControl::Inner(HWND hwnd) const {
  RECT c;
  GetClientRect(hwnd, &c);
  RECT r{c.left + kEditLeft, c.top + kEditTop, c.right - kEditRight, c.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void EditControl::Lay(HWND hwnd) {
  // Only these style bits change the layout; alignment is applied at draw time through RowLeft and
  // never forces a new layout.
  constexpr DWORD kShaping = ES_MULTILINE | ES_PASSWORD | ES_AUTOHSCROLL | WS_HSCROLL;
  HFONT font = FontOf(hwnd);
  RECT inner = Inner(hwnd);
  int width = inner.right - inner.left;
  DWORD style = Style(hwnd) & kShaping;
  // Nothing to do when font, width and shaping styles match the last layout.
  if (laid_ && font == laidFont_ && width == laidWidth_ && style == laidStyle_) return;
  EditFont metrics = T().Font();
  // Glyph measurement runs only for the first layout or a new font; a width or style change reuses
  // the metrics the text already holds.
  if (!laid_ || font != laidFont_) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    tqv::gdi::DrawnCharAdvances(dc, &metrics.advance);
    // A character of a text shown as UTF-8, measured as drawn.
    metrics.utf8Advance = [font](std::string_view character) {
      HDC measure = CreateCompatibleDC(nullptr);
      HGDIOBJ was = SelectObject(measure, font);
      const double advance = tqv::gdi::DrawnTextExtent(measure, character);
      SelectObject(measure, was);
      DeleteDC(measure);
      return advance;
    };
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Fallbacks when the metrics report nothing: 13-pixel lines, and tab stops every 8 average
    // characters (tmAveCharWidth 7 gives 56 pixels, none gives 64).
    metrics.lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 13;
    metrics.tabStop = 8 * (tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  bool multi = (style & ES_MULTILINE) != 0;
  // A multi-line edit wraps at the inner width unless ES_AUTOHSCROLL or WS_HSCROLL asks for
  // sideways scrolling; a wrap width of 0 means no wrapping.
  bool wraps = multi && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  model_.Layout().SetLayout(metrics, !multi, (style & ES_PASSWORD) && !multi, wraps ? width : 0);
  laid_ = true;
  laidFont_ = font;
  laidWidth_ = width;
  laidStyle_ = style;
  // A wrapping edit never scrolls sideways.
  if (wraps) scrollX_ = 0;
}

int EditControl::VisibleRows(HWND hwnd) const {
  RECT inner = Inner(hwnd);
  return std::max(1, static_cast<int>((inner.bottom - inner.top) / std::max(1, T().Font().lineHeight)));
}

int EditControl::RowTop(HWND hwnd, size_t row) const {
  RECT inner = Inner(hwnd);
  int h = T().Font().lineHeight;
  if (!Multi(hwnd)) return inner.top + (inner.bottom - inner.top - h) / 2;
  return inner.top + (static_cast<int>(row) - static_cast<int>(topRow_)) * h;
}

double EditControl::RowLeft(HWND hwnd, size_t row) const {
  DWORD align = Style(hwnd) & 3;
  if (align == ES_LEFT) return 0;
  RECT inner = Inner(hwnd);
  double room = (inner.right - inner.left) - T().RowWidth(row);
  if (room <= 0) return 0;
  return align == ES_CENTER ? std::floor(room / 2) : room - 1;
}

size_t EditControl::PosFromPoint(HWND hwnd, POINT p) {
  Lay(hwnd);
  RECT inner = Inner(hwnd);
  size_t row = 0;
  if (Multi(hwnd)) {
    // Floor keeps points above the text area on a lower row: a point 5 pixels above inner.top with
    // 13-pixel lines gives topRow_ - 1, which the clamp holds at 0 when topRow_ is 0.
    long at = static_cast<long>(topRow_) +
              static_cast<long>(std::floor(static_cast<double>(p.y - inner.top) / T().Font().lineHeight));
    row = static_cast<size_t>(std::clamp<long>(at, 0, static_cast<long>(T().Rows()) - 1));
  }
  // Window x becomes row x by adding the scroll and removing the alignment offset.
  double x = p.x - inner.left + scrollX_ - RowLeft(hwnd, row);
  return T().PosAt(row, x);
}

bool EditControl::PointOf(HWND hwnd, size_t pos, POINT* p) {
  Lay(hwnd);
  size_t row = T().RowOf(pos);
  RECT inner = Inner(hwnd);
  // The inverse of PosFromPoint: alignment plus offset on the row, minus scroll, rounded to a
  // pixel.
  p->x = static_cast<LONG>(std::lround(inner.left + RowLeft(hwnd, row) + T().XOnRow(row, pos) - scrollX_));
  p->y = RowTop(hwnd, row);
  return true;
}

void EditControl::MoveCaret(HWND hwnd, size_t pos, bool extend, bool keepColumn) {
  model_.MoveCaret(pos, extend);
  if (!keepColumn) column_ = -1;
  ScrollToCaret(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Horizontally the caret jumps by a quarter of the width rather than one pixel. With width 100 and
// scrollX_ 0, a caret at 130 passes 99 and scrolls to 130 - 75 = 55; coming back to 20 it scrolls
// to max(0, 20 - 25) = 0.
void EditControl::ScrollToCaret(HWND hwnd) {
  Lay(hwnd);
  RECT inner = Inner(hwnd);
  double width = inner.right - inner.left;
  size_t row = T().RowOf(model_.Caret());
  // Across: the caret stays inside the text area (never for a wrapping edit).
  double x = RowLeft(hwnd, row) + T().XOnRow(row, model_.Caret());
  if (width > 0) {
    if (x < scrollX_) {
      scrollX_ = std::max(0.0, x - width / 4);
    } else if (x > scrollX_ + width - 1) {
      scrollX_ = x - width * 3 / 4;
    }
    if (!Multi(hwnd)) {
      // No empty room right of the text while it is scrolled.
      double most = std::max(0.0, T().RowWidth(0) - width + 1);
      scrollX_ = std::min(scrollX_, std::max(most, x - width + 1));
    }
    // The scroll stays a whole number of pixels, so drawn text and the caret round the same way.
    scrollX_ = std::max(0.0, std::floor(scrollX_));
  }
  if (Multi(hwnd)) {
    size_t visible = static_cast<size_t>(VisibleRows(hwnd));
    if (row < topRow_) topRow_ = row;
    // The caret row becomes the last visible one: caret row 7 with 4 visible rows moves topRow_
    // from 0 to 4.
    if (row >= topRow_ + visible) topRow_ = row - visible + 1;
    size_t most = T().Rows() > visible ? T().Rows() - visible : 0;
    topRow_ = std::min(topRow_, most);
    ShowScrollState(hwnd);
  }
}

void EditControl::ScrollRows(HWND hwnd, long rows) {
  Lay(hwnd);
  long visible = VisibleRows(hwnd);
  long most = std::max(0L, static_cast<long>(T().Rows()) - visible);
  topRow_ = static_cast<size_t>(std::clamp(static_cast<long>(topRow_) + rows, 0L, most));
  ShowScrollState(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void EditControl::ShowScrollState(HWND hwnd) {
  if (!(Style(hwnd) & WS_VSCROLL)) return;
  int max = static_cast<int>(T().Rows()) - 1, page = VisibleRows(hwnd), pos = static_cast<int>(topRow_);
  if (max == shownMax_ && page == shownPage_ && pos == shownPos_) return;
  shownMax_ = max;
  shownPage_ = page;
  shownPos_ = pos;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = max;
  si.nPage = static_cast<UINT>(page);
  si.nPos = pos;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void EditControl::Edited(HWND hwnd, const EditOutcome& outcome) {
  // A refused key and text cut at the limit beep, as a standard edit does.
  if (outcome.refused || outcome.cut) MessageBeep(0);
  if (outcome.changed) {
    column_ = -1;
    ScrollToCaret(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
  }
  if (outcome.cut) NotifyParent(hwnd, EN_MAXTEXT);
}

void EditControl::Copy(HWND hwnd) {
  // A password is never copied.
  if (Password(hwnd) || !model_.HasSelection()) return;
  SetClipboardText(hwnd, model_.Selected());
}

void EditControl::Paste(HWND hwnd, std::string text) {
  if (ReadOnly(hwnd)) return;
  Lay(hwnd);
  Edited(hwnd, model_.Paste(std::move(text), Rules(hwnd)));
}

void EditControl::OfferSelection(HWND hwnd) {
  if (Password(hwnd) || !model_.HasSelection()) return;
  std::pair<size_t, size_t> sel{model_.SelStart(), model_.SelEnd()};
  if (sel == offered_) return;
  offered_ = sel;
  OfferPrimarySelection(model_.Selected());
}

bool EditControl::Key(HWND hwnd, WPARAM vk) {
  Lay(hwnd);
  const bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
  if (KeyDown(VK_MENU)) return false;
  const bool multi = Multi(hwnd);
  const bool selecting = shift;
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      bool back = vk == VK_LEFT || vk == VK_UP;
      // Vertical moves use the x remembered in column_. Up on the first row goes to the start of
      // the text, and Down on the last row goes to its end.
      if ((vk == VK_UP || vk == VK_DOWN) && multi) {
        size_t row = T().RowOf(model_.Caret());
        if (column_ < 0) column_ = T().XOnRow(row, model_.Caret());
        if (back && row == 0) {
          MoveCaret(hwnd, 0, selecting, true);
        } else if (!back && row + 1 >= T().Rows()) {
          MoveCaret(hwnd, T().Size(), selecting, true);
        } else {
          MoveCaret(hwnd, T().PosAt(back ? row - 1 : row + 1, column_), selecting, true);
        }
      } else if (!selecting && model_.HasSelection() && !ctrl) {
        MoveCaret(hwnd, back ? model_.SelStart() : model_.SelEnd(), false);
      } else if (ctrl) {
        MoveCaret(hwnd, back ? T().PrevWord(model_.Caret()) : T().NextWord(model_.Caret()), selecting);
      } else {
        MoveCaret(hwnd, back ? T().Prev(model_.Caret()) : T().Next(model_.Caret()), selecting);
      }
      break;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      // PgUp and PgDn are swallowed by a single-line edit.
      if (!multi) return true;
      long page = VisibleRows(hwnd);
      size_t row = T().RowOf(model_.Caret());
      if (column_ < 0) column_ = T().XOnRow(row, model_.Caret());
      // The caret's target row is clamped on its own, and the view scrolls a page separately: with
      // 50 rows, 10 visible and the caret on row 3, PgUp sends the caret to row 0 and the scroll
      // clamps at 0.
      long to = std::clamp<long>(static_cast<long>(row) + (vk == VK_PRIOR ? -page : page), 0,
                                 static_cast<long>(T().Rows()) - 1);
      ScrollRows(hwnd, vk == VK_PRIOR ? -page : page);
      MoveCaret(hwnd, T().PosAt(static_cast<size_t>(to), column_), selecting, true);
      break;
    }
    case VK_HOME:
      // Ctrl+Home and a single-line Home go to the start of the text; otherwise Home goes to the
      // start of the caret's row.
      MoveCaret(hwnd, ctrl || !multi ? 0 : T().RowStart(T().RowOf(model_.Caret())), selecting);
      break;
    case VK_END: {
      if (ctrl || !multi) {
        MoveCaret(hwnd, T().Size(), selecting);
        break;
      }
      size_t row = T().RowOf(model_.Caret()), end = T().RowEnd(row);
      // A wrapped row ends before the space it broke after.
      if (row + 1 < T().Rows() && end == T().RowStart(row + 1) && end > T().RowStart(row) &&
          T().Text()[end - 1] == ' ') {
        --end;
      }
      MoveCaret(hwnd, end, selecting);
      break;
    }
    case VK_DELETE:
      if (shift) {
        // Shift+Delete, Ctrl+Insert and Shift+Insert go through WM_CUT, WM_COPY and WM_PASTE, so
        // the read-only and password checks of those handlers apply.
        SendMessageA(hwnd, WM_CUT, 0, 0);
      } else if (!ReadOnly(hwnd)) {
        Edited(hwnd, model_.Delete(ctrl, Rules(hwnd)));
      }
      break;
    case VK_INSERT:
      if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
      if (shift && !ctrl) SendMessageA(hwnd, WM_PASTE, 0, 0);
      break;
    default:
      // Plain keys without Ctrl are left for WM_CHAR and reported as handled.
      if (!ctrl) return true;
      switch (vk) {
        case 'A':
          // The anchor is put at 0 and the caret extended to the end, which selects the whole
          // text.
          model_.Select(0, 0);
          MoveCaret(hwnd, T().Size(), true);
          break;
        case 'C': SendMessageA(hwnd, WM_COPY, 0, 0); break;
        case 'X': SendMessageA(hwnd, WM_CUT, 0, 0); break;
        case 'V': SendMessageA(hwnd, WM_PASTE, 0, 0); break;
        case 'Z': SendMessageA(hwnd, WM_UNDO, 0, 0); break;
        default: return true;
      }
      break;
  }
  // Only Ctrl+A reaches here with vk 'A', since a plain 'A' returned earlier; a Shift move also
  // offers its selection.
  if (selecting || vk == 'A') OfferSelection(hwnd);
  return true;
}

// A read-only edit drops typed characters without a beep.
void EditControl::Char(HWND hwnd, unsigned char c) {
  if (ReadOnly(hwnd)) return;
  Lay(hwnd);
  Edited(hwnd, model_.Type(c, Rules(hwnd)));
}

bool EditControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_CREATE:
      // Readers on other threads ask the control for its text.
      tqv::session::AskWindowForText(hwnd);
      return false;
    case WM_GETTEXT: {
      // A zero size or null buffer writes nothing and returns 0.
      if (wParam == 0 || lParam == 0) return true;
      const std::string& text = T().Text();
      // At most wParam - 1 bytes plus a terminator: wParam 5 with "abcdefg" gives "abcd" and
      // returns 4.
      size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      *result = static_cast<LRESULT>(n);
      return true;
    }
    case WM_GETTEXTLENGTH:
      *result = static_cast<LRESULT>(T().Size());
      return true;
    case WM_SETTEXT: {
      // The window's text in the session too: what the program sets is seen everywhere at once.
      *result = DefWindowProcA(hwnd, msg, wParam, lParam);
      model_.SetText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      scrollX_ = 0;
      topRow_ = 0;
      column_ = -1;
      // Only a multi-line edit lays out now, so its scroll bar matches the new row count.
      if (Multi(hwnd)) {
        Lay(hwnd);
        ShowScrollState(hwnd);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_UPDATE);
      NotifyParent(hwnd, EN_CHANGE);
      return true;
    }
    case WM_CHAR:
      Char(hwnd, static_cast<unsigned char>(wParam));
      return true;
    case WM_KEYDOWN:
      return Key(hwnd, wParam);
    case WM_LBUTTONDOWN: {
      // If focus cannot be taken, the click places no caret and starts no drag.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (GetFocus() != hwnd) return true;
      // SHORT keeps negative coordinates, which arrive while the mouse is captured outside the
      // client area.
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      MoveCaret(hwnd, PosFromPoint(hwnd, p), (wParam & MK_SHIFT) != 0);
      dragging_ = true;
      SetCapture(hwnd);
      return true;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        // The position under the pointer, passed through the text's Snap, is applied only when it
        // differs from the caret, so idle movement repaints nothing.
        size_t pos = T().Snap(PosFromPoint(hwnd, p));
        if (pos != model_.Caret()) MoveCaret(hwnd, pos, true);
      }
      return true;
    case WM_LBUTTONUP: {
      bool dragged = dragging_;
      dragging_ = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      // Only a drag offers PRIMARY; a plain click leaves the last offer in place.
      if (dragged) OfferSelection(hwnd);
      return true;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // Anchor at the word's start and caret at its end select the word under the pointer.
      auto [a, b] = T().WordAt(PosFromPoint(hwnd, p));
      model_.Select(a, a);
      MoveCaret(hwnd, b, true);
      OfferSelection(hwnd);
      return true;
    }
    case WM_MBUTTONDOWN: {
      // The X11 way: the middle button pastes the PRIMARY selection where it is pressed.
      if (ReadOnly(hwnd)) return true;
      std::string text;
      // With no PRIMARY text, including having no display, the press changes neither focus nor
      // caret.
      if (!ReadPrimarySelection(&text)) return true;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // The caret moves to the pointer and the selection collapses, so the paste inserts there
      // instead of replacing the selection.
      MoveCaret(hwnd, PosFromPoint(hwnd, p), false);
      Paste(hwnd, std::move(text));
      return true;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      dragging_ = false;
      return true;
    case WM_MOUSEWHEEL:
      if (Multi(hwnd)) ScrollRows(hwnd, -static_cast<SHORT>(HIWORD(wParam)) / 120 * kWheelRows);
      return true;
    case WM_VSCROLL: {
      if (!Multi(hwnd)) return true;
      Lay(hwnd);
      long page = VisibleRows(hwnd);
      switch (static_cast<int>(LOWORD(wParam))) {
        case SB_LINEUP: ScrollRows(hwnd, -1); break;
        case SB_LINEDOWN: ScrollRows(hwnd, 1); break;
        case SB_PAGEUP: ScrollRows(hwnd, -page); break;
        case SB_PAGEDOWN: ScrollRows(hwnd, page); break;
        // The row count is passed as the step, which ScrollRows' clamp turns into the first or
        // last page.
        case SB_TOP: ScrollRows(hwnd, -static_cast<long>(T().Rows())); break;
        case SB_BOTTOM: ScrollRows(hwnd, static_cast<long>(T().Rows())); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The thumb gives an absolute row, turned into the step from topRow_ that ScrollRows
          // expects.
          ScrollRows(hwnd, static_cast<long>(HIWORD(wParam)) - static_cast<long>(topRow_));
          break;
        default: break;
      }
      return true;
    }
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return true;
    case WM_KILLFOCUS:
      dragging_ = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return true;
    case WM_GETDLGCODE:
      *result = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      // A multi-line edit with ES_WANTRETURN keeps Enter for itself.
      if (lParam && Multi(hwnd) && (Style(hwnd) & ES_WANTRETURN)) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if ((m->message == WM_KEYDOWN || m->message == WM_CHAR) && (m->wParam == VK_RETURN || m->wParam == '\r')) {
          *result |= DLGC_WANTALLKEYS;
        }
      }
      return true;
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(model_.SelStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(model_.SelEnd());
      *result = MAKELONG(static_cast<WORD>(model_.SelStart()), static_cast<WORD>(model_.SelEnd()));
      return true;
    case EM_SETSEL: {
      // (0, -1) selects everything; a start of -1 leaves no selection.
      long a = static_cast<int>(wParam), b = static_cast<int>(lParam);
      size_t n = T().Size();
      if (a < 0) {
        model_.Select(model_.Caret(), model_.Caret());
      } else {
        model_.Select(std::min(static_cast<size_t>(a), n), b < 0 ? n : std::min(static_cast<size_t>(b), n));
      }
      column_ = -1;
      ScrollToCaret(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
    case EM_REPLACESEL:
      Lay(hwnd);
      // A null pointer is taken as empty text, handed to the model's Replace under the current
      // rules.
      Edited(hwnd, model_.Replace(lParam ? reinterpret_cast<const char*>(lParam) : "", Rules(hwnd)));
      return true;
    case WM_COPY:
      Copy(hwnd);
      return true;
    case WM_CUT:
      // A password is never cut, the same as it is never copied; nothing selected cuts nothing.
      if (ReadOnly(hwnd) || Password(hwnd) || !model_.HasSelection()) return true;
      Copy(hwnd);
      Lay(hwnd);
      Edited(hwnd, model_.Replace("", Rules(hwnd)));
      return true;
    case WM_CLEAR:
      if (ReadOnly(hwnd) || !model_.HasSelection()) return true;
      Lay(hwnd);
      Edited(hwnd, model_.Replace("", Rules(hwnd)));
      return true;
    case WM_PASTE: {
      if (ReadOnly(hwnd)) return true;
      std::string text;
      if (GetClipboardText(hwnd, &text)) Paste(hwnd, std::move(text));
      return true;
    }
    case EM_LIMITTEXT:
      // The value goes to the model unchanged; what 0 or a value below the current length does is
      // the model's.
      model_.SetLimit(static_cast<size_t>(wParam));
      return true;
    case EM_GETLIMITTEXT:
      *result = static_cast<LRESULT>(model_.Limit());
      return true;
    case EM_SETREADONLY: {
      DWORD st = Style(hwnd);
      // Only the style bit changes; every read-only check reads it from the window, so the next
      // key and paint follow it.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, TRUE);
      *result = TRUE;
      return true;
    }
    case EM_GETMODIFY: *result = model_.Modified() ? TRUE : FALSE; return true;
    case EM_SETMODIFY: model_.SetModified(wParam != 0); return true;
    case EM_CANUNDO: *result = model_.CanUndo() ? TRUE : FALSE; return true;
    case EM_EMPTYUNDOBUFFER: model_.ForgetUndo(); return true;
    case EM_UNDO:
    case WM_UNDO: {
      Lay(hwnd);
      // Undo's outcome is handled like any edit (scroll, repaint, notifications, beep), and the
      // result is always TRUE.
      EditOutcome undone = model_.UndoLast();
      Edited(hwnd, undone);
      *result = TRUE;
      return true;
    }
    case EM_GETLINECOUNT:
      Lay(hwnd);
      *result = static_cast<LRESULT>(T().Rows());
      return true;
    case EM_LINEINDEX: {
      Lay(hwnd);
      long line = static_cast<int>(wParam);
      // -1 asks for the caret's row; a row past the end gives -1. Rows are layout rows, so in a
      // wrapping edit each wrapped part counts as a line.
      size_t row = line < 0 ? T().RowOf(model_.Caret()) : static_cast<size_t>(line);
      *result = row < T().Rows() ? static_cast<LRESULT>(T().RowStart(row)) : -1;
      return true;
    }
    case EM_LINEFROMCHAR: {
      Lay(hwnd);
      long pos = static_cast<int>(wParam);
      *result = static_cast<LRESULT>(T().RowOf(pos < 0 ? model_.Caret() : static_cast<size_t>(pos)));
      return true;
    }
    case EM_LINELENGTH: {
      Lay(hwnd);
      long pos = static_cast<int>(wParam);
      size_t row = T().RowOf(pos < 0 ? model_.Caret() : static_cast<size_t>(pos));
      *result = static_cast<LRESULT>(T().RowEnd(row) - T().RowStart(row));
      return true;
    }
    case EM_GETLINE: {
      Lay(hwnd);
      // The first WORD of the buffer holds its size. The row is copied without a terminator and
      // its byte count returned; a row past the end or a null buffer returns 0.
      if (wParam >= T().Rows() || !lParam) return true;
      char* buf = reinterpret_cast<char*>(lParam);
      WORD max;
      std::memcpy(&max, buf, sizeof(WORD));
      size_t start = T().RowStart(wParam);
      size_t n = std::min<size_t>(max, T().RowEnd(wParam) - start);
      std::memcpy(buf, T().Text().data() + start, n);
      *result = static_cast<LRESULT>(n);
      return true;
    }
    case EM_SCROLLCARET:
      ScrollToCaret(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      *result = TRUE;
      return true;
    case EM_GETFIRSTVISIBLELINE: {
      Lay(hwnd);
      if (Multi(hwnd)) {
        *result = static_cast<LRESULT>(topRow_);
      } else {
        double startX = 0;
        *result = static_cast<LRESULT>(T().FirstRightOf(0, scrollX_ - RowLeft(hwnd, 0), &startX));
      }
      return true;
    }
    case EM_LINESCROLL:
      // Only the vertical count in lParam is used; a single-line edit ignores the message but
      // still returns TRUE.
      if (Multi(hwnd)) ScrollRows(hwnd, static_cast<long>(lParam));
      *result = TRUE;
      return true;
    case EM_POSFROMCHAR: {
      POINT p{};
      // Positions up to the text's size, the end of the text included, have a point; anything
      // beyond gives -1.
      if (wParam > T().Size()) {
        *result = -1;
        return true;
      }
      PointOf(hwnd, static_cast<size_t>(wParam), &p);
      *result = MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
      return true;
    }
    case EM_CHARFROMPOS: {
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      size_t pos = PosFromPoint(hwnd, p);
      *result = MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(T().RowOf(pos)));
      return true;
    }
    default: return false;
  }
}

void EditControl::Paint(HWND hwnd, HDC hdc, const RECT& r) {
  Lay(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  // An editable, enabled edit asks WM_CTLCOLOREDIT with white as default; a read-only or disabled
  // one asks WM_CTLCOLORSTATIC with the button face, and a disabled one has grey text.
  bool plain = enabled && !ReadOnly(hwnd);
  COLORREF fg = ControlColors(hwnd, hdc, plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, r,
                              plain ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE),
                              enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  RECT inner = Inner(hwnd);
  bool focused = HasFocus(hwnd) && enabled;
  SetBkMode(hdc, TRANSPARENT);
  if (Multi(hwnd)) {
    // One row past the visible count is drawn so a partly shown last row appears.
    size_t last = std::min(T().Rows(), topRow_ + static_cast<size_t>(VisibleRows(hwnd)) + 1);
    for (size_t row = topRow_; row < last; ++row) PaintRow(hwnd, hdc, inner, row, focused, fg);
  } else {
    PaintRow(hwnd, hdc, inner, 0, focused, fg);
  }
  if (focused) {
    POINT at{};
    PointOf(hwnd, model_.Caret(), &at);
    // A one-pixel caret, held inside the text area horizontally and cut to the painted rectangle
    // vertically.
    int x = std::clamp<int>(at.x, inner.left, std::max<int>(inner.left, inner.right - 1));
    int top = std::max<int>(at.y, r.top), bottom = std::min<int>(at.y + T().Font().lineHeight, r.bottom);
    // A multi-line caret on a scrolled-out row is not drawn; a single-line caret always is.
    bool shown = !Multi(hwnd) || (at.y >= inner.top && at.y < inner.bottom);
    if (shown && bottom > top) FillSolid(hdc, RECT{x, top, x + 1, bottom}, RGB(0, 0, 0));
  }
}

// One row's visible part: runs of text that share a colour (the selection
// one, the rest another), each drawn from its own start at the font's own
// advances, where the caret's positions are summed from; a tab ends a run
// and the next starts at the tab stop.
void EditControl::PaintRow(HWND hwnd, HDC hdc, const RECT& inner, size_t row, bool focused, COLORREF fg) {
  const int top = RowTop(hwnd, row), h = T().Font().lineHeight;
  // A row wholly below the text area is skipped, and so is one starting a full line or more above
  // it.
  if (top >= inner.bottom || top + h <= inner.top - h) return;
  const double left = inner.left + RowLeft(hwnd, row) - scrollX_;
  // The row x where the text area ends; runs stop there, so text past the edge is never measured.
  const double right = inner.right - left;  // the row's x where the text area ends
  const size_t end = T().RowEnd(row);
  const bool masked = Password(hwnd);
  // Without focus both ends are 0, so no selection shows.
  const size_t selA = focused ? model_.SelStart() : 0, selB = focused ? model_.SelEnd() : 0;
  const std::string& s = T().Text();
  double x = 0;
  // Starts at the first character right of the scrolled-off part (scrollX_ less alignment), with x
  // its position on the row.
  size_t i = T().FirstRightOf(row, std::max(0.0, -left + inner.left), &x);
  RECT area{inner.left, std::max<LONG>(top, inner.top), inner.right, std::min<LONG>(top + h, inner.bottom)};
  if (area.bottom <= area.top) return;
  while (i < end && x < right) {
    bool selected = i >= selA && i < selB;
    size_t j = i;
    double runX = x;
    while (j < end && x < right) {
      bool tab = !masked && s[j] == '\t';
      bool sel = j >= selA && j < selB;
      if (sel != selected) break;
      if (tab && j > i) break;
      // The advance takes the current x, so a tab stretches to the next tab stop from wherever it
      // starts.
      x += T().Advance(j, x);
      ++j;
      if (tab) break;
    }
    // Run edges round the summed advances, the same positions the caret uses, so text and caret
    // line up.
    int x0 = static_cast<int>(std::lround(left + runX)), x1 = static_cast<int>(std::lround(left + x));
    if (selected) {
      RECT band{std::max<LONG>(x0, area.left), area.top, std::min<LONG>(x1, area.right), area.bottom};
      if (band.right > band.left) FillSolid(hdc, band, GetSysColor(COLOR_HIGHLIGHT));
    }
    // A tab's own run draws no glyph, only the selection band when selected.
    if (!(j == i + 1 && !masked && s[i] == '\t')) {
      // A masked row draws one '*' per byte of the text.
      std::string run = masked ? std::string(j - i, '*') : s.substr(i, j - i);
      SetTextColor(hdc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
      // ETO_CLIPPED with area keeps each run inside its row and the text area.
      ExtTextOutA(hdc, x0, top, ETO_CLIPPED, &area, run.data(), static_cast<UINT>(run.size()), nullptr);
    }
    i = j;
  }
}

}  // namespace

void RegisterEditControl() {
  // Every "Edit" window gets its own EditControl, made from its CREATESTRUCTA, over a COLOR_WINDOW
  // background.
  RegisterControlClass(
      "Edit", [](HWND, const CREATESTRUCTA& cs) { return std::make_unique<EditControl>(cs); }, COLOR_WINDOW);
}

}  // namespace tqv::ui::detail
