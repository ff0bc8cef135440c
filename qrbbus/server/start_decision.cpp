#include "qrbbus/server/start_decision.h"

#include "platform/service/service.h"
#include "platform/text/codepage.h"

namespace qrbbus {

StartAction DecideStart(const std::string& commandLine, const ServiceFacts& facts,
                        const std::function<bool(const char*)>& ask, const std::function<void(const char*)>& tell) {
  if (tqv::text::EqualsNoCase(commandLine, "-install")) return StartAction::kInstall;
  if (tqv::text::EqualsNoCase(commandLine, "-remove")) return StartAction::kRemove;
  if (!facts.installed) return StartAction::kDesktop;
  // The supervisor starts the process with the service start pending.
  if (facts.state == SERVICE_START_PENDING) return StartAction::kService;
  if (facts.state == SERVICE_STOPPED || facts.state == SERVICE_STOP_PENDING) {
    if (!facts.administrator) return StartAction::kDesktop;
    if (ask(kAskStartAsService)) return StartAction::kStartService;
    return ask(kAskRunOnDesktop) ? StartAction::kDesktop : StartAction::kEnd;
  }
  if (!facts.administrator) {
    tell(kAlreadyRunning);
    return StartAction::kEnd;
  }
  if (ask(kAskStopService)) return StartAction::kStopService;
  // The service serves the topics; this process only configures.
  return ask(kAskConfigure) ? StartAction::kConfigurationOnly : StartAction::kEnd;
}

}  // namespace qrbbus
