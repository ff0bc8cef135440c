// The edit control, single- and multi-line: caret and selection by mouse
// and keys, scrolling that keeps the caret in view, the clipboard (and the
// display's PRIMARY selection), one level of undo, and the limits of its
// styles and EM_LIMITTEXT. The text is kept in an EditText beside the
// window's text, which every change updates (other threads and processes
// read the window's text directly).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/edit_text.h"

namespace tqv::ui::detail {
namespace {

constexpr size_t kDefaultEditLimit = 30000;
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr int kWheelRows = 3;

// Margins between the client area and the text.
constexpr int kEditLeft = 2, kEditRight = 2, kEditTop = 1;

// What an undo takes back: at `at`, `inserted` replaced `removed`.
// Characters typed one after another, and runs of Backspace or Delete,
// are one edit.
enum class EditKind { kOther, kTyping, kBackspace, kDelete };
struct EditUndo {
  bool valid = false;
  size_t at = 0;
  std::string removed, inserted;
  EditKind kind = EditKind::kOther;
};

bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

class EditControl : public Control {
 public:
  explicit EditControl(const CREATESTRUCTA& cs) {
    if (cs.lpszName && reinterpret_cast<std::uintptr_t>(cs.lpszName) > 0xFFFF) text_.Set(cs.lpszName);
  }

  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void Paint(HWND hwnd, HDC hdc, const RECT& client) override;
  std::string Describe(HWND hwnd) const override { return "text=\"" + TextOf(hwnd) + "\""; }

 private:
  DWORD Style(HWND hwnd) const { return StyleOf(hwnd); }
  bool Multi(HWND hwnd) const { return (Style(hwnd) & ES_MULTILINE) != 0; }
  bool ReadOnly(HWND hwnd) const { return (Style(hwnd) & ES_READONLY) != 0; }
  bool Password(HWND hwnd) const { return (Style(hwnd) & ES_PASSWORD) != 0 && !Multi(hwnd); }
  size_t SelStart() const { return std::min(anchor_, caret_); }
  size_t SelEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }

  RECT Inner(HWND hwnd) const;
  // Lays the text out again when the font, the width or the styles that
  // shape it changed.
  void Lay(HWND hwnd);
  int VisibleRows(HWND hwnd) const;
  int RowTop(HWND hwnd, size_t row) const;
  double RowLeft(HWND hwnd, size_t row) const;  // alignment inside the text area
  size_t PosFromPoint(HWND hwnd, POINT p);
  bool PointOf(HWND hwnd, size_t pos, POINT* p);

  void MoveCaret(HWND hwnd, size_t pos, bool extend, bool keepColumn = false);
  void ScrollToCaret(HWND hwnd);
  void ScrollRows(HWND hwnd, long rows);
  void ShowScrollState(HWND hwnd);

  // Replaces the selection (case styles and the limit applied); false when
  // the limit cut it short.
  bool ReplaceSelection(HWND hwnd, std::string with, EditKind kind);
  void ApplyChange(HWND hwnd, size_t a, size_t b, const std::string& with);
  void Undo(HWND hwnd);
  void Copy(HWND hwnd);
  void Paste(HWND hwnd, std::string text);
  // Text from outside for this edit: the first line only for a single-line
  // edit; false (and a beep) when ES_NUMBER refuses it.
  bool Admit(HWND hwnd, std::string* text) const;
  // The person's selection becomes the display's PRIMARY selection.
  void OfferSelection(HWND hwnd);

  bool Key(HWND hwnd, WPARAM vk);
  void Char(HWND hwnd, unsigned char c);
  void PaintRow(HWND hwnd, HDC hdc, const RECT& inner, size_t row, bool focused, COLORREF fg);

