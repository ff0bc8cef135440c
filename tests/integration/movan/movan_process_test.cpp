/*
 * Fixture members shared by the Movan process tests: SetUp installs the program on the fresh
 * machine, and helpers write MOVAN.INI, install a dialer and run build programs to their end.
 * Tests call SetUp first, then WriteMovanIni and InstallDialer before starting Movan through
 * RunProgram, which reports a timeout as -1 and a failed start as -2.
 */
#include "tests/integration/movan/movan_process_test.h"

#include <fstream>

#include "platform/process/process.h"
#include "platform/testing/test_files.h"

namespace movan::testing {

namespace fs = std::filesystem;

// Writes the version and install folder as installation values, plus COMPORT.INI in the home
// folder; any failed value aborts SetUp.
void MovanProcessTest::SetUp() {
  ASSERT_TRUE(SetInstallationValue("Version", "2-3"));
  ASSERT_TRUE(SetInstallationValue("InstalledDir", MovanMachine::kInstall));
  WriteText(machine_.home() / "COMPORT.INI", "1\r\n");
}

// Settings sit between the fixed tag lines and the folder lines, so each must already end in CR
// LF.
void MovanProcessTest::WriteMovanIni(const std::string& settings, const std::string& station) {
  WriteText(machine_.home() / "MOVAN.INI",
            "dolv100=CHOICES.DSC\r\nmvnstation=MVN-STN.VAL\r\nmvnobject=MVN-OBJ.VAL\r\n"
            "movanv12=MOVAN DOLVV2\r\nmovanv3=MOVAN DOLVV3\r\nmovandr=MOVAN VKX7XXV1\r\n" +
                settings + "tqvrootdir=C:\\Tqv\r\nprojectdir=C:\\Project\r\nstationdir=C:\\Project\\" + station +
                "\r\n");
}

void MovanProcessTest::InstallDialer(const std::filesystem::path& program) {
  fs::create_directories(machine_.Native("C:\\Tqv\\MODEM3"));
  // Without copy options, copy_file throws if Telvix already exists, so a test installs one dialer
  // only.
  fs::copy_file(program, machine_.Native("C:\\Tqv\\MODEM3\\Telvix"));
}

int MovanProcessTest::RunProgram(const std::string& program, const std::vector<std::string>& args, int seconds,
                                 const std::string& currentDir) {
  tqv::process::StartInfo info;
  info.currentDir = currentDir;
  info.program = (tqv::testing::BuildBin() / program).string();
  info.args = args;
  auto p = tqv::process::Process::Start(info);
  if (!p) return -2;
  // The limit is in milliseconds: the default of 120 s waits 120000 ms, after which the process is
  // killed with code 9.
  if (!p->Wait(static_cast<DWORD>(seconds) * 1000)) {
    p->Terminate(9);
    return -1;
  }
  return static_cast<int>(p->ExitCode());
}

std::vector<std::string> MovanProcessTest::Lines(const fs::path& file) {
  std::vector<std::string> lines;
  // A file that cannot be opened yields an empty list.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace movan::testing
