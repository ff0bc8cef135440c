// The slave definition dialog (see slave_dialog.h).
#include "qrbbus/server/slave_dialog.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/log/checked_format.h"
#include "platform/profile/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/digits.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/app/slave_type.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/dialog_fields.h"
#include "platform/ui/dialog_state.h"

namespace qrbbus {

using tqv::ui::DialogState;
namespace {

struct SlaveState {
  ConfigDialogs* dialogs;
  std::string name;
  bool isNew;
  // The event texts, at least as many as the number of events shown; those
  // beyond it are kept for a raised number.
  std::vector<std::string> events;
  int count = -1;   // the number of events as entered; -1 while it is none
  int top = 0;      // the event shown in the first row
  bool ready = false;  // the fields are filled: their changes are the person's
};

std::string SectionOf(const std::string& name) { return tqv::log::FormatChecked(txt::kSlaveSection.text, name); }

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Trimmed(const std::string& text) {
  std::string t = WithoutTrailingBlanks(text);
  return t.substr(std::min(t.size(), t.find_first_not_of(' ')));
}

std::string FieldText(HWND dlg, int id) {
  char text[80] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// The number of events in its field: 0 to kSlaveMaxEvents, -1 otherwise.
int EnteredCount(HWND dlg) {
  std::string text = Trimmed(FieldText(dlg, kSlaveEventCount));
  size_t pos = 0;
  long value = 0;
  if (!ReadDigits(text, pos, value) || pos != text.size() || value > kSlaveMaxEvents) return -1;
  return static_cast<int>(value);
}

int LastTop(const SlaveState& s) { return std::max(0, s.count - kSlaveRows); }

// The rows' texts into the events they show.
void StoreRows(HWND dlg, SlaveState& s) {
  for (int row = 0; row < kSlaveRows; ++row) {
    size_t n = static_cast<size_t>(s.top + row);
    if (static_cast<int>(n) >= s.count) break;
    s.events[n] = FieldText(dlg, kSlaveRowEdit + row);
  }
}

// The rows, their labels and the scroll bar from the events.
void ShowRows(HWND dlg, SlaveState& s) {
  bool was = s.ready;
  s.ready = false;  // the texts set here are no change of the person's
  for (int row = 0; row < kSlaveRows; ++row) {
    int n = s.top + row;
    bool shown = n < s.count;
    HWND label = GetDlgItem(dlg, kSlaveRowLabel + row);
    HWND edit = GetDlgItem(dlg, kSlaveRowEdit + row);
    if (shown) {
      SetWindowTextA(label, tqv::log::FormatChecked(txt::kEventLabel.text, n + 1).c_str());
      SetWindowTextA(edit, s.events[static_cast<size_t>(n)].c_str());
    }
    ShowWindow(label, shown ? SW_SHOW : SW_HIDE);
    ShowWindow(edit, shown ? SW_SHOW : SW_HIDE);
  }
  HWND bar = GetDlgItem(dlg, kSlaveScroll);
  SendMessageA(bar, SBM_SETRANGE, 0, LastTop(s));
  SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(s.top), TRUE);
  EnableWindow(bar, s.count > kSlaveRows);
  s.ready = was;
}

// Moves the rows so that the first shown is event top (clamped).
void ScrollTo(HWND dlg, SlaveState& s, int top) {
  StoreRows(dlg, s);
  s.top = std::clamp(top, 0, LastTop(s));
  ShowRows(dlg, s);
}

void CountChanged(HWND dlg, SlaveState& s) {
  StoreRows(dlg, s);
  s.count = EnteredCount(dlg);
  if (s.count > static_cast<int>(s.events.size())) s.events.resize(static_cast<size_t>(s.count));
  s.top = std::clamp(s.top, 0, LastTop(s));
  ShowRows(dlg, s);
}

void Scrolled(HWND dlg, SlaveState& s, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(dlg, s, s.top - 1); break;
    case SB_LINEDOWN: ScrollTo(dlg, s, s.top + 1); break;
    case SB_PAGEUP: ScrollTo(dlg, s, s.top - kSlaveRows); break;
    case SB_PAGEDOWN: ScrollTo(dlg, s, s.top + kSlaveRows); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(dlg, s, static_cast<SHORT>(HIWORD(wParam))); break;
    case SB_TOP: ScrollTo(dlg, s, 0); break;
    case SB_BOTTOM: ScrollTo(dlg, s, LastTop(s)); break;
    default: break;
  }
}

// Up and Down move the focus to the event before or after, Page Up and
// Page Down a page of rows away; the rows move along when that event is
// not shown, so every event can be reached from the keyboard.
BOOL RowKey(HWND dlg, SlaveState& s, const MSG& m) {
  if (m.message != WM_KEYDOWN || GetParent(m.hwnd) != dlg) return FALSE;
  int row = GetDlgCtrlID(m.hwnd) - kSlaveRowEdit;
  if (row < 0 || row >= kSlaveRows) return FALSE;
  int to = s.top + row;
  switch (m.wParam) {
    case VK_UP: to -= 1; break;
    case VK_DOWN: to += 1; break;
    case VK_PRIOR: to -= kSlaveRows; break;
    case VK_NEXT: to += kSlaveRows; break;
    default: return FALSE;
  }
  to = std::clamp(to, 0, std::max(0, s.count - 1));
  if (to < s.top) ScrollTo(dlg, s, to);
  if (to >= s.top + kSlaveRows) ScrollTo(dlg, s, to - kSlaveRows + 1);
  SetFocus(GetDlgItem(dlg, kSlaveRowEdit + (to - s.top)));
  return TRUE;
}

bool Fail(HWND dlg, const SlaveState& s, const std::string& text, UINT icon, int focus) {
  return RefuseField(dlg, *s.dialogs, text, icon, focus);
}

// The checks of a new type's name; the name on success.
bool CheckName(HWND dlg, const SlaveState& s, std::string& name) {
  name = WithoutTrailingBlanks(FieldText(dlg, kSlaveName));
  if (name.empty()) return Fail(dlg, s, txt::kMustDefineSlaveType.text, MB_ICONEXCLAMATION, kSlaveName);
  if (!std::isalpha(static_cast<unsigned char>(name[0])))
    return Fail(dlg, s, txt::kSlaveTypeFirstAlpha.text, MB_ICONSTOP, kSlaveName);
  if (name.find_first_of("[]") != std::string::npos)
    return Fail(dlg, s, txt::kSlaveTypeBrackets.text, MB_ICONEXCLAMATION, kSlaveName);
  char probe[8] = {};
  if (GetPrivateProfileStringA(SectionOf(name).c_str(), txt::kKeyEvents.text, "", probe, sizeof probe,
                               s.dialogs->config().pointerFile().c_str()) > 0)
    return Fail(dlg, s, tqv::log::FormatChecked(txt::kSlaveTypeExists.text, name), MB_ICONEXCLAMATION, kSlaveName);
  return true;
}

// The checks of OK in their order; on success the section is replaced.
bool Apply(HWND dlg, SlaveState& s) {
  std::string name = s.name;
  if (s.isNew && !CheckName(dlg, s, name)) return false;
  StoreRows(dlg, s);
  int count = EnteredCount(dlg);
  if (count < 0) return Fail(dlg, s, txt::kEventsMissing.text, MB_ICONEXCLAMATION, kSlaveEventCount);
  if (count > static_cast<int>(s.events.size())) s.events.resize(static_cast<size_t>(count));
  std::string entries = std::string(txt::kKeyEvents.text) + "=" + std::to_string(count) + '\0';
  for (int n = 0; n < count; ++n) {
    std::string text = Trimmed(s.events[static_cast<size_t>(n)]);
    if (!IsWholeEventDefinition(text)) {
      // The row of that event is brought into view and takes the focus.
      if (n < s.top || n >= s.top + kSlaveRows) ScrollTo(dlg, s, n);
      return Fail(dlg, s, txt::kInvalidEventDescription.text, MB_ICONEXCLAMATION, kSlaveRowEdit + (n - s.top));
    }
    entries += tqv::log::FormatChecked(txt::kKeyEventN.text, n + 1) + "=" + text + '\0';
  }
  entries += '\0';
  if (!WritePrivateProfileSectionA(SectionOf(name).c_str(), entries.c_str(), s.dialogs->config().pointerFile().c_str()))
    return Fail(dlg, s, txt::kUnableToSave.text, MB_ICONEXCLAMATION, IDCANCEL);
  s.name = name;
  return true;
}

void Fill(HWND dlg, SlaveState& s) {
  SendDlgItemMessageA(dlg, kSlaveName, EM_LIMITTEXT, kSlaveNameLength, 0);
  SetDlgItemTextA(dlg, kSlaveName, s.name.c_str());
  SendDlgItemMessageA(dlg, kSlaveName, EM_SETREADONLY, s.isNew ? FALSE : TRUE, 0);
  SendDlgItemMessageA(dlg, kSlaveEventCount, EM_LIMITTEXT, 3, 0);
  for (int row = 0; row < kSlaveRows; ++row)
    SendDlgItemMessageA(dlg, kSlaveRowEdit + row, EM_LIMITTEXT, kSlaveEventLength, 0);
  if (s.count >= 0) SetDlgItemInt(dlg, kSlaveEventCount, static_cast<UINT>(s.count), FALSE);
  ShowRows(dlg, s);
  EnableWindow(GetDlgItem(dlg, IDOK), s.dialogs->allowed());
}

INT_PTR SlaveProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = DialogState<SlaveState>(dlg, msg, lParam);
  if (msg == WM_INITDIALOG) {
    Fill(dlg, *s);
    s->ready = true;
    tqv::ui::DialogHooks hooks;
    hooks.preTranslate = [dlg, s](MSG* m) { return RowKey(dlg, *s, *m); };
    tqv::ui::SetDialogHooks(dlg, std::move(hooks));
    ddekit::WWCenterDialog(dlg);
    SetFocus(GetDlgItem(dlg, s->isNew ? kSlaveName : kSlaveEventCount));
    return FALSE;
  }
  if (msg == WM_VSCROLL) {
    if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dlg, kSlaveScroll)) Scrolled(dlg, *s, wParam);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kSlaveEventCount:
      if (HIWORD(wParam) == EN_CHANGE && s->ready) CountChanged(dlg, *s);
      return TRUE;
    default:
      return DefinitionButton(dlg, LOWORD(wParam), *s->dialogs, [&] { return Apply(dlg, *s); });
  }
}

