#pragma once
// The simulated modem on a terminal: the computer's side is a
// pseudo-terminal the modem makes (or a terminal device it is given); once a
// call is connected, the far line is the device the number table names (a
// pseudo-terminal of the relay simulator, a side of a pseudo-terminal pair),
// opened raw. One thread carries bytes and runs the model's timers; script
// lines may come from any thread.
//
// DTR: a pseudo-terminal has no modem lines, so the modem takes the last
// close of its own pseudo-terminal's computer side as the drop of DTR (a
// serial port drops DTR when it is closed); after AT&D0 the modem ignores
// DTR and the call stays up. On a terminal it is given, a drop cannot be
// seen; "+++" and ATH hang up there.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/line_io.h"
#include "tools/modemsim/modem_model.h"

namespace modemsim {

class ModemLine {
 public:
  ModemLine();                                    // makes its own pseudo-terminal
  explicit ModemLine(const std::string& device);  // works on a terminal given
  ~ModemLine();
  ModemLine(const ModemLine&) = delete;
  ModemLine& operator=(const ModemLine&) = delete;

  bool ok() const { return dte_.ok(); }
  // The device the computer opens as its serial port.
  const std::string& devicePath() const { return path_; }
  // Event lines are appended to this file, each with the milliseconds
  // since start ("  12.5 result CONNECT").
  void SetEventFile(const std::string& path);
  bool ScriptLine(const std::string& line, std::string* error);
  std::vector<std::string> Events();

  // Carries bytes until stop becomes true (checked at least every 20 ms).
  void Run(const volatile bool& stop);

 private:
  class Far;
  int64_t NowMs() const;
  void Flush();
  void Record(const std::vector<std::string>& events);

  std::mutex mu_;  // guards model_, events_, eventFile_ (Run holds it while it steps)
  std::unique_ptr<Far> far_;
  ModemModel model_;
  std::vector<std::string> events_;
  std::string eventFile_;
  tqv::testing::Descriptor dte_;
  bool ownPty_ = false;
  bool dteOpen_ = false;  // own pty: the computer has its side open
  std::string path_;
  std::string pendingDte_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace modemsim
