#pragma once
// The steps that create or refresh a machine. Each step makes sure that what
// it owns exists and adds only what is missing: a refresh never changes a
// folder, file or registry value that is already there, so a user's changes
// survive.
#include <initializer_list>
#include <string>
#include <vector>

namespace tqv::setup {

struct StepResult {
  bool ok = true;
  // One line: what the step did ("added 3 values, 5 kept").
  std::string summary;
  // Further lines a person should read, each naming one file or value
  // (a changed program kept in place of the build's).
  std::vector<std::string> notes = {};
};

struct SetupStep {
  const char* name;
  StepResult (*run)();
};

// The steps in the order they run (step_list.cpp).
const std::vector<SetupStep>& SetupSteps();

// Runs the steps against the current machine, printing one line per step
// ("<name>: <summary>") and one per note ("<name>: <note>"); false when a
// step failed: set-up then stops there with a line that names the step
// (the later steps build on it).
bool RunSetup(std::string& report);

// Steps (one file per theme).
StepResult StepDriveMap();
StepResult StepFolders();
StepResult StepWinIni();
StepResult StepRegistryQmt();
StepResult StepRegistryHexmire();
StepResult StepRegistryKrt740();
StepResult StepRegistryKrt();
// The registered user (login name) below HKEY_USERS, read by the About boxes.
StepResult StepRegistryUserInfo();
StepResult StepModule();  // steps_module.cpp
StepResult StepTexts();   // steps_texts.cpp

// Helpers of the steps that install built files (steps_module.cpp): the
// folder of the built programs, its sibling "share", and copying the files
// of a folder that are missing at the target (subfolders are made).
std::string BuiltProgramsDir();
std::string BuiltShareDir();
StepResult CopyMissingFiles(const std::string& from, const std::string& to, std::initializer_list<const char*> files);
StepResult StepZipControl();
StepResult StepIec61850Bridge();
StepResult StepConfigLibrary();  // steps_config_library.cpp
StepResult StepModuleServer();   // steps_module_server.cpp
StepResult StepLinkhub();        // steps_linkhub.cpp
StepResult StepTrimora();        // steps_linkhub.cpp
StepResult StepLinkpane();       // steps_linkpane.cpp
StepResult StepPrinter();        // steps_printer.cpp
StepResult StepViewControl();    // steps_view_control.cpp
StepResult StepHexmire();        // steps_hexmire.cpp
StepResult StepPrintFiles();     // steps_print.cpp
StepResult StepPrintServer();    // steps_print_server.cpp
// The computer's serial devices in the port map (steps_serial.cpp); the
// devices are given to MapSerialDevices by tests.
StepResult StepSerialPorts();
StepResult MapSerialDevices(const std::vector<std::string>& devices);
StepResult StepClient();         // steps_client.cpp
StepResult StepSynchronizer();   // steps_synchronizer.cpp
StepResult StepMovan();          // steps_movan.cpp
StepResult StepQrbBus();         // steps_qrbbus.cpp
StepResult StepPrograms();       // steps_programs.cpp

}  // namespace tqv::setup
