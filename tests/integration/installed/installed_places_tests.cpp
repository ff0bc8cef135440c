// The machine as tqv-setup makes it, walked as the suite's programs walk it:
// every path that set-up wrote into the registry (the suite's tree and the
// class registrations), into the ini files and into the desktop entries
// names a file or folder that is there, and each program lies where its
// caller looks for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/process/run_path.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/installed/registry_values.h"
#include "tests/integration/programs/run_program.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;

// A value that names a path: "X:\..." or an absolute native path.
bool IsPath(const std::string& v) {
  return (v.size() > 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':' && v[2] == '\\') ||
         (v.size() > 1 && v[0] == '/');
}

// As the callers look: through the platform, which takes either path form
// (and a mixed one, as class registrations beside the built programs have).

std::string Text(const std::string& key, const char* name) { return tqv::testing::MachineText(key, name); }

// The key=value lines of an ini file (any section).
std::vector<std::pair<std::string, std::string>> IniValues(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
    out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

class InstalledPlacesTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  fs::path C() const { return machine_.driveC(); }
  // Each missing path with where it was found.
  std::vector<std::string> missing_;
  int checked_ = 0;
  void Check(const std::string& where, const std::string& path) {
    ++checked_;
    if (!tqv::fs::Exists(path)) missing_.push_back(where + " = " + path);
  }
};

TEST_F(InstalledPlacesTest, EveryPathSetUpWroteNamesAFileThatIsThere) {
  // The registry: the suite's tree and the servers of the classes.
  const auto visit = [&](const std::string& where, const std::string& value) {
    if (IsPath(value)) Check(where, value);
  };
  tqv::testing::WalkTextValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv", visit);
  tqv::testing::WalkTextValues(HKEY_CLASSES_ROOT, "CLSID", visit);
  const int inRegistry = checked_;
  EXPECT_GT(inRegistry, 15);

  // The ini files: the Windows folder's, the zone plotter's (its module
  // folders lie below its own), the print and bus server's.
  const std::string hexmire = Text("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire", "Hexmirepath");
  std::vector<fs::path> inis = {C() / "WINDOWS" / "win.ini", C() / "WINDOWS" / "QRBBUS.ini",
                                *tqv::fs::ToNative(hexmire + "\\Hexmire.ini")};
  for (const char* file : {"EnvironmentPath", "PagelayoutPath"})
    inis.push_back(*tqv::fs::ToNative(Text("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", file)));
  for (const auto& ini : inis) {
    ASSERT_TRUE(fs::exists(ini)) << ini;
    for (const auto& [key, value] : IniValues(ini)) {
      if (IsPath(value)) Check(ini.string() + " " + key, value);
      else if (ini.filename() == "Hexmire.ini" && key == "Path") Check(ini.string() + " Path", hexmire + "\\" + value);
    }
  }

  // The desktop entries: the program each starts and its start folder.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(machine_.root() / "applications")) {
    ++entries;
    const std::string text = tqv::testing::ReadFile(e.path());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nExec=env \"TQV_MACHINE=([^\"]*)\" \"([^\"]*)\"\n"))) << text;
    EXPECT_EQ(fs::path(m[1].str()), machine_.root());
    Check(e.path().string() + " Exec", m[2].str());
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nPath=([^\n]*)\n"))) << text;
    Check(e.path().string() + " Path", m[1].str());
  }
  EXPECT_GE(entries, 5);

  // Where the callers look for the programs.
  const std::string base = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
  const std::string krt740 = Text("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", "InstalledDir");
  const std::string listed = tqv::fs::ParentOf(Text(base, "EnvironmentPath"));
  for (const std::string& program : {
           hexmire + "\\Hexmire.exe",                     // the client's Edit > Hexmire
           Text(base, "InstanceDir") + "QmtClient.exe",   // the starters' check
           krt740 + "\\Zip\\Bundlex.exe",                 // Movan's conversions
           krt740 + "\\TQV\\MOVAN\\Movan.exe",            // Movan's home folder
           krt740 + "\\TQV\\ZENTRIX\\Zentrix.exe",        // the evaluator's start folder, beside ..\MOVAN
           krt740 + "\\TQV\\ZENTRIX\\Bundlex.exe",        // and its Bundlex
           krt740 + "\\TQV\\ZENTRIX\\zentrix_nt.bin",     // and its dialog file
           krt740 + "\\Kelcom.exe", krt740 + "\\Dorvix.exe",  // Kelcom starts Dorvix beside itself
       })
    Check("caller", program);
  std::string list;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(tqv::fs::Join(Text(base, "InstanceDir"), "KillList.TXT"), list));
  for (const char* name : {"QmtClient", "QmtStart", "QmtStarter", "Linkpane", "QmdVkx700", "prjQMTSynchronizer",
                           "Hexmire", "Blockseek", "LanguageServer"}) {
    EXPECT_NE(list.find(std::string(name) + ".exe\r\n"), std::string::npos) << name;
    Check("Reaper's list", listed + "\\" + name + ".exe");
  }
  // The configuration tool's group of the list, in the folder set-up wrote
  // as that tool's InstanceDir (its installer writes it): Kelcom and Dorvix
  // beside Movan's installation, and the communication manager.
  const std::string krt = Text("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir");
  EXPECT_EQ(krt, krt740);
  const size_t krtGroup = list.find("[KRT_FILES]");
  ASSERT_NE(krtGroup, std::string::npos) << list;
  for (const char* name : {"Krt731", "Kelcom", "Dorvix", "Linkhub"}) {
    EXPECT_NE(list.find(std::string(name) + ".exe\r\n", krtGroup), std::string::npos) << name;
    Check("Reaper's list", krt + "\\" + name + ".exe");
  }
  // The bus DDE server in its folder, beside its configuration file.
  Check("bus DDE server", "C:\\Program Files\\Tqv\\QRBBus\\QRBBus.exe");
  EXPECT_TRUE(missing_.empty()) << ::testing::PrintToString(missing_);
}

