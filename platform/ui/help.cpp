// The help call: recorded, and the machine's help viewer started with the file.
#include "platform/ui/help.h"

#include <filesystem>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/ui/model.h"

namespace tqv::ui {
namespace {

constexpr const char* kStandInClass = "HH Parent";

std::string CommandName(UINT command) {
  switch (command) {
    case HH_DISPLAY_TOPIC: return "HH_DISPLAY_TOPIC";
    case HH_DISPLAY_TOC: return "HH_DISPLAY_TOC";
    case HH_DISPLAY_INDEX: return "HH_DISPLAY_INDEX";
    case HH_DISPLAY_SEARCH: return "HH_DISPLAY_SEARCH";
    case HH_HELP_CONTEXT: return "HH_HELP_CONTEXT";
    case HH_CLOSE_ALL: return "HH_CLOSE_ALL";
    default: return "command " + std::to_string(command);
  }
}

bool ShowsSomething(UINT command) {
  return command == HH_DISPLAY_TOPIC || command == HH_DISPLAY_TOC || command == HH_DISPLAY_INDEX ||
         command == HH_DISPLAY_SEARCH || command == HH_HELP_CONTEXT;
}

// The hidden window that stands for the viewer in this process.
HWND StandIn() {
  static std::mutex mu;
  static HWND window = nullptr;
  std::lock_guard<std::mutex> lock(mu);
  if (window && IsWindow(window)) return window;
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kStandInClass;
  RegisterClassA(&wc);  // already registered after a reset: that is fine
  window = CreateWindowExA(0, kStandInClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return window;
}

// Starts the viewer with the file; false when it cannot be started, with
// the system error in *error.
bool StartViewer(const std::filesystem::path& file, DWORD* error) {
  tqv::process::StartInfo info;
  info.program = HelpViewer();
  info.args = {file.string()};
  if (tqv::process::Process::Start(info)) return true;
  *error = GetLastError();
  if (*error == ERROR_SUCCESS) *error = ERROR_FILE_NOT_FOUND;
  return false;
}

}  // namespace

std::string HelpViewer() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpViewerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kDefaultHelpViewer;
  char value[1024] = {};
  DWORD size = sizeof value - 1, type = 0;
  LONG r = RegQueryValueExA(key, kHelpViewerValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == '\0') return kDefaultHelpViewer;
  return value;
}

}  // namespace tqv::ui

HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  (void)caller;  // the stand-in window is nobody's child
  (void)data;    // topics and contexts are the viewer's business
  std::string name = file ? file : "";
  bool started = false;
  // Why no viewer shows the file, as the system gives it (the caller's
  // GetLastError after a null result): the help file or the viewer program
  // that is not there or cannot be run.
  DWORD error = ERROR_SUCCESS;
  std::string outcome;
  std::optional<std::filesystem::path> native;
  if (!name.empty() && GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) native = tqv::fs::ToNative(name);
  if (!tqv::ui::ShowsSomething(command)) {
    outcome = "nothing to show";
  } else if (!native) {
    error = ERROR_FILE_NOT_FOUND;
    outcome = "no such help file";
  } else if (!tqv::ui::StartViewer(*native, &error)) {
    outcome = "no viewer (" + tqv::ui::HelpViewer() + ")";
  } else {
    started = true;
    outcome = "viewer " + tqv::ui::HelpViewer() + " started";
  }
  tqv::ui::detail::RecordShown("Help", name, tqv::ui::CommandName(command), 0, started ? 1 : 0, true);
  tqv::ui::detail::LogAnswer("help \"" + name + "\" " + tqv::ui::CommandName(command) + ": " + outcome);
  if (started) return tqv::ui::StandIn();
  if (error != ERROR_SUCCESS) SetLastError(error);
  return nullptr;
}
