#pragma once
// The session clipboard's tie to a desktop's clipboard (the toolkit installs
// it when a display is in use): data set in the session are announced, and
// text a program outside the session copied later is taken in when the
// clipboard is opened.
#include <functional>
#include <string>

namespace tqv::session {

struct ClipboardBridge {
  // After SetClipboardData succeeded; text: the CF_TEXT bytes without the
  // final NUL, or nullptr for another format.
  std::function<void(const std::string* text)> dataSet;
  // In OpenClipboard: text copied outside the session since (true), which
  // then replaces the session clipboard's contents.
  std::function<bool(std::string* text)> outsideText;
};
void SetClipboardBridge(ClipboardBridge bridge);

}  // namespace tqv::session
