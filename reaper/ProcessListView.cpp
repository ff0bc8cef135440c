/*
 * Each process row is kept twice: its id and path in rows_, and as a list view item whose item
 * data (lParam) is that row's index in rows_. Add appends to rows_, inserts the item, and then
 * sorts again if sorting is on. SortNow builds one key per rows_ entry and lets the list view
 * order its items through CompareRows, which looks the keys up by those indices. DrawRow finds its
 * strings through the same item data, so rows_ keeps the order it was filled in until Clear
 * empties both stores together.
 */
#include "reaper/ProcessListView.h"

#include <algorithm>

#include "platform/text/codepage.h"
#include "reaper/Twips.h"

namespace reaper {

namespace {

// The extra parameter of LVM_SORTITEMS; keys is indexed by each item's lParam, its index in rows_.
struct SortContext {
  const std::vector<std::string>* keys;
  bool ascending;
};

// The width a one-line text takes in the context's font.
int Width(HDC hdc, const std::string& text) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing: DrawTextA widens the empty rectangle's right edge to the
  // text's extent in the selected font.
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.right - r.left;
}

// The sort callback: a and b are two items' lParam values, the rows_ indices set in Add. Case is
// ignored, and a descending sort negates the result. Ids are compared as text, so a blank sorts
// before a digit ("   42" comes before " 1234").
int CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  const auto* c = reinterpret_cast<const SortContext*>(context);
  const int order = tqv::text::CompareNoCase((*c->keys)[static_cast<std::size_t>(a)], (*c->keys)[static_cast<std::size_t>(b)]);
  return c->ascending ? order : -order;
}

}  // namespace

void ProcessListView::SetUpColumns(int listWidthTwips) {
  const char* names[] = {"PID", "File"};
  const int shares[] = {2, 8};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>(names[i]);
    // Each column gets tenths of the width: for 3000 twips, PID gets 300 x 2 = 600 twips and File
    // 300 x 8 = 2400, each converted to pixels; a remainder below 10 twips is dropped.
    column.cx = ToPixels(listWidthTwips / 10 * shares[i]);
    // Kept as the lowest width FitFileColumn may give.
    if (i == 1) fileWidth_ = column.cx;
    SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  // The view types share LVS_TYPEMASK, so the list's own type bits (the window creates it as
  // LVS_ICON) are cleared before LVS_REPORT is set.
  const LONG style = GetWindowLongA(list_, GWL_STYLE);
  SetWindowLongA(list_, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~LVS_TYPEMASK) | LVS_REPORT));
}

void ProcessListView::FitFileColumn() {
  RECT client{};
  GetClientRect(list_, &client);
  const int pid = static_cast<int>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, 0, 0));
  // With a client width of 500 pixels and a PID column of 80, File becomes 420, unless that is
  // below its set-up width, which then stays.
  const int file = std::max(fileWidth_, static_cast<int>(client.right) - pid);
  SendMessageA(list_, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(file, 0));
}

void ProcessListView::Clear() {
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
  // Both stores are emptied together, so item data restarts at 0 in step with rows_.
  rows_.clear();
}

void ProcessListView::Add(const std::string& pid, const std::string& path) {
  // The row is stored first so that its index, size - 1, can be the item's lParam.
  rows_.push_back({pid, path});
  LVITEMA item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Inserting at the current count appends; the list view returns the index it used, and the
  // sub-item text is set at that index.
  item.iItem = Count();
  item.pszText = const_cast<char*>(pid.c_str());
  item.lParam = static_cast<LPARAM>(rows_.size() - 1);
  const int at = static_cast<int>(SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMA sub;
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>(path.c_str());
  // DrawRow draws from rows_, but Text, and through it the tool tip, reads this sub-item text.
  SendMessageA(list_, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  // With sorting on, each added row moves to its place at once.
  if (sorted_) SortNow();
}

int ProcessListView::Count() const { return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)); }

int ProcessListView::Selected() const {
  // Starting at -1 searches from the top; with single selection this gives the selected row or -1.
  return static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string ProcessListView::Text(int row, int column) const {
  // Room for a full path and a margin; cchTextMax limits what the list view copies.
  char buffer[MAX_PATH + 16] = {};
  LVITEMA item;
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  SendMessageA(list_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

void ProcessListView::Sort(int column, bool ascending) {
  sorted_ = true;
  sortColumn_ = column;
  ascending_ = ascending;
  SortNow();
}

void ProcessListView::SortNow() {
  // The keys are rebuilt for each sort in rows_ order; they need to live only while the
  // synchronous LVM_SORTITEMS runs.
  std::vector<std::string> keys;
  keys.reserve(rows_.size());
  for (const Row& r : rows_) keys.push_back(sortColumn_ == 0 ? r.pid : r.path);
  SortContext context{&keys, ascending_};
  // Only the list view's items are reordered; rows_ keeps its order, so the lParam indices stay
  // valid.
  SendMessageA(list_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(&CompareRows));
}

void ProcessListView::DrawRow(const DRAWITEMSTRUCT& item) const {
  HDC hdc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  // The whole row is filled first, so text from an earlier drawing is covered.
  HBRUSH back = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : RGB(255, 255, 255));
  FillRect(hdc, &item.rcItem, back);
  DeleteObject(back);
  const int first = static_cast<int>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, 0, 0));
  // itemData is the lParam set in Add, so the row's own strings are found whatever the shown
  // order.
  const Row& row = rows_.at(static_cast<std::size_t>(item.itemData));
  SetBkMode(hdc, TRANSPARENT);
  // The id is inset 4 pixels on each side of the first column.
  RECT pid{item.rcItem.left + 4, item.rcItem.top, item.rcItem.left + first - 4, item.rcItem.bottom};
  SetTextColor(hdc, selected ? RGB(255, 255, 255) : kPidColour);
  DrawTextA(hdc, row.pid.c_str(), static_cast<int>(row.pid.size()), &pid, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The File column ends at its own edge or at the list's visible edge,
  // whichever comes first: a path cut there keeps its last part, the
  // program's name, with "..." where its folders are left out; a name that
  // does not fit even so is shown alone and ends in "..." where it is cut.
  RECT shown{};
  GetClientRect(list_, &shown);
  const int fileRight = std::min<int>(item.rcItem.right, shown.right);
  RECT path{item.rcItem.left + first + 4, item.rcItem.top, fileRight - 4, item.rcItem.bottom};
  SetTextColor(hdc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  std::string text = row.path;
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS;
  const std::size_t sep = row.path.find_last_of("\\/");
  // Example: C:\A\B\prog.exe in a 60-pixel room. If the whole path is wider and "...\prog.exe" is
  // wider too, only prog.exe is drawn, cut with an end ellipsis. If "...\prog.exe" fits,
  // DT_PATH_ELLIPSIS shortens the folders. A path without any separator keeps the path ellipsis.
  if (sep != std::string::npos && Width(hdc, row.path) > path.right - path.left &&
      Width(hdc, "..." + row.path.substr(sep)) > path.right - path.left) {
    text = row.path.substr(sep + 1);
    format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  }
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &path, format);
}

}  // namespace reaper
