#include "kelcom/KelcomFrame.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "kelcom/Boxes.h"
#include "kelcom/DownloadCommand.h"
#include "kelcom/KelcomMessages.h"
#include "kelcom/MonitorCommand.h"
#include "kelcom/MonitorValues.h"
#include "kelcom/OptionsCommand.h"
#include "kelcom/SetupCommand.h"
#include "kelcom/StatusFile.h"
#include "kelcom/UploadCommand.h"
#include "kelcom/ZipCommands.h"
#include "platform/com/apartment.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace kelcom {

namespace {

constexpr char kFrameClass[] = "KelcomFrame";

const char* const kUsageLines[] = {
    "Error in commandline, if you are trying as a standalone app you are providing wrong arguments.",
    "Syntax: kelcom e:\\krt\\testproj OPTIONS",
    "TQV modules: <unit path> <OPTIONS || DOWNLOAD || UPLOAD> <modules path> <LST-file>",
    "Example: kelcom c:\\tqv\\data-ex\\o001\\s002\\o001\\u002 DOWNLOAD c:\\tqv\\base ldtrm3.lst",
    "All parameters must be provided",
};

std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += (text.empty() ? "" : "\n") + std::string(line);
  return text;
}

std::string NotRecognizedText() {
  std::string text = "ERROR! Not recocnized command! SETUP,OPTIONS,DOWNLOAD,UPLOAD,MONITOR,DOWNLOAD_ZIP,UPLOAD_ZIP";
  for (int i = 1; i <= 3; ++i) text += "\n" + std::string(kUsageLines[i]);
  return text + "\nAll parameters must be provided if you try to run kelcom as a standalone program!";
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* frame = reinterpret_cast<CKelcomFrame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (frame) {
    // Another program's notice (a verb's end, a result, a stop) is ignored.
    if (!frame->FromItsSender(msg)) return 0;
    switch (msg) {
      case KM_START: return frame->OnStartVerb(wParam, lParam);
      case WM_TIMER: return frame->OnGuardTimer(wParam, lParam);
      case KM_MONITOR_LIST: return frame->OnMonitorList(wParam, lParam);
      case KM_MONITOR_CYCLE: return frame->OnMonitorCycle(wParam, lParam);
      case KM_STOP: return frame->OnStopMonitor(wParam, lParam);
      case WM_CLOSE: return frame->OnCloseWithResult(wParam, lParam);
      case KM_DONE: return frame->OnRunOptions(wParam, lParam);
      default: break;
    }
  }
  if (msg == WM_DESTROY) {
    // The main window is gone: the message loop ends.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void EndProcess(int exitCode) {
  // Everything that must outlast the process is written by now; the
  // process's windows and COM references vanish with it.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

HWND WindowArgument(const std::string& argument) {
  std::uint64_t number = 0;
  std::size_t i = 0;
  while (i < argument.size() && std::isdigit(static_cast<unsigned char>(argument[i])))
    number = number * 10 + static_cast<std::uint64_t>(argument[i++] - '0');
  if (i == 0 || number == 0) return nullptr;
  HWND hwnd = HwndFromNumber(number);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

CKelcomFrame::CKelcomFrame(const Arguments& args) : m_args(args) {}

CKelcomFrame::~CKelcomFrame() {
  if (m_hWnd) {
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
}

bool CKelcomFrame::Create() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return false;
  m_hWnd = CreateWindowExA(0, kFrameClass, kFrameTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!m_hWnd) return false;
  SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

bool CKelcomFrame::FromItsSender(UINT msg) const {
  const DWORD sender = tqv::session::MessageSenderProcess();
  if (sender == GetCurrentProcessId()) return true;
  switch (msg) {
    case KM_DONE: return m_dorvixProcess != 0 && sender == m_dorvixProcess;
    case KM_START:
    case KM_MONITOR_LIST:
    case KM_MONITOR_CYCLE:
    case KM_STOP: return m_callerProcess != 0 && sender == m_callerProcess;
    case WM_CLOSE: return false;
    default: return true;  // the window system's and the layer's own (WM_TIMER, WM_DESTROY ...)
  }
}

bool CKelcomFrame::VerbIs(const char* verb) const {
  return m_args.size() > 2 && tqv::text::EqualsNoCase(m_args[2], verb);
}

void CKelcomFrame::SetCaller(HWND caller) {
  m_caller = caller;
  GetWindowThreadProcessId(caller, &m_callerProcess);
}

void CKelcomFrame::CloseWithResult(WPARAM result) { PostMessageA(m_hWnd, WM_CLOSE, result, 0); }

void CKelcomFrame::ProcessCommandLine() {
  const std::size_t count = m_args.size();
  if (count == 4) {
    if (HWND caller = WindowArgument(m_args[3])) {
      SetCaller(caller);
      PostMessageA(m_caller, KM_HELLO, reinterpret_cast<WPARAM>(m_hWnd), 0);
      return;
    }
  }
  if (count == 5 && VerbIs("MONITOR")) {
    if (HWND caller = WindowArgument(m_args[4])) {
      m_stopRequest = false;
      SetCaller(caller);
      PostMessageA(m_caller, KM_HELLO, reinterpret_cast<WPARAM>(m_hWnd), tqv::text::AtoI(m_args[3]));
      if (UnitReadyForMonitoring()) {
        PostMessageA(m_caller, KM_READY, reinterpret_cast<WPARAM>(m_hWnd), 0);
      } else {
        CloseWithResult(kResultFailure);
      }
      return;
    }
  }
  if (count == 3 || (count == 5 && !VerbIs("MONITOR"))) {
    PostMessageA(m_hWnd, KM_START, 1, 0);
    return;
  }
  // The frame is internal: it stays hidden behind the usage box.
  ShowWindow(m_hWnd, SW_HIDE);
  ShowBox(UsageText(), kMainTitle, MB_ICONERROR);
  EndProcess(0);
}

bool CKelcomFrame::UnitReadyForMonitoring() const {
  HRESULT com = CoInitialize(nullptr);
  bool ready = false;
  ProjectObject object;
  if (LookupProjectObject(m_args[1], &object)) {
    CReg key;
    std::string download;
    ready = key.Open(object.key) == ERROR_SUCCESS && key.QueryString(download, "Download") == ERROR_SUCCESS &&
            tqv::text::EqualsNoCase(download, "SUCCESS");
    if (!ready) {
      std::string status = ReadDownloadStatus(StatusFilePath(m_args[1]));
      ready = !status.empty() && status[0] == 'S';
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return ready;
}

LRESULT CKelcomFrame::OnStartVerb(WPARAM, LPARAM) {
  if (m_args.size() < 3) return 0;
  if (!VerbIs("MONITOR")) KillTimer(m_hWnd, kGuardTimer);
  if (VerbIs("UPLOAD")) {
    auto command = std::make_unique<CUploadCommand>(m_args);
    if (!command->HasError()) command->Run(m_hWnd);
    CloseWithResult(command->HasError() ? kResultFailure : kResultSuccess);
  } else if (VerbIs("DOWNLOAD")) {
    RunDownload();
  } else if (VerbIs("DOWNLOAD_ZIP")) {
    RunDownloadZip();
  } else if (VerbIs("OPTIONS")) {
    if (m_args.size() == 3) {
      PostMessageA(m_hWnd, KM_DONE, 0, 0);
    } else {
      StartDorvix();
    }
  } else if (VerbIs("SETUP")) {
    auto command = std::make_unique<CSetupCommand>(m_args);
    if (!command->HasError()) command->Run();
    CloseWithResult(command->HasError() ? kResultFailure : kResultSuccess);
  } else if (VerbIs("UPLOAD_ZIP")) {
    RunUploadZip();
  } else if (VerbIs("MONITOR") && m_args.size() == 5) {
    // The monitor run is driven by the caller's messages.
  } else {
    VerbNotRecognized();
  }
  return 0;
}

void CKelcomFrame::VerbNotRecognized() {
  ShowBox(NotRecognizedText(), kMainTitle, MB_ICONERROR);
  CloseWithResult(kResultFailure);
}

void CKelcomFrame::RunDownload() {
  constexpr char kTitle[] = "ERROR in Kelcom (Download main)";
  auto command = std::make_unique<CDownloadCommand>(m_args);
  CReg key;
  if (!OpenProjectKey(&key, kTitle) || !SetDownloadValue(key, "X", kTitle)) return CloseWithResult(kResultFailure);
  const std::string statusFile = StatusFilePath(m_args[1]);
  if (!WriteStatusFile(statusFile, false, false)) {
    ShowBox("Unable to create file kelcom2.ini", "ERROR in Kelcom (Download main1)");
    return CloseWithResult(kResultFailure);
  }
  if (command->HasError()) return CloseWithResult(kResultFailure);
  command->Run(m_hWnd);
  if (command->HasError()) return CloseWithResult(kResultFailure);
  command.reset();
  if (!WriteDownloadSuccess(statusFile)) {
    ShowBox("Unable to create file kelcom2.ini", "ERROR in Kelcom (Download main2)");
    return CloseWithResult(kResultFailure);
  }
  if (!SetDownloadValue(key, "SUCCESS", kTitle)) return CloseWithResult(kResultFailure);
  CloseWithResult(kResultSuccess);
}

bool CKelcomFrame::OpenProjectKey(CReg* key, const char* title) const {
  ProjectObject object;
  if (LookupProjectObject(m_args[1], &object) && key->Open(object.key) == ERROR_SUCCESS) return true;
  ShowBox("Unable to open reg path to instance ", title);
  return false;
}

bool CKelcomFrame::SetDownloadValue(CReg& key, const char* value, const char* title) {
  if (key.SetString(value, "Download") == ERROR_SUCCESS) return true;
  ShowBox(std::string("Unable to set Download status ") + value, title);
  return false;
}

void CKelcomFrame::RunDownloadZip() {
  // A failed version check leaves nothing to send.
  if (tqv::fs::Exists(m_args[1] + "\\verfail.txt")) {
    Sleep(500);
    return CloseWithResult(kResultSuccess);
  }
  auto command = std::make_unique<CDownloadZipCommand>(m_args);
  if (!command->HasError()) command->Run(m_hWnd);
  CloseWithResult(command->HasError() ? kResultFailure : kResultSuccess);
}

void CKelcomFrame::RunUploadZip() {
  constexpr char kTitle[] = "ERROR in Kelcom (Upload zip main)";
  auto command = std::make_unique<CUploadZipCommand>(m_args);
  if (!command->HasError()) command->Run(m_hWnd);
  if (command->HasError()) return CloseWithResult(kResultFailure);
  command.reset();
  CReg key;
  if (!OpenProjectKey(&key, kTitle) || !SetDownloadValue(key, "SUCCESS", kTitle))
    return CloseWithResult(kResultFailure);
  CloseWithResult(kResultSuccess);
}

void CKelcomFrame::StartDorvix() {
  // Dorvix lies beside Kelcom; it gets the unit path and the frame window as
  // two arguments, whatever blanks the path holds.
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  tqv::process::StartInfo info;
  info.program = tqv::fs::Join(tqv::fs::ParentOf(self), "Dorvix");
  info.args = {m_args[1], std::to_string(HwndNumber(m_hWnd))};
  info.showCommand = SW_HIDE;
  // Kelcom now waits for Dorvix's KM_DONE (from that process only); the
  // caller's guard timer ends a wait that lasts too long.
  if (auto dorvix = tqv::process::Process::Start(info)) m_dorvixProcess = dorvix->id();
}

LRESULT CKelcomFrame::OnRunOptions(WPARAM, LPARAM) {
  auto command = std::make_unique<COptionsCommand>(m_args);
  if (!command->HasError()) command->Run(m_hWnd);
  CloseWithResult(command->HasError() ? kResultFailure : kResultSuccess);
  return 0;
}

LRESULT CKelcomFrame::OnGuardTimer(WPARAM id, LPARAM) {
  if (id == kGuardTimer) {
    KillTimer(m_hWnd, kGuardTimer);
    ShowBox("Got commandline, but no communication possible with krt", kMainTitle, MB_ICONERROR);
    CloseWithResult(kResultFailure);
  } else {
    ShowBox("Ignoring erronous timer message received", kMainTitle);
  }
  return 0;
}

LRESULT CKelcomFrame::OnMonitorList(WPARAM, LPARAM callerLink) {
  if (m_args.size() < 4) return 0;
  KillTimer(m_hWnd, kGuardTimer);
  if (!VerbIs("MONITOR")) return 0;
  DeleteFileA(MonitorFilePath(m_args[1], 3).c_str());
  m_monitorCycle = 0;
  MonitorList list;
  {
    CMonitorCommand command(m_args, false, false);
    ReadMonitorValues(command, callerLink, &list);
  }
  m_monitorRecords.insert(m_monitorRecords.end(), list.records.begin(), list.records.end());
  if (!WriteMonitorList(m_args[1], list)) {
    ShowBox("Unable to create file monitor.txt", kMainTitle);
    return 0;
  }
  if (!m_stopRequest) PostMessageA(m_caller, KM_MONITOR_DATA, MonitorNumber(), list.first);
  return 0;
}

WPARAM CKelcomFrame::MonitorNumber() const {
  return m_args.size() > 3 ? static_cast<WPARAM>(tqv::text::AtoI(m_args[3])) : 0;
}

bool CKelcomFrame::PauseBeforeRepeat(int repeat) {
  // Lets the caller's messages through (a stop request among them) while it
  // waits, so that a unit that keeps failing can still be left.
  const DWORD start = GetTickCount();
  const DWORD pause = MonitorRepeatPauseMs(repeat);
  while (!m_stopRequest) {
    MSG msg;
    while (!m_stopRequest && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      DispatchMessageA(&msg);
    }
    const DWORD spent = GetTickCount() - start;
    if (m_stopRequest || spent >= pause) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, pause - spent, QS_ALLINPUT);
  }
  return !m_stopRequest;
}

LRESULT CKelcomFrame::OnMonitorCycle(WPARAM, LPARAM) {
  if (m_stopRequest) {
    CloseWithResult(kResultSuccess);
    return 0;
  }
  m_monitorCycle = NextMonitorCycle(m_monitorCycle);
  const int cycle = m_monitorCycle;
  const bool full = FullPreparationInCycle(cycle);
  auto command = std::make_unique<CMonitorCommand>(m_args, true, full, full ? nullptr : &m_monitorUnit);
  if (full && !command->HasError()) m_monitorUnit = command->Prepared();
  // A stop request that came during the cycle ends the run instead of its report.
  auto endRun = [&](WPARAM result) {
    m_monitorCycle = 0;
    command->SetComFlag(true);
    command.reset();
    SendMessageA(m_hWnd, WM_CLOSE, result, 0);
  };
  for (int repeat = 0;; ++repeat) {
    if (!command->HasError()) command->Run(m_hWnd);
    if (m_stopRequest) {
      endRun(kResultSuccess);
      return 0;
    }
    if (!command->HasError()) break;
    SendMessageA(m_caller, KM_CYCLE_RESULT, MonitorNumber(), kCycleFailed);
    // A caller that is gone can send no stop request: the repeats end with it.
    if (!IsWindow(m_caller)) {
      endRun(kResultFailure);
      return 0;
    }
    if (!PauseBeforeRepeat(repeat)) {
      endRun(kResultSuccess);
      return 0;
    }
    command->ClearError();
  }
  SendMessageA(m_caller, KM_CYCLE_RESULT, MonitorNumber(), kCycleDone);
  command->SetComFlag(UninitializeComAfterCycle(cycle));
  return 0;
}

LRESULT CKelcomFrame::OnStopMonitor(WPARAM, LPARAM) {
  m_stopRequest = true;
  return 0;
}

LRESULT CKelcomFrame::OnCloseWithResult(WPARAM result, LPARAM) {
  HWND tool = FindWindowA(nullptr, kToolTitle);
  if (m_caller) PostMessageA(m_caller, KM_DONE, result, 0);
  HWND frame = m_hWnd;
  SetWindowLongPtrA(frame, GWLP_USERDATA, 0);
  m_hWnd = nullptr;
  DestroyWindow(frame);
  if (tool) {
    // Hands the activation back to the configuration tool.
    SetForegroundWindow(tool);
    MessageBoxA(nullptr, "", kProgramName, MB_OK);
    SetForegroundWindow(tool);
  }
  // Only a successful UPLOAD_ZIP leaves a unit ready for monitoring.
  if (VerbIs("UPLOAD_ZIP") && result == kResultSuccess) WriteStatusFile(StatusFilePath(m_args[1]), true, false);
  EndProcess(0);
}

}  // namespace kelcom
