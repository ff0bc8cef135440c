// The bus server host: start, close, the protocol tick and the main window.
#include "qrbbus/server/qrb_server.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/log/checked_format.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/ui/help.h"
#include "platform/ui/ui.h"
#include "qrbbus/server/server_menu.h"

namespace qrbbus {

using tqv::log::FormatChecked;

// The log's toolkit output is routed into kit_.Log. The lambda only captures this, so the order in
// which log_ and kit_ are constructed does not matter as long as nothing logs before construction
// ends.
QrbServer::QrbServer(std::string commandLine) : commandLine_(std::move(commandLine)) {
  log_.SetToolkitLog([this](std::string_view text) { kit_.Log(text); });
}

QrbServer::~QrbServer() = default;

int QrbServer::Run() {
  // A broker that ends is joined again with the server's windows (its DDE
  // name and conversations); where that cannot be, the program ends, and
  // says why where its operator looks (the event log as a service).
  tqv::session::SetSessionLostHandler([this](const std::string& why) {
    log_.WriteFromAnyThread(kSessionLostCode, "The session could not be joined again: " + why + "; the server ends");
  });
  // The handler is installed before the toolkit starts, so a session lost during start is already
  // reported. Start's result becomes Run's exit code.
  return kit_.Start();
}

// Idempotent: ProtGetDriverName, which the toolkit may call before ProtInit, and ProtInit itself
// both come through here, and the configuration is parsed only on the first call.
void QrbServer::LoadConfiguration() {
  if (loaded_) return;
  // Set before Load, so a call that re-enters during Load returns at once instead of loading
  // twice.
  loaded_ = true;
  config_.Load(commandLine_);
  // The server name is capped at 32 characters. A 40-character driver name keeps its first 32, and
  // a shorter name is kept whole.
  serverName_ = config_.DriverName().substr(0, 32);
}

std::string QrbServer::ProtGetDriverName() {
  LoadConfiguration();
  return serverName_;
}

void QrbServer::ErrorBox(const std::string& text) {
  // In service mode the text is only logged (the callers log it before calling here).
  if (serviceMode_) return;
  MessageBoxA(kit_.MainWindow(), text.c_str(), kit_.Name().c_str(), MB_OK | MB_ICONSTOP);
}

// Order matters: the startup line is logged, the dialog library is checked, and then the
// configuration, engine, dialogs, window and timers are set up. Returning 0 refuses the start.
BOOL QrbServer::ProtInit() {
  Debug("ProtInit()\r\n");
  log_.Log<txt::kServerStarting>(Display::kAlways, std::string(txt::kProtocolName.text),
                                 std::string(txt::kVersionMajor.text), std::string(txt::kVersionMinor.text),
                                 std::string(txt::kVersionBuild.text));
  if (!ddekit::WWVerifyComDlgRev(3)) {
    // The library version is split into major and minor parts, so a value of 305 would print as 3
    // and 5.
    std::string text = FormatChecked(txt::kDialogLibraryIncompatible.text, ddekit::kDialogLibraryVersion / 100,
                                     ddekit::kDialogLibraryVersion % 100);
    log_.Write(Display::kAlways, LogCode(txt::kDialogLibraryIncompatible), text);
    ErrorBox(text);
    // Returned before engine_ exists, so ProtClose, ProtTimer and the window procedure find
    // engine_ null and skip their engine calls.
    return 0;
  }
  LoadConfiguration();
  params_ = config_.ReadServerParameters();
  kit_.SetLogLimit(config_.ReadLogLimit());
  // The engine holds references to this, log_, config_ and clock_. All of them are declared before
  // engine_, so they are destroyed after it.
  engine_ = std::make_unique<QrbEngine>(*this, log_, config_, clock_);
  dialogs_ = std::make_unique<ConfigDialogs>(config_, ProtGetDriverName());
  RestoreWindow();
  HWND main = kit_.MainWindow();
  // Timer 1 always runs at the protocol interval. Timer 2 is set only for a request interval of 1
  // to 32000 ms: 0 sets none, and 500 fires every 500 ms.
  SetTimer(main, 1, static_cast<UINT>(params_.protocolTimer), nullptr);
  if (params_.requestTimer >= 1 && params_.requestTimer <= 32000)
    SetTimer(main, 2, static_cast<UINT>(params_.requestTimer), nullptr);
  DisplaySwitches stored = config_.ReadDebugSwitches();
  // Display Stations and Display Points start off; they are not stored.
  stored.displayStations = false;
  stored.displayPoints = false;
  // Replaces the log's switches wholesale, so the menu checks set next show the stored state.
  log_.switches() = stored;
  SetMenuChecks();
  topicsInUse_ = 0;
  // The first repaint comes one full screen-dump interval after start.
  refreshCountdown_ = params_.screenDumpRate;
  // From here on, StopServer on a service thread can find the window and post WM_CLOSE to it.
  publishedMain_ = main;
  // In configuration-only mode running_ stays false. ProtTimer then never closes the startup
  // screen or runs the startup pass, but it still steps the engine.
  if (configOnly_) return 1;
  running_ = true;
  return 1;
}

DWORD QrbServer::ProtGetValidDataTimeout() {
  Debug("ProtGetValidDataTimeout()\r\n");
  return static_cast<DWORD>(params_.validDataTimeout);
}

void QrbServer::RestoreWindow() {
  HWND main = kit_.MainWindow();
  WindowPlacement wp = config_.ReadWindowPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  InterfaceSettings scratch;
  // Only the count of interface tokens on the command line is used, and the scratch settings are
  // discarded. Any token makes the window start minimized.
  bool tokens = ApplyInterfaceString(commandLine_, scratch) > 0;
  // The stored rectangle is applied only if it has positive width and height. A rectangle with
  // left 100 and right 100 is ignored, and the window keeps its size. FALSE skips the repaint,
  // since ShowWindow follows.
  if (wp.right > wp.left && wp.bottom > wp.top) MoveWindow(main, wp.left, wp.top, wp.right - wp.left, wp.bottom - wp.top, FALSE);
  // Minimized wins over maximized. SW_SHOWMINNOACTIVE minimizes without taking focus.
  if (wp.iconic || tokens) ShowWindow(main, SW_SHOWMINNOACTIVE);
  else if (wp.fullScreen) ShowWindow(main, SW_MAXIMIZE);
  else ShowWindow(main, SW_SHOWNORMAL);
}

void QrbServer::SaveWindowPlacement() {
  HWND main = kit_.MainWindow();
  WindowPlacement wp;
  // The flags are stored as 0 or 1, together with the outer rectangle. These are the same fields
  // RestoreWindow reads back.
  wp.iconic = IsIconic(main) ? 1 : 0;
  wp.fullScreen = IsZoomed(main) ? 1 : 0;
  RECT r{};
  GetWindowRect(main, &r);
  wp.left = r.left;
  wp.top = r.top;
  wp.right = r.right;
  wp.bottom = r.bottom;
  config_.WriteWindowPlacement(wp);
}

void QrbServer::ProtClose() {
  Debug("ProtClose()\r\n");
  // Ports are freed first, waiting up to kHangUpWaitMs for hang-ups, before the settings are
  // written.
  if (engine_) engine_->FreeAllPorts(kHangUpWaitMs);
  SaveWindowPlacement();
  // The Display Stations and Display Points flags are written too, but ProtInit clears both when
  // it reads them back.
  config_.WriteDebugSwitches(log_.switches());
  log_.Log<txt::kTerminating>(Display::kAlways);
  running_ = false;
}

void QrbServer::CloseStartupScreen() {
  // Set first, so that ProtTimer calls this only once, even if no startup window is found.
  startupScreenClosed_ = true;
  DWORD thread = GetCurrentThreadId();
  for (const tqv::session::WindowInfo& info : tqv::session::ListWindows(true)) {
    HWND w = info.hwnd;
    // Only hidden top-level windows of this thread are considered.
    if (info.threadId != thread || IsWindowVisible(w)) continue;
    HWND child = GetWindow(w, GW_CHILD);
    char text[128] = {};
    // A window is recognized by its first child's text matching kStartupText exactly. SendMessageA
    // closes it before the scan goes on.
    if (child && GetWindowTextA(child, text, sizeof text) > 0 && std::strcmp(text, ddekit::kStartupText) == 0)
      SendMessageA(w, WM_CLOSE, 0, 0);
  }
}

void QrbServer::ProtTimer(DWORD t) {
  // Counts re-entry: a tick dispatched while another tick is still inside a step raises the count
  // to 2. Only the outermost tick steps the engine.
  ++tickNesting_;
  tickTime_ = GetTickCount();
  tickLength_ = t;
  if (running_ && !startupScreenClosed_) CloseStartupScreen();
  if (!startupPassDone_) {
    // The startup pass waits 2000 ms of accumulated tick time. With 500 ms ticks it runs on the
    // fourth tick, and only once running_ is true.
    startupCountdown_ -= static_cast<LONG>(t);
    if (startupCountdown_ <= 0 && running_) {
      startupPassDone_ = true;
      StartupPass();
    }
  }
  // While suspend_ is above zero, no step runs and stepsHeld_ remembers the pause. Suspends nest,
  // so two Suspend calls need two Resume calls.
  if (suspend_.load() > 0) {
    stepsHeld_ = true;
  } else if (tickNesting_ == 1 && engine_) {
    // The first step after a suspension: the pause counts against no request.
    if (stepsHeld_) engine_->ProtocolResumed();
    stepsHeld_ = false;
    engine_->ProtocolStep(t);
  }
  if (!serviceMode_) {
    // A screen-dump rate of 3000 with 1000 ms ticks repaints every third tick. A minimized window
    // is not repainted, but its countdown still restarts.
    refreshCountdown_ -= static_cast<LONG>(t);
    if (refreshCountdown_ <= 0) {
      if (!IsIconic(kit_.MainWindow())) InvalidateRect(kit_.MainWindow(), nullptr, TRUE);
      refreshCountdown_ = params_.screenDumpRate;
    }
  }
  // Paired with the increment at the top; nothing between them returns early.
  --tickNesting_;
}

BOOL QrbServer::ProtExecute(HLOGDEV, const char* command) {
  // The commands are matched without regard to case. Any other command returns 0, which refuses
  // it.
  if (tqv::text::EqualsNoCase(command, "EXIT") || tqv::text::EqualsNoCase(command, "STOP")) {
    // Posted, so that the execute is acknowledged before the window goes.
    PostMessageA(kit_.MainWindow(), WM_CLOSE, 0, 0);
    return 1;
  }
  return 0;
}

// --- point callbacks: the engine's ---------------------------------------

HPROT QrbServer::ProtCreatePoint(HLOGDEV hLogDev, HDB hDb, const char* name, int* ptType) {
  // The point callbacks pass the toolkit's handles unchanged to the engine that ProtInit created.
  return engine_->ProtCreatePoint(hLogDev, hDb, name, ptType);
}
BOOL QrbServer::ProtActivatePoint(HLOGDEV hLogDev, HPROT hProt) { return engine_->ProtActivatePoint(hLogDev, hProt); }
BOOL QrbServer::ProtNewValueForDevice(HLOGDEV hLogDev, HPROT hProt, PTVALUE value) {
  return engine_->ProtNewValueForDevice(hLogDev, hProt, value);
}
BOOL QrbServer::ProtDeactivatePoint(HLOGDEV hLogDev, HPROT hProt) {
  return engine_->ProtDeactivatePoint(hLogDev, hProt);
}
BOOL QrbServer::ProtDeletePoint(HLOGDEV hLogDev, HPROT hProt) { return engine_->ProtDeletePoint(hLogDev, hProt); }

// --- main window ----------------------------------------------------------

void QrbServer::SetMenuChecks() {
  HMENU menu = GetMenu(kit_.MainWindow());
  const DisplaySwitches& s = log_.switches();
  // The array order must follow the command ids kMenuShowEvents to kMenuShowEvents+5. For example,
  // displayPoints is index 5, which is 225, kMenuDisplayPoints.
  const bool on[] = {s.showEvents, s.showErrors, s.showSend, s.showReceive, s.displayStations, s.displayPoints};
  for (int i = 0; i < 6; ++i) CheckMenuItem(menu, kMenuShowEvents + i, MF_BYCOMMAND | (on[i] ? MF_CHECKED : MF_UNCHECKED));
}

void QrbServer::ToggleSwitch(int command) {
  DisplaySwitches& s = log_.switches();
  bool* flags[] = {&s.showEvents, &s.showErrors, &s.showSend, &s.showReceive, &s.displayStations, &s.displayPoints};
  // The index is the command minus 220, so 223 toggles showReceive. ProtWndProc passes only 220 to
  // 225.
  bool* flag = flags[command - kMenuShowEvents];
  *flag = !*flag;
  SetMenuChecks();
  // The whole client area is repainted, since the switches decide which status lines appear.
  InvalidateRect(kit_.MainWindow(), nullptr, TRUE);
}

LRESULT QrbServer::ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each handled message returns 0. Everything else, including unknown menu and system commands,
  // falls through to DefWindowProcA.
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_TIMECHANGE:
      // A system clock change is passed to the engine.
      if (engine_) engine_->TimeChanged();
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id >= kMenuShowEvents && id <= kMenuDisplayPoints) {
        ToggleSwitch(id);
        return 0;
      }
      if (id == kMenuHelpIndex) {
        HtmlHelpA(hwnd, "QRBBUS.HLP", HH_DISPLAY_TOC, 0);
        return 0;
      }
      if (id == kMenuUsingHelp) {
        HtmlHelpA(hwnd, "WINHLP32.HLP", HH_DISPLAY_TOC, 0);
        return 0;
      }
      if (id == kMenuAbout) {
        ShowAbout(hwnd);
        return 0;
      }
      if (id == kMenuInterfaces || id == kMenuTopics || id == kMenuServerParameters) {
        RunConfigurationCommand(id);
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      // Suspend and Resume here use the same counter as the service's pause and continue.
      if (wParam == kSysSuspend) {
        Suspend();
        return 0;
      }
      if (wParam == kSysResume) {
        Resume();
        return 0;
      }
      if (wParam == kSysRepaint) {
        // Repaints at the next tick outside service mode: the next ProtTimer subtracts its tick
        // length from 0 and reaches the repaint branch.
        refreshCountdown_ = 0;
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void QrbServer::Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  // The client area is cleared to white, and the lines are drawn top-down. With a text height of
  // 16, lines land at y 0, 18, 36 and so on.
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int y = 0;
  for (const StatusLine& line : StatusLines()) {
    TextOutA(dc, line.x, y, line.text.c_str(), static_cast<int>(line.text.size()));
    y += tm.tmHeight + 2;
  }
  EndPaint(hwnd, &ps);
}

std::vector<QrbServer::StatusLine> QrbServer::StatusLines() const {
  std::vector<StatusLine> lines;
  // Empty until ProtInit has created the engine.
  if (!engine_) return lines;
  const DisplaySwitches& sw = log_.switches();
  int detail = 0;
  // Every port gets a line at x 5, whatever the switches are. Lost stations always appear at x 25,
  // and other stations appear only with Display Stations on. Points appear at x 45 only with
  // Display Points on.
  for (const auto& port : engine_->ports()) {
    lines.push_back({5, FormatChecked(txt::kStatusPort.text, port->name, std::string(PortStateName(port->state)),
                                      port->stationCount)});
    for (const auto& st : port->stations) {
      // Station and point lines together are capped at 100 for all ports; port lines are not
      // counted. Reaching the cap ends this port's stations, but later ports still get their port
      // line.
      if (detail >= 100) break;
      if (!(st->state == kStationLost || sw.displayStations)) continue;
      std::string id;
      // The identifier comes from the station's fSymbol symbol, only when its value type is 'M'.
      // It is cut to 11 characters.
      if (st->fSymbol != kNoSymbol && st->symbols[st->fSymbol].value.type == 'M')
        id = st->symbols[st->fSymbol].value.text.substr(0, 11);
      // Only kStationConnected shows "OK"; every other state shows "Error".
      lines.push_back({25, FormatChecked(txt::kStatusStation.text, st->slave, id,
                                         std::string(st->state == kStationConnected ? "OK" : "Error"),
                                         static_cast<int>(st->count), st->activeSymbols, 0)});
      ++detail;
      if (!sw.displayPoints) continue;
      // Walks the station's sorted chain through next links until kNoSymbol, or until the cap is
      // reached.
      for (WORD i = st->sortedHead; i != kNoSymbol && detail < 100; i = st->symbols[i].next) {
        const Symbol& sym = st->symbols[i];
        // Symbols with no active points are skipped and do not count against the cap.
        if (sym.activePoints <= 0) continue;
        // The error flag takes precedence. A symbol that is in error and also due shows "In
        // error".
        std::string state = (sym.flags & kSymInError) ? "In error" : sym.countdown <= 0 ? "Due" : "OK";
        char letter = sym.category == kCategoryDirect ? 'P' : static_cast<char>(sym.category);
        // The letters I, M, O, S and V get the long form with channel and data number. Any other
        // letter, including the 'P' for direct symbols, gets the short form.
        bool shortForm = std::strchr("IMOSV", letter) == nullptr;
        if (shortForm)
          lines.push_back({45, FormatChecked(txt::kStatusShortPoint.text, letter, state,
                                             static_cast<int>(sym.activePoints), static_cast<long>(sym.updates))});
        else
          lines.push_back({45, FormatChecked(txt::kStatusPoint.text, static_cast<int>(sym.channel), letter,
                                             static_cast<int>(sym.dataNumber), state,
                                             static_cast<int>(sym.activePoints), static_cast<long>(sym.updates))});
        ++detail;
      }
    }
  }
  return lines;
}

void QrbServer::ShowAbout(HWND owner) {
  struct About {
    // A local struct's static function serves as the dialog procedure, since it needs no state. At
    // init it fills the version control. Any WM_COMMAND, whether OK or Escape, ends the dialog.
    static INT_PTR Proc(HWND dlg, UINT msg, WPARAM, LPARAM) {
      if (msg == WM_INITDIALOG) {
        std::string version = FormatChecked(txt::kAboutVersion.text, std::string(txt::kVersionMajor.text),
                                            std::string(txt::kVersionMinor.text), std::string(txt::kVersionBuild.text));
        SetDlgItemTextA(dlg, kAboutVersionControl, version.c_str());
        return TRUE;
      }
      if (msg == WM_COMMAND) {
        EndDialog(dlg, 1);
        return TRUE;
      }
      return FALSE;
    }
  };
  // Uses the template that RegisterServerResources registered under kAboutBox. The call blocks
  // until the box closes.
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kAboutBox), owner, &About::Proc, 0);
}

}  // namespace qrbbus
