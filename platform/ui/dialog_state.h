#pragma once
// The state a modal dialog works on, kept behind DWLP_USER: handed over as
// the lParam of WM_INITDIALOG (the creation parameter) and found there on
// every later message.
#include "platform/ui/ui.h"

namespace tqv::ui {

// The dialog's state for this message; null for messages before
// WM_INITDIALOG.
template <typename State>
State* DialogState(HWND dialog, UINT msg, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, DWLP_USER));
  SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  return reinterpret_cast<State*>(lParam);
}

}  // namespace tqv::ui