// The bus DDE server's service is installed by the machine's own copy, as
// a person installs it there ("QRBBus -install" in its folder): the
// service names that copy (quoted: its folder holds a blank), and the
// machine's service supervisor runs it.
TEST_F(InstalledPlacesTest, TheBusServersServiceIsInstalledFromItsInstalledCopyAndRunsIt) {
  const fs::path installed = C() / "Program Files" / "Tqv" / "QRBBus" / "QRBBus";
  ASSERT_TRUE(fs::exists(installed));
  const tqv::testing::ProgramRun install =
      tqv::testing::RunProgram(installed.string(), {"-install"}, {}, 30000, installed.parent_path().string());
  ASSERT_EQ(install.exitCode, 0) << install.output;
  const std::string service = "SYSTEM\\CurrentControlSet\\Services\\QRBBUS";
  const std::string image = Text(service, "ImagePath");
  ASSERT_GT(image.size(), 2u);
  EXPECT_EQ(image.front(), '"') << image;  // its folder holds a blank
  EXPECT_EQ(image.back(), '"') << image;
  const auto named = tqv::fs::ToNative(image.substr(1, image.size() - 2));
  ASSERT_TRUE(named) << image;
  EXPECT_TRUE(fs::equivalent(*named, installed)) << image;
  EXPECT_EQ(Text("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\QRBBUS", "EventMessageFile"), image);

  // The supervisor starts the automatic service: the installed copy runs.
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "tqv-service").string();
  info.args = {"run"};
  auto supervisor = tqv::process::Process::Start(info);
  ASSERT_TRUE(supervisor);
  const auto runs = [&] {
    for (const auto& p : tqv::process::ListProcesses())
      if (fs::path(p.nativePath).filename() == "QRBBus" && tqv::testing::RunsOnMachine(p.pid, machine_.root()))
        return fs::equivalent(p.nativePath, installed);
    return false;
  };
  const bool ran = tqv::testing::WaitUntil(runs, 30000);
  ::kill(static_cast<pid_t>(supervisor->id()), SIGTERM);
  if (!supervisor->Wait(30000)) supervisor->Terminate(1);
  EXPECT_TRUE(ran) << tqv::testing::ReadFile(machine_.root() / "log" / "ddeserver.log");
  const tqv::testing::ProgramRun remove =
      tqv::testing::RunProgram(installed.string(), {"-remove"}, {}, 30000, installed.parent_path().string());
  EXPECT_EQ(remove.exitCode, 0) << remove.output;
}

TEST_F(InstalledPlacesTest, ARefreshKeepsThePlacesAndAMovedZonePlotterFolderGetsItsProgram) {
  const fs::path hexmire = C() / "Program Files" / "Tqv" / "Qmt" / "Hexmire";
  // A user moves the zone plotter's folder in the registry; a refresh puts the program there.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire", 0, KEY_ALL_ACCESS, &k), 0);
  const std::string moved = "C:\\Plotter";
  RegSetValueExA(k, "Hexmirepath", 0, REG_SZ, reinterpret_cast<const BYTE*>(moved.c_str()),
                 static_cast<DWORD>(moved.size() + 1));
  RegCloseKey(k);
  ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  // The build's program, its run path pointed at the machine's libraries:
  // first the way from its folder through its own route, at every depth,
  // and it runs there.
  const auto built = fs::file_size(tqv::testing::BuildBin() / "Hexmire");
  const fs::path plotter = C() / "Plotter" / "Hexmire";
  EXPECT_EQ(fs::file_size(plotter), built);
  EXPECT_EQ(tqv::process::ReadRunPath(plotter.string()).value_or("").rfind("$ORIGIN/../Plotter/../WINDOWS/SYSTEM32:", 0), 0u);
  EXPECT_EQ(tqv::testing::RunToEnd(plotter.string(), {"--help"}), 0u);
  EXPECT_EQ(fs::file_size(hexmire), built) << "the first place is kept";
  EXPECT_EQ(tqv::process::ReadRunPath(hexmire.string()).value_or("").rfind("$ORIGIN/../../../Program Files/Tqv/Qmt/../../../WINDOWS/SYSTEM32:", 0), 0u);
  // The entry made first is kept.
  const std::string entry = tqv::testing::ReadFile(machine_.root() / "applications" / "tqv-Hexmire.desktop");
  EXPECT_NE(entry.find("Program Files/Tqv/Qmt\n"), std::string::npos) << entry;

  // A folder 14 deep.
  std::string deep = "C:";
  fs::path deepNative = C();
  for (int level = 1; level <= 14; ++level) {
    deep += "\\L" + std::to_string(level);
    deepNative /= "L" + std::to_string(level);
  }
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire", 0, KEY_ALL_ACCESS, &k), 0);
  RegSetValueExA(k, "Hexmirepath", 0, REG_SZ, reinterpret_cast<const BYTE*>(deep.c_str()), static_cast<DWORD>(deep.size() + 1));
  RegCloseKey(k);
  ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  std::string up, route;
  for (int level = 1; level <= 14; ++level) {
    up += "../";
    route += "L" + std::to_string(level) + "/";
  }
  EXPECT_EQ(tqv::process::ReadRunPath((deepNative / "Hexmire").string()).value_or("").rfind(
                "$ORIGIN/" + up + route + up + "WINDOWS/SYSTEM32:", 0),
            0u);
  EXPECT_EQ(tqv::testing::RunToEnd((deepNative / "Hexmire").string(), {"--help"}), 0u);
}

}  // namespace
