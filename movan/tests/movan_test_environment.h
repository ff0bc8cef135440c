#pragma once
// What the upload program's tests put around the areas:
//
// MovanMachine: a fresh machine with the program's folders (home with the
// English catalog, data, a project and a unit folder made current), the run
// state set for them, and every area's state as at program start; the
// event log open, the log switch on. Everything goes back when it ends.
//
// SimulatorRig: the suite's relay simulator on the far side of a null-modem
// rig whose near side is COM3 of the machine, optionally throttled to a bit
// rate; the run state's station (port 3, direct line, 9600 baud) and unit
// (slave 5, "QRB") point at it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "movan/comlink/tests/line_rig.h"
#include "platform/testing/machine_folder.h"
#include "tools/qrbsim/simulator.h"

namespace movan::testing {

class MovanMachine {
 public:
  MovanMachine();
  ~MovanMachine();
  MovanMachine(const MovanMachine&) = delete;
  MovanMachine& operator=(const MovanMachine&) = delete;

  std::filesystem::path Native(const std::string& windowsPath) const;
  std::filesystem::path home() const { return Native(kHome); }
  std::filesystem::path data() const { return Native(kData); }
  std::filesystem::path project() const { return Native(kProject); }
  std::filesystem::path unit() const { return Native(kUnit); }
  // The event log's entries' texts (the time stamps cut off).
  std::vector<std::string> EventTexts() const;
  // The status log's lines without their time stamps.
  std::vector<std::string> StatusTexts() const;

  static constexpr const char* kInstall = "C:\\Tqv";
  static constexpr const char* kHome = "C:\\Tqv\\TQV\\MOVAN";
  static constexpr const char* kData = "C:\\Tqv\\TQV\\MOVAN\\DATA";
  static constexpr const char* kProject = "C:\\Project";
  static constexpr const char* kUnit = "C:\\Project\\STN1\\OBJ1\\UNIT1";

 private:
  tqv::testing::FreshMachine machine_;
  std::filesystem::path previousFolder_;
};

// A text value of the installation's registry key (Krt740 under the
// suite's key of HKEY_LOCAL_MACHINE); false when it cannot be written.
bool SetInstallationValue(const char* name, const std::string& value);

// Every area's state back to program start (run state, logs, ports, QRB
// client, terminal, unit lists, dialer).
void ResetMovanState();

class SimulatorRig {
 public:
  explicit SimulatorRig(int bitRate = 0, const std::string& lineScript = {});
  ~SimulatorRig();
  SimulatorRig(const SimulatorRig&) = delete;
  SimulatorRig& operator=(const SimulatorRig&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Script lines for the simulator (sim_script.h, terminal_script.h).
  bool Script(const std::string& script);
  qrbsim::Simulator& sim() { return *sim_; }
  // Opens the station's port through the bus link.
  bool OpenPort();
  // The request lines the simulator received (with their CR) once the line
  // has been quiet for a moment, and forgets them.
  std::vector<std::string> TakeRequests();
  LineRig& rig() { return *rig_; }

 private:
  std::string error_;
  std::unique_ptr<LineRig> rig_;
  std::unique_ptr<qrbsim::Simulator> sim_;
};

// The request lines joined, each CR shown as "\r" and ended by a line feed.
std::string TraceText(const std::vector<std::string>& lines);

}  // namespace movan::testing
