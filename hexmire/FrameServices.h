#pragma once
// What the views ask of the frame that holds them: a redraw of the frame
// and all its windows, the tool bar's states brought up to date, a text in
// the status bar's message pane, the window that owns their dialogs and
// boxes, and the legend: its selection (selected figures are drawn
// thicker) and its rebuilding after a paint that marked it out of date.
// The frame gives itself to the views it makes; the views never reach the
// frame or the application any other way.
#include <string>

#include "platform/ui/ui.h"

namespace hexmire {

// A command's state: enabled, and its check mark (-1: the command has none).
struct CmdUI {
  bool enabled = true;
  int check = -1;
};

class FrameServices {
 public:
  virtual HWND FrameWindow() const = 0;
  // Invalidates, erases and repaints the frame and all its windows at once.
  virtual void Redraw() = 0;
  virtual void UpdateToolBar() = 0;
  // Shows text in the message pane; "Ready" comes back 5 s later.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual int IsFigureSelectedInLegend(int figureIndex) const = 0;
  // Fills the legend again when the plot model marks it out of date.
  virtual void RebuildLegend() = 0;

 protected:
  ~FrameServices() = default;
};

}  // namespace hexmire
