// QmtViewCtl: the keyboard. The host's dialog sees the control as one place
// to Tab to; the control passes the focus on among its own places (the
// tree, the list of children, the rows' fields, the parameter lines) in
// that order, and back with Shift+Tab. Enter in the tree acts as a click on
// the selected node. A field whose value the check refused keeps the focus
// (ParameterField), and nothing a person does elsewhere in the control
// moves on meanwhile.
#include <algorithm>

#include "qmtview/QmtViewCtl.h"

namespace qmtview {
namespace {

constexpr const char* kTreeProcProp = "QmtViewTreeProc";

bool Usable(HWND h) { return h && IsWindowVisible(h) && IsWindowEnabled(h); }

// The tree's procedure, asking for Enter: a tree in a dialog otherwise
// never sees it (the dialog presses its default button).
LRESULT TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto base = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kTreeProcProp));
  if (!base) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT r = CallWindowProcA(base, hwnd, msg, wParam, lParam);
  if (msg == WM_GETDLGCODE && lParam) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN) r |= DLGC_WANTMESSAGE;
  }
  if (msg == WM_NCDESTROY) RemovePropA(hwnd, kTreeProcProp);
  return r;
}

}  // namespace

void QmtViewCtl::TakeEnterInTree() {
  HWND tree = tree_.Window();
  if (!tree || GetPropA(tree, kTreeProcProp)) return;
  SetPropA(tree, kTreeProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrA(tree, GWLP_WNDPROC)));
  SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc));
}

std::vector<HWND> QmtViewCtl::TabStops() const {
  std::vector<HWND> stops;
  for (HWND h : {tree_.Window(), list_.Window()})
    if (Usable(h)) stops.push_back(h);
  for (size_t i = 1; i < rows_.size(); ++i) {
    for (HWND field : {rows_[i]->TextBox(), rows_[i]->ComboBox()})
      if (Usable(field)) stops.push_back(field);
  }
  if (Usable(paramList_.Window())) stops.push_back(paramList_.Window());
  return stops;
}

void QmtViewCtl::OnFocusArrives(HWND from) {
  const std::vector<HWND> stops = TabStops();
  if (stops.empty()) return;
  const bool back = GetKeyState(VK_SHIFT) < 0;
  const auto at = std::find(stops.begin(), stops.end(), from);
  HWND to;
  if (at == stops.end()) {
    // From outside the control: its first place (its last going back).
    to = back ? stops.back() : stops.front();
  } else {
    const size_t i = static_cast<size_t>(at - stops.begin()), n = stops.size();
    to = stops[back ? (i + n - 1) % n : (i + 1) % n];
  }
  SetFocus(to);
}

bool QmtViewCtl::FieldRefusesLeaving() const {
  HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd_, focus)) return false;
  ParameterField* row = ParameterField::FromWindow(GetParent(focus));
  return row && row->RefusesLeaving();
}

}  // namespace qmtview
