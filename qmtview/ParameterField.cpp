// ParameterField: filling a row from its info string, the text box and
// list behaviour, the present value's tool tip and the row's window.
#include "qmtview/ParameterField.h"

#include <cmath>

#include "platform/text/numbers.h"
#include "platform/ui/controls.h"
#include "qmtview/ControlIds.h"
#include "qmtview/Extractor.h"
#include "qmtview/WindowClass.h"

namespace qmtview {
namespace {

// Private message that OnTextLeave posts to the row, so that RestoreFocus runs only after the
// focus change in progress has finished; Handle sends it on to RestoreFocus.
constexpr UINT kMsgRestoreFocus = WM_USER + 1;
// Timer id on the row window. Each move over the value label restarts it, and its first tick hides
// the tool tip. The tip therefore goes 500 ms after the last move over the present value.
constexpr UINT_PTR kToolTipTimer = 1;
constexpr UINT kToolTipMs = 500;
// Text colour of a new value that differs from the stored one (marked_).
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Set while a row takes the focus back: the box that loses it then is not checked.
thread_local bool t_restoringFocus = false;
// Set while a row's "Illegal value" box is up: the box takes the focus, and
// that is no leaving of a field to check (one box at a time, whoever asks).
thread_local bool t_valueBoxOpen = false;

// The buffer holds n + 1 chars for the terminating null that GetWindowTextA writes. It is then cut
// back to n, so the string carries no null. An empty window gives n = 0 and returns "".
std::string WindowText(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// A whole number as the row reads one (a number, rounded half to even).
long WholeNumber(const std::string& text, char userSeparator) {
  std::optional<double> d = NumberOf(text, '.');
  if (!d) d = NumberOf(text, userSeparator);
  if (!d) Raise(kErrTypeMismatch);
  double r = std::nearbyint(*d);
  // The check comes after rounding. So "2147483647.4" passes as 2147483647, while "2147483647.6"
  // rounds to 2147483648 and is refused like text that is not a number.
  if (r < -2147483648.0 || r > 2147483647.0) Raise(kErrTypeMismatch);
  return static_cast<long>(r);
}

// A WS_BORDER change made through SetWindowLongA shows only after SWP_FRAMECHANGED recomputes the
// frame. The early return spares that redraw when the style is already right.
void SetBorder(HWND hwnd, bool border) {
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  LONG want = border ? (style | static_cast<LONG>(WS_BORDER)) : (style & ~static_cast<LONG>(WS_BORDER));
  if (want == style) return;
  SetWindowLongA(hwnd, GWL_STYLE, want);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Twips are turned into pixels. The z-order and the active window stay unchanged.
void MoveTo(HWND hwnd, const TwipsRect& r) {
  SetWindowPos(hwnd, nullptr, ToPixels(r.left), ToPixels(r.top), ToPixels(r.width), ToPixels(r.height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Parent, id and place are not used here; Create uses them for the window. The layout is in twips:
// the name from 0 to 1815, "=" at 1920, the present value at 2205 (1380 wide), the dots at 3405
// and the unit at 5640. The value background starts as the window colour.
ParameterField::ParameterField(HWND, int, const TwipsRect&, ParameterFieldEvents* events, short baseLevel)
    : events_(events), baseLevel_(baseLevel), valueBack_(GetSysColor(COLOR_WINDOW)) {
  name_.r = TwipsRect{0, 60, 1815, 195};
  name_.ellipsis = true;  // a long parameter name stops short of the "=" column
  equal_.r = TwipsRect{1920, 60, 255, 195};
  value_.r = TwipsRect{2205, 60, 1380, 195};
  dots_.r = TwipsRect{3405, 60, 0, 195};
  dots_.autoSize = true;
  dots_.SetCaption("....");
  // The dots stay hidden until SetToolTip finds the present value wider than its label.
  dots_.visible = false;
  unit_.r = TwipsRect{5640, 60, 0, 195};
  unit_.autoSize = true;
  // This place is relative to toolTipPlace_. Paint adds the tip's left and top, so the text sits
  // 20 twips in from the tip's left edge.
  toolTip_.r = TwipsRect{20, 0, 0, 195};
  toolTip_.autoSize = true;
  // Initialisation: the design's captions go; nothing is reported yet.
  name_.SetCaption("");
  equal_.SetCaption("");
  value_.SetCaption("");
  unit_.SetCaption("");
}

ParameterField* ParameterField::Create(HWND parent, int id, const TwipsRect& place, ParameterFieldEvents* events,
                                       short baseLevel) {
  // The class draws on the menu colour. The row object goes in as the creation parameter, so
  // WindowProc can tie it to the window while the window is being made.
  EnsureWindowClass(kFieldClass, &ParameterField::WindowProc, COLOR_MENU);
  auto* row = new ParameterField(parent, id, place, events, baseLevel);
  HWND hwnd = CreateWindowExA(0, kFieldClass, "", WS_CHILD | WS_CLIPSIBLINGS, ToPixels(place.left), ToPixels(place.top),
                              ToPixels(place.width), ToPixels(place.height), parent,
                              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, row);
  // When no window comes, the object is deleted here and the caller gets null.
  if (!hwnd) {
    delete row;
    return nullptr;
  }
  // This replaces the place that WM_NCCREATE derived from pixel sizes with the exact twips the
  // caller gave.
  row->place_.Attach(hwnd, place);
  return row;
}

ParameterField* ParameterField::FromWindow(HWND hwnd) {
  char cls[64] = {};
  // The class name is checked before GWLP_USERDATA is read, so a window of another class is never
  // taken for a row. Names longer than the 64-char buffer are cut and fail the compare.
  if (!hwnd || !GetClassNameA(hwnd, cls, sizeof cls) || std::string(cls) != kFieldClass) return nullptr;
  return reinterpret_cast<ParameterField*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT ParameterField::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* row = WindowOwner<ParameterField>(hwnd, msg, lParam);
  // At WM_NCCREATE the place is attached from the creation sizes turned into twips, before Create
  // has its HWND back.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    row->place_.Attach(hwnd, TwipsRect{ToTwips(cs->x), ToTwips(cs->y), ToTwips(cs->cx), ToTwips(cs->cy)});
  }
  if (!row) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // The user data is cleared first, so later messages find no row. The tool-tip timer is then
  // stopped and the object deleted: a row lives exactly as long as its window.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    KillTimer(hwnd, kToolTipTimer);
    delete row;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return row->Handle(msg, wParam, lParam);
}

LRESULT ParameterField::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = Window();
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself. Returning 1 reports the background as erased and
      // avoids a second fill.
      return 1;
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lParam);
      UINT code = HIWORD(wParam);
      if (from && from == textBox_) {
        if (code == EN_CHANGE) OnTextChange();
        // Posted: a click places the caret once the focus came, as edits do,
        // and the whole text is selected after that.
        if (code == EN_SETFOCUS) PostMessageA(textBox_, EM_SETSEL, 0, -1);
        // Leaving the text box is where a typed value gets checked; see OnTextLeave.
        if (code == EN_KILLFOCUS) OnTextLeave();
      } else if (from && from == comboBox_) {
        // A new pick and leaving the list both go through OnListClick. Opening the drop-down drops
        // the blue, bold marking while the entries are shown.
        if (code == CBN_SELCHANGE || code == CBN_KILLFOCUS) OnListClick();
        if (code == CBN_DROPDOWN) MarkValue(comboBox_, false);
      }
      return 0;
    }
    // Edits send WM_CTLCOLOREDIT when enabled and WM_CTLCOLORSTATIC when disabled or read-only.
    // The text colour is set only for enabled controls, so disabled ones keep the system's grey
    // text. The list always gets the window colour. The text box gets valueBack_, which is the
    // menu colour when the value is shown but not writable.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HWND from = reinterpret_cast<HWND>(lParam);
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (from == textBox_ || from == comboBox_) {
        COLORREF back = from == textBox_ ? valueBack_ : GetSysColor(COLOR_WINDOW);
        if (IsWindowEnabled(from)) SetTextColor(dc, marked_ ? kBlue : RGB(0, 0, 0));
        SetBkColor(dc, back);
        // System colour brushes are shared by the system and are not freed. A back colour equal to
        // the menu colour picks the menu brush; every other colour gets the window brush.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(back == GetSysColor(COLOR_MENU) ? COLOR_MENU : COLOR_WINDOW));
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_MOUSEMOVE:
      // The cast to SHORT keeps positions left of or above the window negative before they become
      // twips for the labels' hit tests.
      OnMouseMove(ToTwips(static_cast<SHORT>(LOWORD(lParam))), ToTwips(static_cast<SHORT>(HIWORD(lParam))));
      return 0;
    case WM_TIMER:
      if (wParam == kToolTipTimer) HideToolTip();
      return 0;
    case kMsgRestoreFocus:
      RestoreFocus();
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void ParameterField::Paint() {
  HWND hwnd = Window();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  const COLORREF back = GetSysColor(COLOR_MENU);
  HBRUSH b = GetSysColorBrush(COLOR_MENU);
  FillRect(dc, &client, b);
  // The labels are drawn over the menu-colour fill, and the tool tip comes after them, so it
  // covers the value and the dots.
  for (const LightLabel* l : {&name_, &equal_, &value_, &dots_, &unit_}) l->Paint(dc, back);
  if (toolTipShown_) {
    const TwipsRect& t = toolTipPlace_;
    RECT r{ToPixels(t.left), ToPixels(t.top), ToPixels(t.Right()), ToPixels(t.Bottom())};
    FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
    // The frame lines along the inner edges: the right one 20 twips inside, the bottom one 15 above.
    const int right = ToPixels(t.Right() - 20), bottom = ToPixels(t.Bottom() - 15);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, right, r.top);
    LineTo(dc, right, bottom);
    LineTo(dc, r.left, bottom);
    LineTo(dc, r.left, r.top);
    SelectObject(dc, oldPen);
    // A copy, moved to the tip's corner, so the stored label keeps its place relative to the tip.
    LightLabel inside = toolTip_;
    inside.r.left += t.left;
    inside.r.top += t.top;
    inside.Paint(dc, GetSysColor(COLOR_INFOBK));
  }
  EndPaint(hwnd, &ps);
}

void ParameterField::Refresh() {
  // The text box and the list are child windows and are not covered by the row's own repaint, so
  // each one is invalidated here.
  InvalidateRect(Window(), nullptr, TRUE);
  for (HWND c : {textBox_, comboBox_}) {
    if (c) InvalidateRect(c, nullptr, TRUE);
  }
}

// ---- filling ----

bool ParameterField::SetData(const std::string& id, const std::string& info, const std::string&) {
  // Reporting is off while the row is filled, so setting the text box (EN_CHANGE) or the list
  // selection (OnListClick) reports nothing. It comes back on only after a fill that succeeded;
  // after a failure it stays off.
  eventsOn_ = false;
  parameterId_ = id;
  bool result = false;
  try {
    Extractor fields;
    // The info string has one field per line: 0 the name, 1 the unit, 2 the name tool tip or label
    // caption, 3 the range, 4 the step, 5 the value type, 6 the access, 7 the enumeration, 8 and 9
    // the present and stored values, 10 the setting group.
    fields.Extract(info, "\n");
    // Present and stored values are tab lists with one entry per setting group. With "1\t2\t3" and
    // group "1" the value is "2". With group "5" the value is empty, and a negative group is
    // refused above.
    const std::vector<std::string> present = SplitFields(fields.Item(8), "\t");
    const std::vector<std::string> stored = SplitFields(fields.Item(9), "\t");
    std::optional<std::int64_t> group = tqv::text::ParseInt(fields.Item(10));
    if (!group)
      Raise(kErrTypeMismatch, "Type mismatch: the setting group '" + fields.Item(10) + "' is not a whole number");
    if (*group < 0) Raise(kErrSubscript, "Subscript out of range: setting group " + fields.Item(10));
    const size_t g = static_cast<size_t>(*group);
    presentValue_ = g < present.size() ? present[g] : std::string();
    storedValue_ = g < stored.size() ? stored[g] : std::string();

    controller_.SetValueType(fields.Item(5));
    controller_.SetRange(fields.Item(3));
    controller_.SetStepSize(fields.Item(4));

    name_.SetCaption(fields.Item(0));
    nameToolTip_ = fields.Item(2);
    unit_.SetCaption(fields.Item(1));

    const std::string type = controller_.ValueType();
    // An "LBL" row is only a caption and returns false. A non-empty enumeration makes a list row,
    // and anything else makes a text-box row.
    if (type == "LBL") {
      ShowLabelRow(fields.Item(2));
    } else if (!fields.Item(7).empty()) {
      result = SetUpComboBox(presentValue_, storedValue_, fields.Item(7), fields.Item(6));
    } else {
      result = SetUpTextBox(presentValue_, storedValue_, fields.Item(6));
    }
    eventsOn_ = true;
    // The row ends 30 twips past the unit. For example, a unit at 5640 that is 300 wide gives a
    // width of 5970.
    place_.SetWidth(unit_.r.left + unit_.r.width + 30);
    Refresh();
  } catch (const ControlFailure& f) {
    ClearRow();
    RaiseException(f.Error());
    return result;
  }
  return result;
}

// These three words build valueToolTip_ in SetUpTextBox, so they take effect at the next SetData.
void ParameterField::SetStrings(const std::string&, const std::string& texts) {
  Extractor parts;
  parts.Extract(texts, "\n");
  maxLengthText_ = parts.Item(0);
  rangeText_ = parts.Item(1);
  stepText_ = parts.Item(2);
}

void ParameterField::ShowLabelRow(const std::string& caption) {
  // Only the name stays in view. The tip is also disarmed, so moving over the hidden value shows
  // nothing.
  equal_.visible = false;
  dots_.visible = false;
  value_.visible = false;
  if (textBox_) ShowWindow(textBox_, SW_HIDE);
  if (comboBox_) ShowWindow(comboBox_, SW_HIDE);
  HideToolTip();
  toolTipArmed_ = false;
  // The hidden unit still gets a caption, so unit_.r supplies the extent used for the name's width
  // here and for the row's width in SetData.
  unit_.SetCaption("Unit");
  unit_.visible = false;
  name_.r.width = unit_.r.left + unit_.r.width;
  name_.SetCaption(caption);
  nameToolTip_.clear();
  // An empty caption is drawn plain.
  name_.bold = !caption.empty();
  name_.underline = !caption.empty();
}

bool ParameterField::SetUpComboBox(const std::string& present, const std::string& stored,
                                   const std::string& enumeration, const std::string& access) {
  try {
    HWND list = EnsureComboBox();
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    listSelection_ = -1;
    Extractor items;
    // Each item is "value=text", cut at its first '='. With "0=Off\t1=On" the list shows Off and
    // On, and enumValues_ becomes {0, 1}. Present "1" then sets the value label to "On", and
    // stored "0" selects Off.
    items.Extract(enumeration, "\t");
    enumValues_.assign(static_cast<size_t>(items.COUNT()), 0);
    const char sep = controller_.NumericSeparator();
    for (long i = 0; i < items.COUNT(); ++i) {
      const std::string item = items.Item(i);
      const size_t p = item.find('=');
      if (p == std::string::npos)
        Raise(kErrInvalidCall, "Invalid procedure call or argument: no '=' in '" + item + "'");
      const std::string text = item.substr(p + 1);
      SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      enumValues_[static_cast<size_t>(i)] = WholeNumber(item.substr(0, p), sep);
      // Present and stored values are read again for each item. A value that is not a whole number
      // fails at the first item, even when the list is otherwise fine.
      if (!present.empty() && WholeNumber(present, sep) == enumValues_[static_cast<size_t>(i)]) {
        value_.SetCaption(text);
      }
      if (!stored.empty() && WholeNumber(stored, sep) == enumValues_[static_cast<size_t>(i)]) {
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        listSelection_ = static_cast<int>(i);
        // reporting is off here, so this pick is not reverted by a lock left from an earlier fill
        // and nothing is reported; it only marks the list against the stored value.
        OnListClick();
      }
    }
    SetToolTip();
    bool writable = false;
    // The list is shown only with 'W' in the access. It is writable only above base level 2, and
    // at a lower level it is shown locked. Without 'W', the list is hidden and locked_ keeps its
    // earlier value.
    if (Contains(access, 'W')) {
      ShowWindow(list, SW_SHOWNA);
      writable = baseLevel_ > 2;
      locked_ = !writable;
    } else {
      ShowWindow(list, SW_HIDE);
    }
    if (textBox_) ShowWindow(textBox_, SW_HIDE);
    return writable;
  } catch (const ControlFailure& f) {
    RaiseException(f.Error());
    return false;
  }
}

bool ParameterField::SetUpTextBox(const std::string& present, const std::string& stored, const std::string& access) {
  try {
    // A box made now starts with the border a writable value has.
    HWND box = EnsureTextBox(Contains(access, 'W') ? WS_BORDER : 0);
    // storedValue_ is formatted before the box text is set. The EN_CHANGE that follows then
    // compares equal strings and leaves the value unmarked.
    presentValue_ = controller_.FormatValue(present);
    storedValue_ = controller_.FormatValue(stored);
    value_.SetCaption(DoubleAmpersands(presentValue_));
    SetTextBoxText(storedValue_);

    const std::string& range = controller_.Range();
    const std::string& step = controller_.StepSize();
    // For "STR" values, the upper bound is the longest text allowed. The edit limit is set only
    // when the bound reads as a number of 0 or more.
    if (controller_.ValueType() == "STR" && !controller_.UpperBound().empty()) {
      if (auto max = NumberOf(controller_.UpperBound(), '.'); max && *max >= 0) {
        SendMessageA(box, EM_LIMITTEXT, static_cast<WPARAM>(*max), 0);
      }
      // This builds, for example, the maximum-length word followed by " 20".
      valueToolTip_ = range.empty() ? std::string() : maxLengthText_ + " " + controller_.UpperBound();
    } else {
      // For example, "Range 0..100, Step 5". When only one part is present it stands alone, and
      // when neither is present the tip is empty.
      std::string a = range.empty() ? std::string() : rangeText_ + " " + range;
      std::string b = step.empty() ? std::string() : stepText_ + " " + step;
      valueToolTip_ = !a.empty() && !b.empty() ? a + ", " + b : a + b;
    }
    SetToolTip();

    bool writable = false;
    // The writable case gets the window colour, a border and an enabled box, made read-only when
    // locked. Otherwise the box blends into the row: menu colour, no border, disabled, and placed
    // 10 twips above the value label's top (60 − 10 = 50).
    if (Contains(access, 'W')) {
      valueBack_ = GetSysColor(COLOR_WINDOW);
      SetBorder(box, true);
      EnableWindow(box, TRUE);
      ShowWindow(box, SW_SHOWNA);
      writable = baseLevel_ > 2;
      locked_ = !writable;
      SendMessageA(box, EM_SETREADONLY, locked_ ? TRUE : FALSE, 0);
    } else {
      valueBack_ = GetSysColor(COLOR_MENU);
      SetBorder(box, false);
      EnableWindow(box, FALSE);
      TwipsRect r = kTextBoxPlace;
      r.top = value_.r.top - 10;
      MoveTo(box, r);
      ShowWindow(box, SW_SHOWNA);
    }
    if (comboBox_) ShowWindow(comboBox_, SW_HIDE);
    // The repaint makes the box ask for its colours again through WM_CTLCOLOR*, so the new
    // valueBack_ shows.
    InvalidateRect(box, nullptr, TRUE);
    return writable;
  } catch (const ControlFailure& f) {
    RaiseException(f.Error());
    return false;
  }
}

// The tip takes the present value's caption. When that text is wider than the value label (1380
// twips), the tip is widened to the text plus 40 twips (1600 gives 1640), the dots appear and
// hovering shows the tip.
void ParameterField::SetToolTip() {
  toolTip_.SetCaption(value_.caption);
  if (toolTip_.r.width > value_.r.width) {
    toolTipPlace_.width = toolTip_.r.width + 40;
    dots_.visible = true;
    toolTipArmed_ = true;
  }
}

void ParameterField::ClearRow() {
  name_.SetCaption("");
  value_.SetCaption("");
  equal_.SetCaption("");
  unit_.SetCaption("");
  // The box is made only when there is none, and it starts hidden because its style lacks
  // WS_VISIBLE. The style argument counts only on that first call.
  if (textBox_) {
    SetTextBoxText("");
    ShowWindow(textBox_, SW_HIDE);
  }
  if (comboBox_) ShowWindow(comboBox_, SW_HIDE);
  Refresh();
}

HWND ParameterField::EnsureTextBox(DWORD style) {
  if (!textBox_) {
    const TwipsRect& r = kTextBoxPlace;
    textBox_ = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | style, ToPixels(r.left),
                               ToPixels(r.top), ToPixels(r.width), ToPixels(r.height), Window(),
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kIdTextBox)), nullptr, nullptr);
    SendMessageA(textBox_, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), 0);
  }
  return textBox_;
}

