#include "qrbbus/app/qrb_log.h"

#include "platform/log/debug_output.h"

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

void QrbLog::Write(Display display, int code, std::string_view text) {
  if (!Shows(display)) return;
  if (eventLog_ && code >= 1) eventLog_(code, text);
  if (toolkit_) toolkit_(text);
}

void Debug(std::string_view line) { tqv::log::OutputDebug(line); }

}  // namespace qrbbus
