#pragma once
// The tool starters' window messages and frame titles: the hand-over of a
// second start, the messages between worker threads and the frame window,
// and what QmtStart posts to its caller outside the DDE conversation.
#include "platform/session/messages.h"

namespace starter {

// To a running starter's frame, sent by a second start: lParam's high word
// is a global atom of the second start's whole command line.
inline constexpr UINT WM_QMT_NEW_STARTER = WM_USER + 100;  // 1124
// A worker has finished (QmtStart: posted, wParam the worker).
inline constexpr UINT WM_QMT_CLIENT_READY = WM_USER + 101;  // 1125
// QmtStart: terminate (posted by the frame to itself).
inline constexpr UINT WM_QMT_TERMINATE = WM_USER + 102;  // 1126
// To QmtStart's caller, posted: started and ready for DDE; cannot work.
inline constexpr UINT WM_QMT_STARTED = WM_USER + 600;       // 1624
inline constexpr UINT WM_QMT_START_FAILED = WM_USER + 601;  // 1625
// wParam of WM_QMT_START_FAILED: the tool client program is missing.
inline constexpr WPARAM kStartFailedNoClient = 2;

// The exact titles by which a second start finds the running starter.
inline constexpr char kQmtStartTitle[] = "QMT Starter Application b9a91754-7405-11d3-124f41c";
inline constexpr char kQmtStarterTitle[] = "QMT Starter Application 10a46ec2-5536-11d3-12f5ac";

}  // namespace starter
