#pragma once
// The window messages between Kelcom and its caller (the configuration tool)
// and the names both sides find each other by. The numbers are fixed.
#include "platform/session/messages.h"

namespace kelcom {

// Kelcom -> caller: the verb is finished (wParam 1 success, 2 failure).
// Dorvix -> Kelcom: Dorvix has finished.
inline constexpr UINT KM_DONE = WM_USER + 500;
// Kelcom -> caller: started (wParam Kelcom's frame, 0 from a second
// instance; lParam the monitor number in a monitor run).
inline constexpr UINT KM_HELLO = WM_USER + 501;
// Caller -> Kelcom (and Kelcom to itself): run the verb of the command line.
inline constexpr UINT KM_START = WM_USER + 503;
// Caller -> Kelcom: run one monitoring cycle.
inline constexpr UINT KM_MONITOR_CYCLE = WM_USER + 504;
// The identifier of the caller's guard timer (WM_TIMER to Kelcom's frame).
inline constexpr UINT_PTR kGuardTimer = WM_USER + 505;
// Caller -> Kelcom: end the monitor run.
inline constexpr UINT KM_STOP = WM_USER + 507;
// Kelcom -> caller: the unit's last download succeeded, monitoring may start.
inline constexpr UINT KM_READY = WM_USER + 508;
// Caller -> Kelcom: build the value list (lParam: the link it ends at).
inline constexpr UINT KM_MONITOR_LIST = WM_USER + 510;
// Kelcom -> caller: monitor.txt is written (wParam monitor number, lParam first record).
inline constexpr UINT KM_MONITOR_DATA = WM_USER + 511;
// Kelcom -> caller, sent: outcome of a cycle (wParam monitor number, lParam 1 done, 2 failed).
inline constexpr UINT KM_CYCLE_RESULT = WM_USER + 514;

// The title of Kelcom's hidden frame window.
inline constexpr char kFrameTitle[] = "Kelcom 1914DC67-EAB6-11d3-82FE-00508B32C32F";
// The title of the configuration tool's window.
inline constexpr char kToolTitle[] = "KRT 731";
// The program's name (caption of the box that hands activation back).
inline constexpr char kProgramName[] = "Kelcom";

// Outcomes of a monitoring cycle in KM_CYCLE_RESULT's lParam.
inline constexpr LPARAM kCycleDone = 1;
inline constexpr LPARAM kCycleFailed = 2;

// Results of a verb as the caller gets them in KM_DONE.
inline constexpr WPARAM kResultSuccess = 1;
inline constexpr WPARAM kResultFailure = 2;

}  // namespace kelcom