HWND ParameterField::EnsureComboBox() {
  if (!comboBox_) {
    const TwipsRect& r = kComboBoxPlace;
    // The drop-down list style lets the person only pick entries, never type one. Like the text
    // box, the list starts hidden.
    comboBox_ = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, ToPixels(r.left),
                                ToPixels(r.top), ToPixels(r.width), ToPixels(r.height), Window(),
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kIdComboBox)), nullptr, nullptr);
    SendMessageA(comboBox_, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), 0);
  }
  return comboBox_;
}

std::string ParameterField::TextBoxText() const { return textBox_ ? WindowText(textBox_) : std::string(); }

// A box is made if there is none yet.
void ParameterField::SetTextBoxText(const std::string& text) { SetWindowTextA(EnsureTextBox(), text.c_str()); }

// marked_ is one flag for both controls. The bold font is swapped in here, and the repaint lets
// WM_CTLCOLOR* choose blue or black.
void ParameterField::MarkValue(HWND control, bool marked) {
  marked_ = marked;
  if (control) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(marked)), 0);
    InvalidateRect(control, nullptr, TRUE);
  }
}

// ---- the user at work ----

void ParameterField::OnTextChange() {
  try {
    const std::string text = TextBoxText();
    // The marking follows every change, even during filling; only the report waits for eventsOn_.
    MarkValue(textBox_, text != storedValue_);
    if (!eventsOn_) return;
    std::string value = text;
    const std::string& type = controller_.ValueType();
    // Numeric text is formatted and its commas become points, so the owner always receives '.' as
    // the decimal mark.
    if (type == "INT" || type == "RE") {
      value = controller_.FormatValue(text);
      for (char& c : value) {
        if (c == ',') c = '.';
      }
    }
    if (events_) events_->ValueChanged(*this, parameterId_, value);
  } catch (const ControlFailure& f) {
    // A value that fails formatting empties the box, and the error goes to the owner.
    SetTextBoxText("");
    RaiseException(f.Error());
  }
}

