// The debugger output: a file named by the environment, and a test capture.
#include "platform/log/debug_output.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/log/log_file.h"

namespace tqv::log {
namespace {

struct DebugOutputState {
  std::mutex mutex;
  std::function<void(std::string_view)> capture;
  LogFile file;
  std::string filePath;
};

DebugOutputState& State() {
  static DebugOutputState s;
  return s;
}

}  // namespace

void OutputDebug(std::string_view text) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (s.capture) s.capture(text);
  const char* path = std::getenv("TQV_DEBUG_OUTPUT");
  if (!path || !*path) return;
  if (s.filePath != path) {
    s.file.Close();
    s.filePath = path;
    s.file.Open(path, LogFile::Mode::Append);
  }
  s.file.Write(text);
}

void SetDebugOutputCapture(std::function<void(std::string_view)> capture) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.capture = std::move(capture);
}

}  // namespace tqv::log

void OutputDebugStringA(const char* text) { tqv::log::OutputDebug(text ? text : ""); }
