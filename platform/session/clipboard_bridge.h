#pragma once
// The session clipboard's tie to a desktop's clipboard (the toolkit installs
// it when a display is in use): data set in the session are announced, and
// text a program outside the session copied later is taken in when a
// program that opened the clipboard first looks at what it holds.
#include <functional>
#include <string>

namespace tqv::session {

// What the desktop's clipboard holds for the session.
enum class OutsideClipboard {
  kSession,  // the session's own data (no owner outside the session)
  kText,     // text a program outside the session copied since
  kNothing,  // an owner outside the session whose text could not be had
};

struct ClipboardBridge {
  // After SetClipboardData succeeded; text: the CF_TEXT bytes without the
  // final NUL, or nullptr for another format.
  std::function<void(const std::string* text)> dataSet;
  // The first look at the clipboard's contents after OpenClipboard (a
  // format asked for, counted or listed) unless it was emptied first:
  // kText replaces the session clipboard's contents with the text; kNothing
  // empties it, since what it holds is older than the desktop's clipboard.
  std::function<OutsideClipboard(std::string* text)> outsideText;
};
void SetClipboardBridge(ClipboardBridge bridge);

}  // namespace tqv::session
