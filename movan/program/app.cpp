#include "movan/program/app.h"

#include <ctime>

#include "movan/link/bus_link.h"
#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/logs/lists.h"
#include "movan/logs/status_logs.h"
#include "movan/program/start.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/tree/tree.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/ui/ui.h"

namespace {

constexpr char kClass[] = "MOVAN";
constexpr char kTitle[] = "MOVAN - Autopoll in progress";
constexpr UINT_PTR kTimer = 1;

struct App {
  HWND window = nullptr;
  std::time_t lastTick = 0;
};

App& TheApp() {
  static App app;
  return app;
}

void Stop() {
  MVRun().quit = 1;
  PostQuitMessage(0);
}

void TimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  const std::time_t now = std::time(nullptr);
  if (now == TheApp().lastTick) return;
  TheApp().lastTick = now;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!MVInit_IsRemoteList()) MVLog_WriteProgress();
}

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kMVCommandStop) Stop();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void PumpOne() { MVApp_PumpMessages(0); }

// One waiting message dispatched; false when it was WM_QUIT.
bool DispatchWaiting(bool& any) {
  MSG msg;
  any = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
  if (!any) return true;
  if (msg.message == WM_QUIT) {
    MVRun().quit = 1;
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

}  // namespace

int MVApp_Pump(int seconds) {
  if (MVRun().quit) return 0;
  bool any = false;
  if (seconds <= 0) {
    DispatchWaiting(any);
    return MVRun().quit ? 0 : 1;
  }
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) - start < seconds) {
    if (!DispatchWaiting(any) || MVRun().quit) return 0;
    if (!any) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return MVRun().quit ? 0 : 1;
}

void MVApp_Shutdown() {
  MVLink_CloseAllPorts();
  MVList_Close(kMVListRecorder);
  MVList_Close(kMVListPrint);
  MVList_Close(kMVListUpload);
  MVLog_CloseEventLog();
  MVMsg_CloseCatalog();
  const std::string& station = MVRun().stationDir;
  if (!station.empty()) SetCurrentDirectoryA(station.c_str());
}

int MVApp_Run(const std::string& commandLine) {
  MVRunState& run = MVRun();
  run.pumpOneMessage = PumpOne;
  run.pumpMessages = MVApp_Pump;
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  TheApp().window =
      CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPED, 50, 25, 450, 450, nullptr, nullptr, nullptr, nullptr);
  SetTimer(TheApp().window, kTimer, 500, TimerProc);

  MVInit_ParseCommandLine(commandLine);
  const bool started = MVInit_InitProgram() != 0;
  run.startLevel = run.level;
  if (!started) {
    MVLog_EventText("MOVAN Initialization Error");
    MVLog_WriteStatus("MOVAN Initialization Error", 1);
    PostQuitMessage(0);
  }

  // The loop polls one station per message; a message of its own starts the
  // next station at once instead of at the next timer tick.
  if (started) PostMessageA(TheApp().window, WM_NULL, 0, 0);
  MSG msg;
  while (!run.quit && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (run.quit) break;
    if (started && (run.runMode == 2 || run.runMode == 3)) {
      MVStn_New();
      MVStn_End();
      const std::string progress = tqv::fs::Join(run.projectDir, "MVN-PGS.LOG");
      if (!run.projectDir.empty() && tqv::fs::Exists(progress))
        DeleteFileA(progress.c_str());
      if (run.quit) break;
    }
    if (started && run.lineState == kMVLineFinished && run.runMode == 2) {
      if (run.scope == 1) {
        if (!MVProject_NextStation()) break;
      } else {
        Stop();
      }
    }
    if (run.runMode == 3) PostQuitMessage(0);
    else if (started && run.runMode == 2 && !run.quit) PostMessageA(TheApp().window, WM_NULL, 0, 0);
  }
  KillTimer(TheApp().window, kTimer);
  MVApp_Shutdown();
  if (TheApp().window) DestroyWindow(TheApp().window);
  return 0;
}