void ParameterField::OnTextLeave() {
  // A check is skipped while any row is taking the focus back or while an "Illegal value" box is
  // up.
  if (t_restoringFocus || t_valueBoxOpen || !textBox_) return;
  const std::string text = TextBoxText();
  if (controller_.Check(text)) {
    const std::string formatted = controller_.FormatValue(text);
    // Accepted text is rewritten only when formatting changed it, which avoids a needless
    // EN_CHANGE.
    if (formatted != text) SetTextBoxText(formatted);
    return;
  }
  // Whatever took the focus (Tab, a click in the tree, the tool bar, a
  // list), the box keeps it: the way out is refused where it happens, so
  // nothing behind it (a node click, a command) acts on a value the check
  // refused. The box about the value comes once this focus change is over.
  TakeFocusBack();
  boxDue_ = true;
  PostMessageA(Window(), kMsgRestoreFocus, 0, 0);
}

void ParameterField::RestoreFocus() {
  if (!boxDue_) return;  // its box was shown meanwhile (a check of the rows)
  // The flag is cleared first, so one refused leaving brings at most one box.
  boxDue_ = false;
  if (!textBox_ || !IsWindow(textBox_) || t_valueBoxOpen) return;
  // A window that cannot take the focus now (a modal dialog is up) gets no
  // box over that dialog: its value is checked again when it is left again.
  if (!TakeFocusBack()) return;
  if (controller_.Check(TextBoxText())) return;  // corrected meanwhile
  ShowIllegalValue();
}

