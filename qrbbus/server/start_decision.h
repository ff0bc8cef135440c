#pragma once
// How QRBBus starts: the command line "-install" or "-remove" (the whole
// line, without regard to case), else by the state of the service of the
// server's name and the user's answers: on the desktop, on the desktop for
// configuration only (the service serves the topics), as the service (the
// supervisor started this process), or by starting or stopping the service
// and ending.
#include <functional>
#include <string>

#include "platform/base/win_types.h"

namespace qrbbus {

enum class StartAction { kInstall, kRemove, kDesktop, kConfigurationOnly, kService, kStartService, kStopService, kEnd };

struct ServiceFacts {
  bool installed = false;
  DWORD state = 1;  // SERVICE_STOPPED
  bool administrator = false;
};

// The questions and the notice, asked in Yes/No boxes and shown in an
// information box with the service name as caption.
inline constexpr const char* kAskStartAsService =
    "This application may run as a Service.\n\nDo you want to start it as a Service?";
inline constexpr const char* kAskRunOnDesktop = "Do you want to run this application on your desktop?";
inline constexpr const char* kAlreadyRunning = "This application is already running as a Service.";
inline constexpr const char* kAskStopService =
    "This application is currently running as a Service.\n\nDo you want to stop it?";
inline constexpr const char* kAskConfigure = "Do you want to configure the application?";

// Installing and removing.
inline constexpr const char* kNoRightsInstall = "You do not have sufficient privileges to install a Service.";
inline constexpr const char* kNoRightsRemove = "You do not have sufficient privileges to remove this Service.";
inline constexpr const char* kInstalled = "This application is now installed as a Service.";
inline constexpr const char* kRemoved = "This application is no longer registered as a Service.";

// ask: a question, true for Yes; tell: a notice.
StartAction DecideStart(const std::string& commandLine, const ServiceFacts& facts,
                        const std::function<bool(const char*)>& ask, const std::function<void(const char*)>& tell);

}  // namespace qrbbus
