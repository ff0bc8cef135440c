#pragma once
// The state a dialog of the server works on, kept behind DWLP_USER: handed
// over as the lParam of WM_INITDIALOG, found there on every later message.
#include "platform/ui/ui.h"

namespace qrbbus {

// The dialog's state for this message; null before WM_INITDIALOG.
template <typename State>
State* DialogState(HWND dlg, UINT msg, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return reinterpret_cast<State*>(GetWindowLongPtrA(dlg, DWLP_USER));
  SetWindowLongPtrA(dlg, DWLP_USER, lParam);
  return reinterpret_cast<State*>(lParam);
}

}  // namespace qrbbus
