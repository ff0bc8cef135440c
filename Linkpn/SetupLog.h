#pragma once
// The setup log "C:\1QMTLinkpnLogg.log": emptied and opened when a setup
// dialog is built, closed when it goes. Each line is written whole, ended by
// CR LF, whatever its length; a log that cannot be opened logs nothing and
// reports nothing. Only a regular file (or nothing) under that name is
// opened: a link, a pipe or anything else there is left as it is and the
// log not written.
#include <cstdio>
#include <string_view>

namespace linkpane {

inline constexpr char kSetupLogPath[] = "C:\\1QMTLinkpnLogg.log";

class SetupLog {
 public:
  SetupLog();
  ~SetupLog();
  SetupLog(const SetupLog&) = delete;
  SetupLog& operator=(const SetupLog&) = delete;

  void Line(std::string_view text);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace linkpane