bool ParameterField::RefusesLeaving() {
  // The owner asks this before it lets the tree's selection move. A box without the focus, or a
  // disabled one, never refuses.
  if (!textBox_ || GetFocus() != textBox_ || !IsWindowEnabled(textBox_)) return false;
  return !controller_.Check(TextBoxText());
}

bool ParameterField::TakeFocusBack() {
  // EN_KILLFOCUS from a box losing the focus arrives during SetFocus, while the flag is set, so
  // that leaving is not checked.
  t_restoringFocus = true;
  SetFocus(textBox_);
  t_restoringFocus = false;
  SendMessageA(textBox_, EM_SETSEL, 0, -1);
  return GetFocus() == textBox_;
}

void ParameterField::ShowIllegalValue() {
  t_valueBoxOpen = true;
  // The modal box takes the focus. The EN_KILLFOCUS this causes arrives while t_valueBoxOpen is
  // set, so it starts no second check. The text is the controller's description from its last
  // check.
  MessageBoxA(Window(), controller_.ErrorDescr().c_str(), "Illegal value", MB_OK);
  t_valueBoxOpen = false;
  // The person corrects the value where it was typed.
  if (textBox_ && IsWindow(textBox_)) TakeFocusBack();
}

bool ParameterField::CheckValue() {
  // The box's own visibility counts, not that of the view around it.
  const bool shown = textBox_ && (GetWindowLongA(textBox_, GWL_STYLE) & WS_VISIBLE) != 0;
  // A hidden or disabled box, including the disabled display of a value that cannot be written,
  // always passes.
  if (!shown || !IsWindowEnabled(textBox_)) return true;
  if (controller_.Check(TextBoxText())) return true;
  if (t_valueBoxOpen) return false;  // its box is already up
  boxDue_ = false;  // this is the box a refused leaving had due
  TakeFocusBack();
  ShowIllegalValue();
  return false;
}