// An existing type as the pointer file holds it: the number of events
// (-1 when there is none) and each event's text as the reader takes it.
void ReadSlaveType(const std::string& pointerFile, SlaveState& s) {
  std::string section = SectionOf(s.name);
  int count = static_cast<INT>(GetPrivateProfileIntA(section.c_str(), txt::kKeyEvents.text, -1, pointerFile.c_str()));
  s.count = count < 0 ? -1 : count;
  int shown = std::min(count, kSlaveMaxEvents);
  for (int n = 1; n <= shown; ++n) {
    char value[kSlaveEventLength + 1] = {};
    GetPrivateProfileStringA(section.c_str(), tqv::log::FormatChecked(txt::kKeyEventN.text, n).c_str(), "", value,
                             sizeof value, pointerFile.c_str());
    s.events.push_back(value);
  }
  if (s.count > kSlaveMaxEvents) s.events.resize(static_cast<size_t>(s.count));
}

}  // namespace

bool IsWholeEventDefinition(std::string_view text) {
  std::optional<EventDefinition> d = ParseEventDefinition(text);
  if (!d) return false;
  // Every "," started an assignment the reader took ...
  if (std::count(text.begin(), text.end(), ',') != d->count) return false;
  // ... and the last one's value is all that follows its "=".
  std::string_view value = text.substr(text.rfind('=') + 1);
  if (value == "?") return true;
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return IsDigit(c); });
}