  EditText text_;
  size_t anchor_ = 0, caret_ = 0;
  size_t limit_ = kDefaultEditLimit;
  bool modified_ = false;
  EditUndo undo_;
  bool dragging_ = false;
  double scrollX_ = 0;  // pixels the rows are scrolled to the left
  size_t topRow_ = 0;
  double column_ = -1;  // the x Up and Down keep (-1: the caret's own)
  std::pair<size_t, size_t> offered_{0, 0};
  // What the layout was made for.
  HFONT laidFont_ = nullptr;
  int laidWidth_ = -1;
  DWORD laidStyle_ = 0;
  bool laid_ = false;
  double modelCharWidth_ = 8;  // the width the metric model gives every character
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
  constexpr DWORD kShaping = ES_MULTILINE | ES_PASSWORD | ES_AUTOHSCROLL | WS_HSCROLL;
  HFONT font = FontOf(hwnd);
  RECT inner = Inner(hwnd);
  int width = inner.right - inner.left;
  DWORD style = Style(hwnd) & kShaping;
  if (laid_ && font == laidFont_ && width == laidWidth_ && style == laidStyle_) return;
  EditFont metrics = text_.Font();
  if (!laid_ || font != laidFont_) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    tqv::gdi::DrawnCharAdvances(dc, &metrics.advance);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    metrics.lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 13;
    modelCharWidth_ = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
    metrics.tabStop = 8 * modelCharWidth_;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  bool multi = (style & ES_MULTILINE) != 0;
  bool wraps = multi && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  text_.SetLayout(metrics, !multi, (style & ES_PASSWORD) && !multi, wraps ? width : 0);
  laid_ = true;
  laidFont_ = font;
  laidWidth_ = width;
  laidStyle_ = style;
  if (wraps) scrollX_ = 0;
}

int EditControl::VisibleRows(HWND hwnd) const {
  RECT inner = Inner(hwnd);
  return std::max(1, static_cast<int>((inner.bottom - inner.top) / std::max(1, text_.Font().lineHeight)));
}

int EditControl::RowTop(HWND hwnd, size_t row) const {
  RECT inner = Inner(hwnd);
  int h = text_.Font().lineHeight;
  if (!Multi(hwnd)) return inner.top + (inner.bottom - inner.top - h) / 2;
  return inner.top + (static_cast<int>(row) - static_cast<int>(topRow_)) * h;
}

double EditControl::RowLeft(HWND hwnd, size_t row) const {
  DWORD align = Style(hwnd) & 3;
  if (align == ES_LEFT) return 0;
  RECT inner = Inner(hwnd);
  double room = (inner.right - inner.left) - text_.RowWidth(row);
  if (room <= 0) return 0;
  return align == ES_CENTER ? std::floor(room / 2) : room - 1;
}

size_t EditControl::PosFromPoint(HWND hwnd, POINT p) {
  Lay(hwnd);
  RECT inner = Inner(hwnd);
  size_t row = 0;
  if (Multi(hwnd)) {
    long at = static_cast<long>(topRow_) +
              static_cast<long>(std::floor(static_cast<double>(p.y - inner.top) / text_.Font().lineHeight));
    row = static_cast<size_t>(std::clamp<long>(at, 0, static_cast<long>(text_.Rows()) - 1));
  }
  double x = p.x - inner.left + scrollX_ - RowLeft(hwnd, row);
  return text_.PosAt(row, x);
}

bool EditControl::PointOf(HWND hwnd, size_t pos, POINT* p) {
  Lay(hwnd);
  size_t row = text_.RowOf(pos);
  RECT inner = Inner(hwnd);
  p->x = static_cast<LONG>(std::lround(inner.left + RowLeft(hwnd, row) + text_.XOnRow(row, pos) - scrollX_));
  p->y = RowTop(hwnd, row);
  return true;
}

void EditControl::MoveCaret(HWND hwnd, size_t pos, bool extend, bool keepColumn) {
  caret_ = text_.Snap(pos);
  if (!extend) anchor_ = caret_;
  if (!keepColumn) column_ = -1;
  ScrollToCaret(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void EditControl::ScrollToCaret(HWND hwnd) {
  Lay(hwnd);
  RECT inner = Inner(hwnd);
  double width = inner.right - inner.left;
  size_t row = text_.RowOf(caret_);
  // Across: the caret stays inside the text area (never for a wrapping edit).
  double x = RowLeft(hwnd, row) + text_.XOnRow(row, caret_);
  if (width > 0) {
    if (x < scrollX_) {
      scrollX_ = std::max(0.0, x - width / 4);
    } else if (x > scrollX_ + width - 1) {
      scrollX_ = x - width * 3 / 4;
    }
    if (!Multi(hwnd)) {
      // No empty room right of the text while it is scrolled.
      double most = std::max(0.0, text_.RowWidth(0) - width + 1);
      scrollX_ = std::min(scrollX_, std::max(most, x - width + 1));
    }
    scrollX_ = std::max(0.0, std::floor(scrollX_));
  }
  if (Multi(hwnd)) {
    size_t visible = static_cast<size_t>(VisibleRows(hwnd));
    if (row < topRow_) topRow_ = row;
    if (row >= topRow_ + visible) topRow_ = row - visible + 1;
    size_t most = text_.Rows() > visible ? text_.Rows() - visible : 0;
    topRow_ = std::min(topRow_, most);
    ShowScrollState(hwnd);
  }
}

void EditControl::ScrollRows(HWND hwnd, long rows) {
  Lay(hwnd);
  long visible = VisibleRows(hwnd);
  long most = std::max(0L, static_cast<long>(text_.Rows()) - visible);
  topRow_ = static_cast<size_t>(std::clamp(static_cast<long>(topRow_) + rows, 0L, most));
  ShowScrollState(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void EditControl::ShowScrollState(HWND hwnd) {
  if (!(Style(hwnd) & WS_VSCROLL)) return;
  int max = static_cast<int>(text_.Rows()) - 1, page = VisibleRows(hwnd), pos = static_cast<int>(topRow_);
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

void EditControl::ApplyChange(HWND hwnd, size_t a, size_t b, const std::string& with) {
  text_.Replace(a, b, with);
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.Text().c_str()));
  modified_ = true;
}

bool EditControl::ReplaceSelection(HWND hwnd, std::string with, EditKind kind) {
  Lay(hwnd);
  size_t a = SelStart(), b = SelEnd();
  DWORD style = Style(hwnd);
  if (style & ES_UPPERCASE) with = tqv::text::UpperAnsi(with);
  if (style & ES_LOWERCASE) with = tqv::text::LowerAnsi(with);
  size_t kept = text_.Size() - (b - a);
  size_t room = limit_ > kept ? limit_ - kept : 0;
  bool cut = false;
  if (with.size() > room) {
    with.resize(room);
    // Never half of a line break.
    if (!with.empty() && with.back() == '\r') with.pop_back();
    cut = true;
  }
  if (with.empty() && a == b) {
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return !cut;
  }
  std::string removed = text_.Text().substr(a, b - a);
  bool merged = false;
  if (undo_.valid && undo_.kind == kind) {
    if (kind == EditKind::kTyping && a == b && a == undo_.at + undo_.inserted.size()) {
      undo_.inserted += with;
      merged = true;
    } else if (kind == EditKind::kBackspace && with.empty() && b == undo_.at && undo_.inserted.empty()) {
      undo_.removed.insert(0, removed);
      undo_.at = a;
      merged = true;
    } else if (kind == EditKind::kDelete && with.empty() && a == undo_.at && undo_.inserted.empty()) {
      undo_.removed += removed;
      merged = true;
    }
  }
  if (!merged) undo_ = EditUndo{true, a, removed, with, kind};
  ApplyChange(hwnd, a, b, with);
  anchor_ = caret_ = a + with.size();
  column_ = -1;
  ScrollToCaret(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
  if (cut) NotifyParent(hwnd, EN_MAXTEXT);
  return !cut;
}

void EditControl::Undo(HWND hwnd) {
  if (!undo_.valid) return;
  Lay(hwnd);
  size_t a = std::min(undo_.at, text_.Size());
  size_t b = std::min(a + undo_.inserted.size(), text_.Size());
  ApplyChange(hwnd, a, b, undo_.removed);
  // A second undo takes the undo back.
  undo_ = EditUndo{true, a, undo_.inserted, undo_.removed, EditKind::kOther};
  anchor_ = a;
  caret_ = a + undo_.inserted.size();
  column_ = -1;
  ScrollToCaret(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

void EditControl::Copy(HWND hwnd) {
  // A password is never copied.
  if (Password(hwnd) || !HasSelection()) return;
  SetClipboardText(hwnd, text_.Text().substr(SelStart(), SelEnd() - SelStart()));
}

bool EditControl::Admit(HWND hwnd, std::string* text) const {
  size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  if (!Multi(hwnd)) {
    size_t end = text->find_first_of("\r\n");
    if (end != std::string::npos) text->resize(end);
  }
  if ((Style(hwnd) & ES_NUMBER) &&
      std::any_of(text->begin(), text->end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); })) {
    MessageBeep(0);
    return false;
  }
  return true;
}

void EditControl::Paste(HWND hwnd, std::string text) {
  if (ReadOnly(hwnd) || !Admit(hwnd, &text)) return;
  if (text.empty()) return;
  ReplaceSelection(hwnd, std::move(text), EditKind::kOther);
}

void EditControl::OfferSelection(HWND hwnd) {
  if (Password(hwnd) || !HasSelection()) return;
  std::pair<size_t, size_t> sel{SelStart(), SelEnd()};
  if (sel == offered_) return;
  offered_ = sel;
  OfferPrimarySelection(text_.Text().substr(sel.first, sel.second - sel.first));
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
      if ((vk == VK_UP || vk == VK_DOWN) && multi) {
        size_t row = text_.RowOf(caret_);
        if (column_ < 0) column_ = text_.XOnRow(row, caret_);
        if (back && row == 0) {
          MoveCaret(hwnd, 0, selecting, true);
        } else if (!back && row + 1 >= text_.Rows()) {
          MoveCaret(hwnd, text_.Size(), selecting, true);
        } else {
          MoveCaret(hwnd, text_.PosAt(back ? row - 1 : row + 1, column_), selecting, true);
        }
      } else if (!selecting && HasSelection() && !ctrl) {
        MoveCaret(hwnd, back ? SelStart() : SelEnd(), false);
      } else if (ctrl) {
        MoveCaret(hwnd, back ? text_.PrevWord(caret_) : text_.NextWord(caret_), selecting);
      } else {
        MoveCaret(hwnd, back ? text_.Prev(caret_) : text_.Next(caret_), selecting);
      }
      break;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) return true;
      long page = VisibleRows(hwnd);
      size_t row = text_.RowOf(caret_);
      if (column_ < 0) column_ = text_.XOnRow(row, caret_);
      long to = std::clamp<long>(static_cast<long>(row) + (vk == VK_PRIOR ? -page : page), 0,
                                 static_cast<long>(text_.Rows()) - 1);
      ScrollRows(hwnd, vk == VK_PRIOR ? -page : page);
      MoveCaret(hwnd, text_.PosAt(static_cast<size_t>(to), column_), selecting, true);
      break;
    }
    case VK_HOME:
      MoveCaret(hwnd, ctrl || !multi ? 0 : text_.RowStart(text_.RowOf(caret_)), selecting);
      break;
    case VK_END: {
      if (ctrl || !multi) {
        MoveCaret(hwnd, text_.Size(), selecting);
        break;
      }
      size_t row = text_.RowOf(caret_), end = text_.RowEnd(row);
      // A wrapped row ends before the space it broke after.
      if (row + 1 < text_.Rows() && end == text_.RowStart(row + 1) && end > text_.RowStart(row) &&
          text_.Text()[end - 1] == ' ') {
        --end;
      }
      MoveCaret(hwnd, end, selecting);
      break;
    }
    case VK_DELETE:
      if (shift) {
        SendMessageA(hwnd, WM_CUT, 0, 0);
      } else if (!ReadOnly(hwnd)) {
        EditKind kind = HasSelection() ? EditKind::kOther : EditKind::kDelete;
        if (!HasSelection()) {
          if (caret_ >= text_.Size()) break;
          anchor_ = ctrl ? text_.NextWord(caret_) : text_.Next(caret_);
        }
        ReplaceSelection(hwnd, "", kind);
      }
      break;
    case VK_INSERT:
      if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
      if (shift && !ctrl) SendMessageA(hwnd, WM_PASTE, 0, 0);
      break;
    default:
      if (!ctrl) return true;
      switch (vk) {
        case 'A':
          anchor_ = 0;
          MoveCaret(hwnd, text_.Size(), true);
          break;
        case 'C': SendMessageA(hwnd, WM_COPY, 0, 0); break;
        case 'X': SendMessageA(hwnd, WM_CUT, 0, 0); break;
        case 'V': SendMessageA(hwnd, WM_PASTE, 0, 0); break;
        case 'Z': SendMessageA(hwnd, WM_UNDO, 0, 0); break;
        default: return true;
      }
      break;
  }
  if (selecting || vk == 'A') OfferSelection(hwnd);
  return true;
}

void EditControl::Char(HWND hwnd, unsigned char c) {
  if (ReadOnly(hwnd)) return;
  if (c == '\b') {
    EditKind kind = HasSelection() ? EditKind::kOther : EditKind::kBackspace;
    if (!HasSelection()) {
      if (caret_ == 0) return;
      anchor_ = text_.Prev(caret_);
    }
    ReplaceSelection(hwnd, "", kind);
    return;
  }
  if (c == '\r') {
    if (Multi(hwnd)) ReplaceSelection(hwnd, "\r\n", EditKind::kOther);
    return;
  }
  if (c == '\t') {
    if (Multi(hwnd)) ReplaceSelection(hwnd, "\t", EditKind::kTyping);
    return;
  }
  // Other control characters (Ctrl and a letter) are keys, taken at WM_KEYDOWN.
  if (c < 0x20 || c == 0x7F) return;
  if ((Style(hwnd) & ES_NUMBER) && !std::isdigit(c)) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(hwnd, std::string(1, static_cast<char>(c)), EditKind::kTyping);
}

bool EditControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_CREATE:
      text_.Set(TextOf(hwnd));
      return false;
    case WM_SETTEXT: {
      *result = DefWindowProcA(hwnd, msg, wParam, lParam);
      text_.Set(lParam ? reinterpret_cast<const char*>(lParam) : "");
      anchor_ = caret_ = 0;
      scrollX_ = 0;
      topRow_ = 0;
      column_ = -1;
      modified_ = false;
      undo_ = EditUndo{};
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
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (GetFocus() != hwnd) return true;
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      MoveCaret(hwnd, PosFromPoint(hwnd, p), (wParam & MK_SHIFT) != 0);
      dragging_ = true;
      SetCapture(hwnd);
      return true;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        size_t pos = text_.Snap(PosFromPoint(hwnd, p));
        if (pos != caret_) MoveCaret(hwnd, pos, true);
      }
      return true;
    case WM_LBUTTONUP: {
      bool dragged = dragging_;
      dragging_ = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (dragged) OfferSelection(hwnd);
      return true;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      auto [a, b] = text_.WordAt(PosFromPoint(hwnd, p));
      anchor_ = a;
      MoveCaret(hwnd, b, true);
      OfferSelection(hwnd);
      return true;
    }
    case WM_MBUTTONDOWN: {
      // The X11 way: the middle button pastes the PRIMARY selection where it is pressed.
      if (ReadOnly(hwnd)) return true;
      std::string text;
      if (!ReadPrimarySelection(&text)) return true;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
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
        case SB_TOP: ScrollRows(hwnd, -static_cast<long>(text_.Rows())); break;
        case SB_BOTTOM: ScrollRows(hwnd, static_cast<long>(text_.Rows())); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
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
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return false;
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
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd());
      *result = MAKELONG(static_cast<WORD>(SelStart()), static_cast<WORD>(SelEnd()));
      return true;
    case EM_SETSEL: {
      // (0, -1) selects everything; a start of -1 leaves no selection.
      long a = static_cast<int>(wParam), b = static_cast<int>(lParam);
      size_t n = text_.Size();
      if (a < 0) {
        anchor_ = caret_;
      } else {
        anchor_ = text_.Snap(std::min(static_cast<size_t>(a), n));
        caret_ = b < 0 ? n : text_.Snap(std::min(static_cast<size_t>(b), n));
      }
      column_ = -1;
      ScrollToCaret(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "", EditKind::kOther);
      return true;
    case WM_COPY:
      Copy(hwnd);
      return true;
    case WM_CUT:
      if (ReadOnly(hwnd) || Password(hwnd) || !HasSelection()) return true;
      Copy(hwnd);
      ReplaceSelection(hwnd, "", EditKind::kOther);
      return true;
    case WM_CLEAR:
      if (!ReadOnly(hwnd) && HasSelection()) ReplaceSelection(hwnd, "", EditKind::kOther);
      return true;
    case WM_PASTE: {
      if (ReadOnly(hwnd)) return true;
      std::string text;
      if (GetClipboardText(hwnd, &text)) Paste(hwnd, std::move(text));
      return true;
    }
    case EM_LIMITTEXT:
      limit_ = wParam == 0 ? kNoLimit : static_cast<size_t>(wParam);
      return true;
    case EM_GETLIMITTEXT:
      *result = static_cast<LRESULT>(limit_);
      return true;
    case EM_SETREADONLY: {
      DWORD st = Style(hwnd);
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, TRUE);
      *result = TRUE;
      return true;
    }
    case EM_GETMODIFY: *result = modified_ ? TRUE : FALSE; return true;
    case EM_SETMODIFY: modified_ = wParam != 0; return true;
    case EM_CANUNDO: *result = undo_.valid ? TRUE : FALSE; return true;
    case EM_EMPTYUNDOBUFFER: undo_ = EditUndo{}; return true;
    case EM_UNDO:
    case WM_UNDO:
      Undo(hwnd);
      *result = TRUE;
      return true;
    case EM_GETLINECOUNT:
      Lay(hwnd);
      *result = static_cast<LRESULT>(text_.Rows());
      return true;
    case EM_LINEINDEX: {
      Lay(hwnd);
      long line = static_cast<int>(wParam);
      size_t row = line < 0 ? text_.RowOf(caret_) : static_cast<size_t>(line);
      *result = row < text_.Rows() ? static_cast<LRESULT>(text_.RowStart(row)) : -1;
      return true;
    }
    case EM_LINEFROMCHAR: {
      Lay(hwnd);
      long pos = static_cast<int>(wParam);
      *result = static_cast<LRESULT>(text_.RowOf(pos < 0 ? caret_ : static_cast<size_t>(pos)));
      return true;
    }
    case EM_LINELENGTH: {
      Lay(hwnd);
      long pos = static_cast<int>(wParam);
      size_t row = text_.RowOf(pos < 0 ? caret_ : static_cast<size_t>(pos));
      *result = static_cast<LRESULT>(text_.RowEnd(row) - text_.RowStart(row));
      return true;
    }
    case EM_GETLINE: {
      Lay(hwnd);
      if (wParam >= text_.Rows() || !lParam) return true;
      char* buf = reinterpret_cast<char*>(lParam);
      WORD max;
      std::memcpy(&max, buf, sizeof(WORD));
      size_t start = text_.RowStart(wParam);
      size_t n = std::min<size_t>(max, text_.RowEnd(wParam) - start);
      std::memcpy(buf, text_.Text().data() + start, n);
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
        *result = static_cast<LRESULT>(text_.FirstRightOf(0, scrollX_ - RowLeft(hwnd, 0), &startX));
      }
      return true;
    }
    case EM_LINESCROLL:
      if (Multi(hwnd)) ScrollRows(hwnd, static_cast<long>(lParam));
      *result = TRUE;
      return true;
    case EM_POSFROMCHAR: {
      POINT p{};
      if (wParam > text_.Size()) {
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
      *result = MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(text_.RowOf(pos)));
      return true;
    }
    default: return false;
  }
}