// On a locked list while reporting is on, a different pick is put back to the last accepted one.
// Leaving the list with an unchanged pick runs the rest, so the owner may hear the same value
// again.
void ParameterField::OnListClick() {
  if (!comboBox_) return;
  try {
    int sel = static_cast<int>(SendMessageA(comboBox_, CB_GETCURSEL, 0, 0));
    if (locked_ && eventsOn_ && sel != listSelection_) {
      // A locked list keeps its entry.
      SendMessageA(comboBox_, CB_SETCURSEL, static_cast<WPARAM>(listSelection_), 0);
      return;
    }
    listSelection_ = sel;
    // CB_GETCURSEL gives −1 when nothing is picked.
    if (sel < 0 || static_cast<size_t>(sel) >= enumValues_.size()) {
      // Nothing picked: nothing to report.
      MarkValue(comboBox_, false);
      return;
    }
    const long value = enumValues_[static_cast<size_t>(sel)];
    bool same = !storedValue_.empty() && WholeNumber(storedValue_, controller_.NumericSeparator()) == value;
    MarkValue(comboBox_, !same);
    // The value goes out as a decimal whole number. With enumValues_ {0, 5}, picking the second
    // entry reports "5".
    if (eventsOn_ && events_) events_->ValueChanged(*this, parameterId_, std::to_string(value));
  } catch (const ControlFailure& f) {
    // After a failure the list shows no pick and the last accepted pick is forgotten.
    SendMessageA(comboBox_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    listSelection_ = -1;
    RaiseException(f.Error());
  }
}

void ParameterField::ChangeValue(const std::string& newValue) {
  eventsOn_ = false;
  // Reporting resumes however the change ends.
  struct Resume {
    bool& on;
    ~Resume() { on = true; }
  } resume{eventsOn_};
  // A row without list entries takes the text as it is. EN_CHANGE still marks it, but nothing is
  // reported.
  if (!comboBox_ || SendMessageA(comboBox_, CB_GETCOUNT, 0, 0) <= 0) {
    SetTextBoxText(newValue);
    return;
  }
  // The new value is rounded like stored ones: with enumValues_ {0, 1, 2}, "2" selects index 2 and
  // "2.5" also rounds to 2. The first matching entry wins, and OnListClick marks it without
  // reporting. "7" matches nothing and raises an error.
  const long wanted = WholeNumber(newValue, controller_.NumericSeparator());
  for (size_t i = 0; i < enumValues_.size(); ++i) {
    if (enumValues_[i] != wanted) continue;
    SendMessageA(comboBox_, CB_SETCURSEL, i, 0);
    listSelection_ = static_cast<int>(i);
    OnListClick();
    return;
  }
  Raise(kErrInvalidPropertyValue, "Invalid property value: no entry has the value " + newValue);
}

// ---- the present value's tool tip ----

void ParameterField::OnMouseMove(long x, long y) {
  // Moving inside a tip that is shown keeps it.
  if (toolTipShown_ && toolTipPlace_.Contains(x, y)) return;
  if (value_.Hit(x, y)) {
    // Over the present value, and only when the value does not fit, the tip is shown and its 500
    // ms timer restarts.
    if (!toolTipArmed_) return;
    SetTimer(Window(), kToolTipTimer, kToolTipMs, nullptr);
    toolTipShown_ = true;
    InvalidateRect(Window(), nullptr, TRUE);
    return;
  }
  // Over the other labels nothing changes; any other place hides the tip at once.
  for (const LightLabel* l : {&name_, &equal_, &dots_, &unit_}) {
    if (l->Hit(x, y)) return;
  }
  HideToolTip();
}

void ParameterField::HideToolTip() {
  // The timer is stopped even when no tip is shown, and the row is repainted only when a tip was
  // hidden.
  KillTimer(Window(), kToolTipTimer);
  if (!toolTipShown_) return;
  toolTipShown_ = false;
  InvalidateRect(Window(), nullptr, TRUE);
}

void ParameterField::RaiseException(const ControlError& e) {
  // Without an owner the error is dropped.
  if (events_) events_->Exception(*this, e);
}

}  // namespace qmtview
