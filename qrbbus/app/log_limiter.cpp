#include "qrbbus/app/log_limiter.h"

#include "platform/log/checked_format.h"

namespace qrbbus {

namespace {
constexpr DWORD kFlushEveryMs = 1000;
}

std::string LogLimiter::SummaryText(std::string_view text, long suppressed) {
  return std::string(text) + tqv::log::FormatChecked(" (%ld more suppressed)", suppressed);
}

void LogLimiter::End(const std::string& text, const Window& w, std::vector<Summary>* due) {
  if (w.suppressed > 0) due->push_back({w.code, SummaryText(text, w.suppressed)});
}

void LogLimiter::Flush(DWORD now, std::vector<Summary>* due) {
  if (now - lastFlush_ >= kFlushEveryMs) EndWindows(now, due);
}

void LogLimiter::EndWindows(DWORD now, std::vector<Summary>* due) {
  lastFlush_ = now;
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (now - it->second.start >= kWindowMs) {
      End(it->first, it->second, due);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

bool LogLimiter::Admit(std::string_view text, int code, DWORD now, std::vector<Summary>* due) {
  Flush(now, due);
  std::string key(text);
  auto it = windows_.find(key);
  if (it != windows_.end() && now - it->second.start >= kWindowMs) {
    End(it->first, it->second, due);
    windows_.erase(it);
    it = windows_.end();
  }
  if (it == windows_.end()) {
    if (windows_.size() >= kMaxTexts) {
      auto oldest = windows_.begin();
      for (auto w = windows_.begin(); w != windows_.end(); ++w)
        if (now - w->second.start > now - oldest->second.start) oldest = w;
      End(oldest->first, oldest->second, due);
      windows_.erase(oldest);
    }
    windows_.emplace(std::move(key), Window{now, 1, 0, code});
    return true;
  }
  Window& w = it->second;
  if (w.lines < kLinesPerWindow) {
    ++w.lines;
    return true;
  }
  ++w.suppressed;
  return false;
}

}  // namespace qrbbus