void EditControl::Paint(HWND hwnd, HDC hdc, const RECT& r) {
  Lay(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  bool plain = enabled && !ReadOnly(hwnd);
  COLORREF fg = ControlColors(hwnd, hdc, plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, r,
                              plain ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE),
                              enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  RECT inner = Inner(hwnd);
  bool focused = HasFocus(hwnd) && enabled;
  SetBkMode(hdc, TRANSPARENT);
  if (Multi(hwnd)) {
    size_t last = std::min(text_.Rows(), topRow_ + static_cast<size_t>(VisibleRows(hwnd)) + 1);
    for (size_t row = topRow_; row < last; ++row) PaintRow(hwnd, hdc, inner, row, focused, fg);
  } else {
    PaintRow(hwnd, hdc, inner, 0, focused, fg);
  }
  if (focused) {
    POINT at{};
    PointOf(hwnd, caret_, &at);
    int x = std::clamp<int>(at.x, inner.left, std::max<int>(inner.left, inner.right - 1));
    int top = std::max<int>(at.y, r.top), bottom = std::min<int>(at.y + text_.Font().lineHeight, r.bottom);
    bool shown = !Multi(hwnd) || (at.y >= inner.top && at.y < inner.bottom);
    if (shown && bottom > top) FillSolid(hdc, RECT{x, top, x + 1, bottom}, RGB(0, 0, 0));
  }
}

// One row's visible part: runs of text that share a colour, drawn each
// from its own start, so that the glyphs stand where the advances put the
// caret. A run is kept no wider than the metric model measures it, which
// the renderer would otherwise squeeze into that width.
void EditControl::PaintRow(HWND hwnd, HDC hdc, const RECT& inner, size_t row, bool focused, COLORREF fg) {
  const int top = RowTop(hwnd, row), h = text_.Font().lineHeight;
  if (top >= inner.bottom || top + h <= inner.top - h) return;
  const double left = inner.left + RowLeft(hwnd, row) - scrollX_;
  const double right = inner.right - left;  // the row's x where the text area ends
  const size_t end = text_.RowEnd(row);
  const bool masked = Password(hwnd);
  const size_t selA = focused ? SelStart() : 0, selB = focused ? SelEnd() : 0;
  const std::string& s = text_.Text();
  double x = 0;
  size_t i = text_.FirstRightOf(row, std::max(0.0, -left + inner.left), &x);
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
      double adv = text_.Advance(j, x);
      if (!tab && j > i && (x + adv - runX) > modelCharWidth_ * static_cast<double>(j - i + 1) + 0.01) break;
      x += adv;
      ++j;
      if (tab) break;
    }
    int x0 = static_cast<int>(std::lround(left + runX)), x1 = static_cast<int>(std::lround(left + x));
    if (selected) {
      RECT band{std::max<LONG>(x0, area.left), area.top, std::min<LONG>(x1, area.right), area.bottom};
      if (band.right > band.left) FillSolid(hdc, band, GetSysColor(COLOR_HIGHLIGHT));
    }
    if (!(j == i + 1 && !masked && s[i] == '\t')) {
      std::string run = masked ? std::string(j - i, '*') : s.substr(i, j - i);
      SetTextColor(hdc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
      ExtTextOutA(hdc, x0, top, ETO_CLIPPED, &area, run.data(), static_cast<UINT>(run.size()), nullptr);
    }
    i = j;
  }
}

}  // namespace

void RegisterEditControl() {
  RegisterControlClass(
      "Edit", [](HWND, const CREATESTRUCTA& cs) { return std::make_unique<EditControl>(cs); }, COLOR_WINDOW);
}

}  // namespace tqv::ui::detail
