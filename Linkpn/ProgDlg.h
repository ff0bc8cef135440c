#pragma once
// The progress window (102) of the communication object: modeless, centred,
// visible once made, closed only by Close. Its bounds and step are kept by
// the object and outlive the window; the bar gets the low 16 bits of each
// bound. Stepping runs the thread's pending messages first so that the
// window stays painted (and COM calls are served) while the caller works.
#include <string>

#include "platform/ui/ui.h"

namespace linkpane {

class ProgressWindow {
 public:
  ~ProgressWindow() { Close(); }
  // Makes the window (an open one is only brought to the foreground).
  void Create();
  void Close();
  void StepIt();
  void SetRange(long lower, long upper);
  void SetStep(long step);
  void SetStatus(const std::string& text);
  void SetTitle(const std::string& title);
  // Moves the bar forward by the amount.
  void SetPos(long amount);
  HWND hwnd() const { return hwnd_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Bar(UINT message, WPARAM wParam, LPARAM lParam);

  long lower_ = 0;
  long upper_ = 100;
  long step_ = 10;
  HWND hwnd_ = nullptr;
};

// Serves every message waiting for this thread without waiting: a dialog's
// messages through its dialog handling, others translated and dispatched.
// A WM_QUIT taken on the way is posted again.
void RunPendingMessages(HWND dialog);

}  // namespace linkpane
