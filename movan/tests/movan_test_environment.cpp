#include "movan/tests/movan_test_environment.h"

#include "movan/link/opc_bridge.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "movan/link/bus_link.h"
#include "movan/link/opc_bridge.h"
#include "movan/link/qrb_client.h"
#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/logs/lists.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/terminal/terminal.h"
#include "movan/unit/unit.h"
#include "movan/unit/unit_list.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_files.h"

namespace movan::testing {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::filesystem::path SourceCatalog() { return tqv::testing::SourceDir() / "movan" / "catalog" / "MESSAGE.044"; }

}  // namespace

bool SetInstallationValue(const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

void ResetMovanState() {
  MVLink_CloseAllPorts();
  MVTml_BeginUnit();
  for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
  MVLog_CloseEventLog();
  MVMsg_CloseCatalog();
  MVLog_SetLogSwitch(false);
  MVLog_SetStatusText("");
  MVQrb_ResetForTest();
  MVUnitList_Close();
  MVUnit_LocalList().clear();
  MVUnit_RemoteList().clear();
  MVModem_ResetForTest();
  MVOpc_Release();
  MVRun_Reset();
}

MovanMachine::MovanMachine() {
  previousFolder_ = std::filesystem::current_path();
  ResetMovanState();
  for (const char* folder : {kData, kUnit}) std::filesystem::create_directories(Native(folder));
  std::filesystem::copy_file(SourceCatalog(), home() / "MESSAGE.044");
  MVRunState& run = MVRun();
  run.installDir = kInstall;
  run.homeDir = kHome;
  run.dataDir = kData;
  run.projectDir = kProject;
  run.runMode = 2;
  run.stationName = "Station One";
  run.objectName = "Bay One";
  run.unitName = "UNIT1";
  run.unitDisplayName = "Terminal One";
  MVMsg_OpenCatalog(run.language, run.homeDir);
  MVLog_OpenEventLog();
  MVLog_SetLogSwitch(true);
  SetCurrentDirectoryA(kUnit);
  run.currentPath = kUnit;
}

MovanMachine::~MovanMachine() {
  ResetMovanState();
  std::error_code ec;
  std::filesystem::current_path(previousFolder_, ec);
}

std::filesystem::path MovanMachine::Native(const std::string& windowsPath) const {
  auto native = tqv::fs::ToNative(windowsPath);
  return native ? std::filesystem::path(*native) : std::filesystem::path();
}

std::vector<std::string> MovanMachine::EventTexts() const {
  std::vector<std::string> texts;
  for (const std::string& line : Lines(data() / "MVN-LOG.001")) {
    if (line.size() > 25) texts.push_back(line.substr(25));
  }
  return texts;
}

std::vector<std::string> MovanMachine::StatusTexts() const {
  std::vector<std::string> texts;
  for (const std::string& line : Lines(home() / "MVN-STS.LOG")) {
    if (line.size() > 31) texts.push_back(line.substr(31));
  }
  return texts;
}

SimulatorRig::SimulatorRig(int bitRate, const std::string& lineScript) {
  rig_ = std::make_unique<LineRig>(RigOptions{3, bitRate, lineScript, false});
  if (!rig_->ok()) {
    error_ = rig_->error();
    return;
  }
  sim_ = std::make_unique<qrbsim::Simulator>(rig_->farDevice());
  if (!sim_->ok()) {
    error_ = "the simulator cannot open " + rig_->farDevice();
    return;
  }
  sim_->Start();
  MVRunState& run = MVRun();
  run.port = 3;
  run.lineKind = 1;
  run.baud = 9600;
  run.parity = 'N';
  run.dataBits = 8;
  run.stopBits = 1;
  run.slave = 5;
  run.protocol = "QRB";
  run.winDelayDirect = 400;
  run.winDelayModem = 400;
}

SimulatorRig::~SimulatorRig() {
  MVLink_CloseAllPorts();
  if (sim_) sim_->Stop();
}

bool SimulatorRig::Script(const std::string& script) {
  std::string why;
  if (sim_->Command(script, &why)) return true;
  error_ = why;
  return false;
}

bool SimulatorRig::OpenPort() {
  const MVRunState& run = MVRun();
  return MVLink_OpenPort(run.port, run.baud, run.parity, run.dataBits, run.stopBits, 0) == 1;
}

std::vector<std::string> SimulatorRig::TakeRequests() {
  // The program may return as soon as its last line is written: the lines
  // are taken when nothing new has come for a while (bounded).
  std::vector<std::string> lines = sim_->Lines();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    std::vector<std::string> now = sim_->Lines();
    if (now == lines || std::chrono::steady_clock::now() > limit) break;
    lines = std::move(now);
  }
  sim_->ClearTranscript();
  return lines;
}

std::string TraceText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '\r') text += "\\r";
      else text += c;
    }
    text += '\n';
  }
  return text;
}

}  // namespace movan::testing
