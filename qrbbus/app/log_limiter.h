#pragma once
// Rate limit of repeated log lines, so that a device that keeps sending the
// same wrong thing cannot fill the log: the same text goes out at most
// kLinesPerWindow times in a window of kWindowMs from its first appearance;
// the ones after that are only counted, and when the window has ended (seen
// at the next text or at a Flush) a line with the count follows. At most
// kMaxTexts texts are watched; the oldest window is ended early to make room.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/win_types.h"

namespace qrbbus {

class LogLimiter {
 public:
  static constexpr DWORD kWindowMs = 10000;
  static constexpr int kLinesPerWindow = 5;
  static constexpr size_t kMaxTexts = 256;

  // A line the limiter lets out afterwards: the count of suppressed ones.
  struct Summary {
    int code;
    std::string text;
  };

  // Whether the text is logged now; the summaries of ended windows are
  // appended to *due (to be logged before the text).
  bool Admit(std::string_view text, int code, DWORD now, std::vector<Summary>* due);
  // Ends the windows that are over by now (looked at once a second at most).
  void Flush(DWORD now, std::vector<Summary>* due);

  // "<text> (N more suppressed)".
  static std::string SummaryText(std::string_view text, long suppressed);

 private:
  struct Window {
    DWORD start = 0;
    int lines = 0;
    long suppressed = 0;
    int code = 0;
  };
  void End(const std::string& text, const Window& w, std::vector<Summary>* due);
  void EndWindows(DWORD now, std::vector<Summary>* due);

  std::unordered_map<std::string, Window> windows_;
  DWORD lastFlush_ = 0;
};

}  // namespace qrbbus
