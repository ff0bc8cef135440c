/*
 * Two modal setup dialogs. The Trimora dialog edits a settings group's application number (1 to
 * 99) and node number (1 to 998) through two numbered lists, and writes them back only on OK. The
 * developer dialog switches one flag between two buttons. In OnInitDialog, each list is filled,
 * then set to the stored number, then disabled when there is no access right, and finally given
 * its texts.
 */
#include "Linkpn/DialogTemplates.h"
#include "Linkpn/ProtocolDialogs.h"

namespace linkpane {

namespace {

constexpr int kApplicationList = 242;
constexpr int kNodeList = 201;
constexpr int kApplicationTop = 99;
constexpr int kNodeTop = 998;

// Turns a 1-based stored number into a list entry: 7 gives entry 6, while 0, negatives and 1000
// against top 998 give -1.
int EntryOf(long value, int top) { return value >= 1 && value <= top ? int(value - 1) : -1; }

}  // namespace

TrimoraSetupDialog::TrimoraSetupDialog(TrimoraSettings& group, long accessRight, ILanguageServer* texts,
                                       bool tqv710Form)
    : group_(group), accessRight_(accessRight), texts_(texts), tqv710Form_(tqv710Form) {}

INT_PTR TrimoraSetupDialog::Show(HWND owner) { return DoModal(TrimoraSetupTemplate(), owner); }

BOOL TrimoraSetupDialog::OnInitDialog() {
  ComboAddNumbers(hwnd_, kApplicationList, kApplicationTop);
  ComboAddNumbers(hwnd_, kNodeList, kNodeTop);
  ComboSelect(hwnd_, kApplicationList, EntryOf(group_.applicationNumber, kApplicationTop));
  ComboSelect(hwnd_, kNodeList, EntryOf(group_.node, kNodeTop));
  // Access right 0 disables only the two lists, so OK still writes back the selections they opened
  // with.
  if (accessRight_ == 0) EnableControls(hwnd_, {kApplicationList, kNodeList}, false);
  // The caption's text differs for the TQV710 form, and each pair gives one control its text.
  ApplyTexts(hwnd_, texts_, tqv710Form_ ? 2533 : 2530,
             {{229, 2531}, {230, 2532}, {IDOK, 2580}, {IDCANCEL, 2581}, {3, 2582}});
  return TRUE;
}

BOOL TrimoraSetupDialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return FALSE;
  if (id == IDOK) {
    // A list without a chosen entry keeps its stored number.
    const int application = ComboSelection(hwnd_, kApplicationList);
    const int node = ComboSelection(hwnd_, kNodeList);
    // This undoes EntryOf: entry 0 is stored as 1.
    if (application >= 0) group_.applicationNumber = application + 1;
    if (node >= 0) group_.node = node + 1;
    EndDialog(hwnd_, IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(hwnd_, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

INT_PTR DeveloperSetupDialog::Show(HWND owner) { return DoModal(DeveloperSetupTemplate(), owner); }

BOOL DeveloperSetupDialog::OnInitDialog() {
  // Flag 1 checks 227 and flag 0 checks 228, so any other value checks neither button.
  CheckDlgButton(hwnd_, 227, flag_ == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd_, 228, flag_ == 0 ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL DeveloperSetupDialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case 227:
      flag_ = 1;
      return TRUE;
    case 228:
      flag_ = 0;
      return TRUE;
    case IDOK:
    case IDCANCEL:
      // The button clicks have already set flag_, so it holds the last choice whether the dialog
      // ends by OK or by Cancel.
      EndDialog(hwnd_, id);
      return TRUE;
  }
  return FALSE;
}

}  // namespace linkpane
