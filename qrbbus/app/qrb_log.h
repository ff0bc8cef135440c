#pragma once
// The server's log: one function (Write) through which every text goes with
// its code and the display switch that decides whether it is logged at all.
// In service mode a text with a code goes to the event log first; every
// logged text then goes to the toolkit's logging function. Formats are the
// string table's constants, checked against their arguments at compile time
// (Log<txt::kBadChecksum>(Display::kErrors, ...)); data is never a format.
//
// Texts are logged with every byte outside printable ASCII written as
// "\xhh" (a device's bytes never make lines or control characters of their
// own in a log), and repeated texts are rate-limited (LogLimiter); the
// send and receive traces, which a user turns on to see every message, are
// not limited.
//
// Debug lines go to the platform's debugger output (Debug).
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

#include "platform/log/checked_format.h"
#include "qrbbus/app/log_limiter.h"
#include "qrbbus/app/qrb_texts.h"

namespace qrbbus {

// Which switch a text depends on.
enum class Display { kAlways, kErrors, kEvents, kEventsOrErrors, kSend, kReceive };

// Section [Debug] and the status display's switches.
struct DisplaySwitches {
  bool showEvents = false;
  bool showErrors = true;
  bool showSend = false;
  bool showReceive = false;
  bool displayStations = false;
  bool displayPoints = false;
  bool debugMenu = false;
};

class QrbLog {
 public:
  using ToolkitLog = std::function<void(std::string_view text)>;
  using EventLog = std::function<void(int code, std::string_view text)>;

  DisplaySwitches& switches() { return switches_; }
  const DisplaySwitches& switches() const { return switches_; }
  // The toolkit's logging function.
  void SetToolkitLog(ToolkitLog log) { toolkit_ = std::move(log); }
  // Service mode: texts with a code also go to the event log (null: desktop).
  void SetEventLog(EventLog log) { eventLog_ = std::move(log); }

  // The clock of the rate limit, in ms (null: the system's tick count).
  void SetClock(std::function<DWORD()> now) { now_ = std::move(now); }

  bool Shows(Display display) const;
  // The one logging function.
  void Write(Display display, int code, std::string_view text);
  // Logs the counts of repeated texts whose limit window is over.
  void Flush();
  // A line from another thread (the session's, as the program ends because
  // it cannot join its session again): written at once, to the toolkit's
  // log and the event log, which take lines from any thread, without the
  // repeat limit (this thread's).
  void WriteFromAnyThread(int code, std::string_view text);

  // A text of the table formatted with its arguments.
  template <const QrbText& T, class... A>
  void Log(Display display, const A&... args) {
    if (!Shows(display)) return;
    Write(display, LogCode(T), tqv::log::FormatChecked<A...>(T.text, args...));
  }

 private:
  DisplaySwitches switches_;
  DWORD Now() const;
  void Emit(int code, std::string_view text);

  ToolkitLog toolkit_;
  EventLog eventLog_;
  std::function<DWORD()> now_;
  LogLimiter limiter_;
};

// A debug line to the debugger output.
void Debug(std::string_view line);

}  // namespace qrbbus
