
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

// The steps of a machine set-up, in order. Later work adds its own steps
// (module installation, class registrations, printers ...) as a function in
// a file of its own (steps_<theme>.cpp) and one line here; the other steps
// stay untouched. Every step must be safe to run again: it adds what is
// missing and leaves what exists.
const std::vector<SetupStep>& SetupSteps() {
  static const std::vector<SetupStep> steps = {
      {"drive map", StepDriveMap},
      {"folders", StepFolders},
      {"win.ini", StepWinIni},
      {"printer", StepPrinter},
      {"registry Qmt", StepRegistryQmt},
      {"registry Hexmire", StepRegistryHexmire},
      {"registry Krt740", StepRegistryKrt740},
      {"registry Krt", StepRegistryKrt},
      {"registry user info", StepRegistryUserInfo},
      // The programs and libraries, where the registry values above say,
      // before the steps that register them.
      {"programs", StepPrograms},
      {"module VKx700", StepModule},
      {"text database", StepTexts},
      {"zip control", StepZipControl},
      {"configuration library", StepConfigLibrary},
      {"module server", StepModuleServer},
      {"communication manager", StepLinkhub},
      {"SCADA objects", StepTrimora},
      {"communication dialog server", StepLinkpane},
      {"zone plotter files", StepHexmire},
      {"parameter view control", StepViewControl},
      {"print files", StepPrintFiles},
      {"print server", StepPrintServer},
      {"serial ports", StepSerialPorts},
      {"parameter tool client", StepClient},
      {"instance synchronizer", StepSynchronizer},
      {"upload program folders", StepMovan},
      {"IEC 61850 bridge", StepIec61850Bridge},
      {"bus DDE server", StepQrbBus},
  };
  return steps;
}

bool RunSetup(std::string& report) {
  for (const auto& step : SetupSteps()) {
    StepResult r = step.run();
    report += step.name;
    report += r.ok ? ": " : ": FAILED: ";
    report += r.summary;
    report += '\n';
    for (const std::string& note : r.notes) report += std::string(step.name) + ": " + note + "\n";
    if (r.ok) continue;
    // Each step builds on those before it: the later ones would fail for
    // this one's cause, so set-up stops and names the step.
    report += std::string("tqv-setup: stopped at the step \"") + step.name +
              "\"; the steps before it are done. Mend what it names and run tqv-setup again: it keeps what "
              "is made and goes on from there.\n";
    return false;
  }
  return true;
}

}  // namespace tqv::setup
