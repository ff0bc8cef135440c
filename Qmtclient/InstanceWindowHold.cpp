#include "Qmtclient/InstanceWindowHold.h"

#include <charconv>

#include "Qmtclient/ClientText.h"
#include "common/Debug.h"
#include "common/InstanceId.h"
#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/session/handles.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/text/letter_case.h"
#include "platform/ui/ui.h"

namespace qmt {

CInstanceWindowHold::~CInstanceWindowHold() { m_hold.Remove(); }

CInstanceWindowHold::Result CInstanceWindowHold::Take(const std::string& tempFolder, std::u16string_view instanceId,
                                                      HWND* holder, DWORD* error) {
  *holder = nullptr;
  *error = 0;
  const std::string id = tqv::text::WideToAnsi(tqv::text::LowerWide(instanceId));
  if (!IsValidInstanceId(id)) return Result::kNotAnInstance;
  m_path = tempFolder + id + ".window";
  const std::string& path = m_path;
  if (m_hold.Take(path)) return Result::kHeld;
  *error = GetLastError();
  if (*error != ERROR_SHARING_VIOLATION) return Result::kNoHold;
  // The holder's window, once it has written it.
  std::string text;
  std::uint64_t number = 0;
  if (tqv::fs::ReadFileBytes(path, text) &&
      std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc() && number != 0 &&
      IsWindow(HwndFromNumber(number)))
    *holder = HwndFromNumber(number);
  return Result::kOpenElsewhere;
}

void CInstanceWindowHold::Publish(HWND window) {
  if (m_hold.held()) m_hold.Replace(std::to_string(HwndNumber(window)));
}

CInstanceWindowHold::Result HoldForCall(CInstanceWindowHold& hold, const std::string& tempFolder,
                                        std::u16string_view instanceId, DWORD* error) {
  HWND holder = nullptr;
  const CInstanceWindowHold::Result taken = hold.Take(tempFolder, instanceId, &holder, error);
  if (taken == CInstanceWindowHold::Result::kOpenElsewhere) BringWindowToFront(holder);
  return taken;
}

void BringWindowToFront(HWND window) {
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // A disabled window waits for a dialog of its own: that one comes first.
  HWND front = window;
  if (!IsWindowEnabled(window)) {
    struct Find {
      HWND owner;
      HWND found;
    } find{window, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          if (GetWindowOwner(h) == f->owner && IsWindowVisible(h) && IsWindowEnabled(h)) f->found = h;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    if (find.found) front = find.found;
  }
  // The caller's right to the foreground (the person asked for the Open)
  // goes on to the window's process, as the desktop's programs hand it on.
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  AllowSetForegroundWindow(process);
  SetForegroundWindow(front);
}

void LogRefusedAsOpen(CDebug& log, const char* method, BSTR instanceId) {
  log.Log("%s:\tRefused: instance %s is open in a parameter window already", std::string(method), Ansi(instanceId));
}

}  // namespace qmt
