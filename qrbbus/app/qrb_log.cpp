#include "qrbbus/app/qrb_log.h"

#include <vector>

#include "platform/log/debug_output.h"
#include "platform/process/process.h"
#include "platform/text/hex_digits.h"

namespace qrbbus {

bool QrbLog::Shows(Display display) const {
  switch (display) {
    case Display::kAlways: return true;
    case Display::kErrors: return switches_.showErrors;
    case Display::kEvents: return switches_.showEvents;
    case Display::kEventsOrErrors: return switches_.showEvents || switches_.showErrors;
    case Display::kSend: return switches_.showSend;
    case Display::kReceive: return switches_.showReceive;
  }
  return false;
}

DWORD QrbLog::Now() const { return now_ ? now_() : GetTickCount(); }

void QrbLog::Emit(int code, std::string_view text) {
  if (eventLog_ && code >= 1) eventLog_(code, text);
  if (toolkit_) toolkit_(text);
}

void QrbLog::Write(Display display, int code, std::string_view text) {
  if (!Shows(display)) return;
  std::string line = tqv::text::PrintableAscii(text);
  std::vector<LogLimiter::Summary> due;
  bool trace = display == Display::kSend || display == Display::kReceive;
  bool admitted = trace || limiter_.Admit(line, code, Now(), &due);
  for (const auto& s : due) Emit(s.code, s.text);
  if (admitted) Emit(code, line);
}

void QrbLog::WriteFromAnyThread(int code, std::string_view text) { Emit(code, tqv::text::PrintableAscii(text)); }

void QrbLog::Flush() {
  std::vector<LogLimiter::Summary> due;
  limiter_.Flush(Now(), &due);
  for (const auto& s : due) Emit(s.code, s.text);
}

void Debug(std::string_view line) { tqv::log::OutputDebug(line); }

}  // namespace qrbbus