bool SlaveDialog(HWND owner, ConfigDialogs& dialogs, const std::string& name, bool isNew) {
  SlaveState state{&dialogs, name, isNew, {}};
  if (!isNew) ReadSlaveType(dialogs.config().pointerFile(), state);
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kSlaveDialog), owner, &SlaveProc,
                         reinterpret_cast<LPARAM>(&state)) == IDOK;
}

void RegisterSlaveDialog() {
  DialogTemplate t;
  t.caption = txt::kSlaveDefinition.text;
  t.style |= DS_MODALFRAME;
  t.cx = 260;
  const int rowsTop = 44;
  const int buttons = rowsTop + kSlaveRows * 16 + 6;
  t.cy = buttons + 20;
  auto label = [&](const char* text, int id, int x, int y, int cx) {
    t.items.push_back(MakeDialogItem("Static", text, id, 0, x, y + 2, cx, 10));
  };
  auto edit = [&](int id, DWORD style, int x, int y, int cx) {
    t.items.push_back(MakeDialogItem("Edit", "", id, style | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, x, y, cx, 12));
  };
  label(txt::kSlaveTypeNameLabel.text, -1, 8, 8, 70);
  edit(kSlaveName, 0, 80, 8, 70);
  label(txt::kNumberOfEventsLabel.text, -1, 8, 24, 70);
  edit(kSlaveEventCount, ES_NUMBER, 80, 24, 30);
  for (int row = 0; row < kSlaveRows; ++row) {
    int y = rowsTop + row * 16;
    label("", kSlaveRowLabel + row, 8, y, 44);
    // Category and event letters are capitals: typed small ones are raised.
    edit(kSlaveRowEdit + row, ES_UPPERCASE, 54, y, 180);
  }
  t.items.push_back(MakeDialogItem("ScrollBar", "", kSlaveScroll, SBS_VERT, 238, rowsTop, 12, kSlaveRows * 16 - 4));
  t.items.push_back(MakeDialogItem("Button", txt::kOk.text, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, buttons, 50, 14));
  t.items.push_back(
      MakeDialogItem("Button", txt::kCancel.text, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 130, buttons, 50, 14));
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(kSlaveDialog), t);
}

}  // namespace qrbbus
