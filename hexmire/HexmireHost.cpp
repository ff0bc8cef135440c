/*
 * A single function-local static holds the process's host and the developer log, which is opened
 * only when first needed. Host, the message boxes and LogFailure reach both through State, and
 * ResetHostForTests replaces the host and closes the log.
 */
#include "hexmire/HexmireHost.h"

#include <memory>

#include "common/Debug.h"
#include "hexmire/HexmireConstants.h"
#include "hexmire/OwnTexts.h"

namespace hexmire {
namespace {

struct HostState {
  HexmireHost host;
  std::unique_ptr<CDebug> log;
};

HostState& State() {
  static HostState state;
  return state;
}

}  // namespace

HexmireHost& Host() { return State().host; }

void ResetHostForTests() {
  State().host = HexmireHost{};
  State().log.reset();
}

int MessageBox(const std::string& text, UINT type) { return MessageBox(Host().mainWindow, text, type); }

int MessageBox(HWND owner, const std::string& text, UINT type) {
  std::string caption = OwnText(text::kAppName);
  return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

void LogFailure(const char* where, const std::string& what) {
  auto& log = State().log;
  // The log file is created on the first failure only.
  if (!log) log = std::make_unique<CDebug>(CDebug::LogFilePath("Hexmire.log"));
  log->Log("FAILED --> %s: %s", where, what);
}

}  // namespace hexmire
