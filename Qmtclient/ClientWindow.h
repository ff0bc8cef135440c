#pragma once
// ClientWindow: what a ClientSession asks of the window that borrows it.
// The parameter window (CQmtDialog) is the one implementation; a session
// without a window has none, and its operations then run headless.
#include <map>
#include <string>

#include "platform/session/handles.h"

namespace qmt {

// Module name (upper case) -> server class identifier text, ordered by
// UTF-16 code units.
using ModuleMap = std::map<std::u16string, std::u16string>;

class ClientWindow {
 public:
  virtual ~ClientWindow() = default;
  // True from the start of Open (the window's set-up included) to its end.
  virtual bool WindowOpen() const = 0;
  // The instance the window shows (empty without a window).
  virtual const std::u16string& WindowInstance() const = 0;
  // The owner of the session's message boxes (null: none).
  virtual HWND BoxOwner() const = 0;
  // A read beside the window: its latest read is no longer what the relay holds.
  virtual void LatestReadStale() = 0;
  // The instance the window shows was replaced (a decompress from the window).
  virtual void InstanceReplaced() = 0;
};

}  // namespace qmt
