#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/gdi/gdi.h"
#include "platform/print/print.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/testing/command_output.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/test_files.h"
#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"
#include "platform/testing/fresh_machine.h"
#include "tools/tqv-setup/setup_steps.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace fs = std::filesystem;

namespace {

const char* kBase = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

class SetupTest : public tqv::testing::MachineTest {
 protected:
  // Runs tqv-setup on this test's machine; its exit code.
  DWORD RunSetup() { return tqv::testing::RunSetup(machine_.root()); }
  std::string ReadString(const char* key, const char* name) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != 0) return "<no key>";
    char buf[512];
    DWORD size = sizeof buf, type = 0;
    LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (r != 0) return "<missing>";
    return std::string(buf);
  }
  void WriteString(const char* key, const char* name, const std::string& value) {
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k), 0);
    ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              0);
    RegCloseKey(k);
  }
};

TEST_F(SetupTest, CreatesTheMachineAndARefreshKeepsWhatAUserChanged) {
  ASSERT_EQ(RunSetup(), 0u);
  fs::path c = machine_.driveC();
  EXPECT_TRUE(fs::is_directory(c / "Program Files" / "Tqv" / "Qmt" / "Instances"));
  EXPECT_TRUE(fs::is_directory(c / "Program Files" / "Tqv" / "Modules" / "VKx700"));
  const fs::path movan = c / "Program Files" / "Tqv" / "Krt740" / "TQV" / "MOVAN";
  EXPECT_TRUE(fs::is_directory(movan / "DATA"));
  EXPECT_NE(tqv::testing::ReadFile(movan / "MESSAGE.044").find("\n999 "), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat((c / "Temp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(machine_.root() / "drives.map"));
  char sections[64];
  DWORD n = GetProfileStringA(nullptr, nullptr, "", sections, sizeof sections);
  EXPECT_EQ(std::string(sections, n + 1), std::string("windows\0devices\0\0", 17));

  EXPECT_EQ(ReadString(kBase, "Language"), "en");
  EXPECT_EQ(ReadString(kBase, "DeveloperStatus"), "No");
  EXPECT_EQ(ReadString(kBase, "InstanceDir"), "C:\\Program Files\\Tqv\\Qmt\\");
  // The parameter tool's values name its one folder.
  EXPECT_EQ(ReadString(kBase, "EnvironmentPath"), "C:\\Program Files\\Tqv\\Qmt\\QmtEnv.ini");
  EXPECT_EQ(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire", "Hexmirepath"), "C:\\Program Files\\Tqv\\Qmt");
  EXPECT_EQ(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", "InstalledDir"), "C:\\Program Files\\Tqv\\Krt740");
  EXPECT_NE(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", "Version"), "<missing>");
  EXPECT_EQ(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\Tml", "OPCServerPath"), "C:\\Program Files\\Tqv\\Krt740\\OPC");
  HKEY bridge;  // the IEC 61850 bridge the upload program creates
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{60ECC97B-7D1C-48C9-9698-4679F619E8B1}\\InprocServer32", 0,
                          KEY_READ, &bridge),
            0);
  RegCloseKey(bridge);
  // The port map holds the computer's serial devices (none on many machines).
  EXPECT_EQ(tqv::serial::PortMappings().size(), tqv::serial::ComputerSerialDevices().size());
  HKEY portMap;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, tqv::serial::kPortMapKey, 0, KEY_READ, &portMap), 0);
  RegCloseKey(portMap);
  HKEY k;
  // (Modules holds the installed sample module, see outside/paramdb/tests.)
  // The configuration tool's key holds only its application key, with the
  // folder its installer writes: the one it shares with Movan.
  const struct {
    const char* key;
    DWORD subKeys, values;
  } keys[] = {{"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances", 0, 0},
              {"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt", 1, 0},
              {"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", 0, 1}};
  for (const auto& key : keys) {
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.key, 0, KEY_READ, &k), 0) << key.key;
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(subKeys, key.subKeys) << key.key;
    EXPECT_EQ(values, key.values) << key.key;
    RegCloseKey(k);
  }
  EXPECT_EQ(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir"), "C:\\Program Files\\Tqv\\Krt740");

  // A user changes a value, removes another, adds a setting to win.ini and
  // removes a folder; the refresh restores only what is missing.
  WriteString(kBase, "Language", "de");
  WriteString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir", "C:\\KRT");
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBase, 0, KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(RegDeleteValueA(k, "DeveloperStatus"), 0);
  RegCloseKey(k);
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "PDF Printer"));
  fs::remove_all(c / "Program Files" / "Tqv" / "Qmt" / "VKx700");
  std::string winIni;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\WINDOWS\\win.ini", winIni));

  ASSERT_EQ(RunSetup(), 0u);
  EXPECT_EQ(ReadString(kBase, "Language"), "de");
  EXPECT_EQ(ReadString(kBase, "DeveloperStatus"), "No");
  EXPECT_EQ(ReadString("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir"), "C:\\KRT");
  EXPECT_TRUE(fs::is_regular_file(c / "Program Files" / "Tqv" / "Qmt" / "VKx700" / "Hexmirezones.ini"));
  std::string after;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\WINDOWS\\win.ini", after));
  EXPECT_EQ(after, winIni);
}

TEST_F(SetupTest, SerialDevicesGetTheFreeComNumbersAndMappingsStay) {
  ASSERT_TRUE(tqv::serial::MapPort("/dev/pts/9", "COM1"));
  ASSERT_TRUE(tqv::serial::MapPort("/dev/ttyUSB0", "COM7"));
  auto r = tqv::setup::MapSerialDevices({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"});
  EXPECT_TRUE(r.ok) << r.summary;
  EXPECT_EQ(tqv::serial::DeviceOfPort("COM1"), "/dev/pts/9");
  EXPECT_EQ(tqv::serial::DeviceOfPort("COM2"), "/dev/ttyS0");
  EXPECT_EQ(tqv::serial::DeviceOfPort("COM3"), "/dev/ttyS1");
  EXPECT_EQ(tqv::serial::DeviceOfPort("COM7"), "/dev/ttyUSB0");
  EXPECT_EQ(r.summary, "SERIALCOMM kept, added 2 values, kept 1");
  // Again: nothing changes.
  EXPECT_EQ(tqv::setup::MapSerialDevices({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"}).summary,
            "SERIALCOMM kept, added 0 values, kept 3");
  EXPECT_EQ(tqv::serial::PortMappings().size(), 4u);
}

// What set-up prints and its exit code, run on the machine folder `folder`.
std::string SetupOutput(const fs::path& folder) {
  return tqv::testing::CommandOutput("'" + (tqv::testing::BuildBin() / "tqv-setup").string() + "' --machine '" +
                                     folder.string() + "' 2>&1; echo \"exit $?\"");
}

// Every path below a folder.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(e.path().string());
  return out;
}

// A folder set-up cannot use is refused before anything is made: the
// reason, exit 1, and not one folder or file made on the way to it.
TEST(SetupRefusal, AFolderSetUpCannotUseIsRefusedAtOnceAndNothingIsMade) {
  std::string made = (fs::temp_directory_path() / "tqv-refused-XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const fs::path scratch = made;
  tqv::testing::WriteFile(scratch / "file", "a file, not a folder");
  fs::create_directories(scratch / "other" / "c" / "WINDOWS" / "SYSTEM32");
  fs::path deep = scratch / "deep";
  while (deep.string().size() < 3900) deep /= std::string(200, 'd');
  const std::set<std::string> before = Tree(scratch);
  const struct {
    const char* name;
    fs::path folder;
    std::string why;
  } cases[] = {
      {"a folder name too long", scratch / "a" / std::string(256, 'n') / "m",
       " has 256 characters; the system allows 255; nothing was made\nexit 1\n"},
      {"a path too long", deep / "m",
       " a path of drive C: adds, the machine's paths would be longer than the system allows (4095); nothing was "
       "made\nexit 1\n"},
      {"in another machine's drive C:", scratch / "other" / "c" / "Machines" / "m",
       ": " + (scratch / "other" / "c").string() +
           " holds WINDOWS/SYSTEM32 above the machine's drive C: (another machine's system folder), whose libraries "
           "the machine's programs could load; nothing was made\nexit 1\n"},
      {"below a file", scratch / "file" / "m",
       ": " + (scratch / "file").string() + " is not a folder; nothing was made\nexit 1\n"},
  };
  for (const auto& c : cases) {
    const std::string out = SetupOutput(c.folder);
    EXPECT_EQ(out.rfind("tqv-setup: no machine can be made in " + c.folder.string() + ": ", 0), 0u) << c.name << ": " << out;
    EXPECT_TRUE(out.ends_with(c.why)) << c.name << ": " << out;
    EXPECT_EQ(Tree(scratch), before) << c.name;
  }
  fs::remove_all(scratch);
}

// An empty "--machine" (a script's unset variable) names no folder: it is
// refused, and no machine is made or refreshed where set-up goes without
// one (here under XDG_DATA_HOME).
TEST(SetupRefusal, AnEmptyMachineFolderIsRefusedAndNoDefaultMachineIsMade) {
  std::string made = (fs::temp_directory_path() / "tqv-empty-XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const fs::path dataHome = made;
  for (const char* machine : {"--machine ''", "--machine="}) {
    SCOPED_TRACE(machine);
    const std::string out = tqv::testing::CommandOutput("env -u TQV_MACHINE XDG_DATA_HOME='" + dataHome.string() +
                                                        "' '" + (tqv::testing::BuildBin() / "tqv-setup").string() +
                                                        "' " + machine + " 2>&1; echo \"exit $?\"");
    EXPECT_EQ(out, "tqv-setup: --machine needs a folder (usage: tqv-setup [--machine DIR])\nexit 2\n");
    EXPECT_TRUE(fs::is_empty(dataHome));
  }
  fs::remove_all(dataHome);
}

// Without a home folder, set-up's machine is /tmp/tqv-machine-<uid>, a name
// another user can take first in a folder every user may write in: set-up
// makes its machine there only in a folder of this user's own, and refuses
// a link or another user's folder before anything is made.
TEST(SetupRefusal, WithoutAHomeAFolderAnotherUserMayHaveMadeInTmpIsRefused) {
  const fs::path shared = "/tmp/tqv-machine-" + std::to_string(::getuid());
  if (fs::exists(fs::symlink_status(shared))) GTEST_SKIP() << shared << " exists already (this user's machine)";
  std::string made = (fs::temp_directory_path() / "tqv-stranger-XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const fs::path stranger = made;
  const struct {
    const char* name;
    std::function<bool()> plant;  // false: this user cannot plant it (no other user's folder without root)
    std::string why;
  } cases[] = {
      {"a link to another user's folder", [&] { fs::create_symlink(stranger, shared); return true; },
       "it is a symbolic link in a folder every user may write in"},
      {"another user's folder",
       [&] { return fs::create_directory(shared) && ::geteuid() == 0 && ::lchown(shared.c_str(), 65534, 65534) == 0; },
       "it belongs to another user (user id 65534) in a folder every user may write in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plant()) {
      const std::string out = tqv::testing::CommandOutput("env -u HOME -u XDG_DATA_HOME -u TQV_MACHINE '" +
                                                          (tqv::testing::BuildBin() / "tqv-setup").string() +
                                                          "' 2>&1; echo \"exit $?\"");
      EXPECT_EQ(out, "tqv-setup: no machine can be made in " + shared.string() + ": " + c.why +
                         "; nothing was made\nexit 1\n");
      EXPECT_TRUE(fs::is_empty(stranger));
      if (fs::is_directory(fs::symlink_status(shared))) {
        EXPECT_TRUE(fs::is_empty(shared));
      }
    }
    std::error_code ec;
    fs::remove_all(shared, ec);
  }
  fs::remove_all(stranger);
}

// A step that fails stops set-up with a line that names it; once what it
// names is mended, set-up run again completes the machine.
TEST_F(SetupTest, AFailingStepIsNamedAndSetUpRunAgainCompletesTheMachine) {
  // A file where the programs step makes the folder of Bundlex, which it
  // places after the libraries and the parameter tool's programs.
  const fs::path zip = machine_.driveC() / "Program Files" / "Tqv" / "Krt740" / "Zip";
  fs::create_directories(zip.parent_path());
  tqv::testing::WriteFile(zip, "in the way");
  const std::string out = SetupOutput(machine_.root());
  EXPECT_NE(out.find("\nprograms: FAILED: cannot create the folder of C:\\Program Files\\Tqv\\Krt740\\Zip\\Bundlex\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("\ntqv-setup: stopped at the step \"programs\"; the steps before it are done. Mend what it "
                            "names and run tqv-setup again: it keeps what is made and goes on from there.\nexit 1\n"))
      << out;
  EXPECT_EQ(out.find("module VKx700:"), std::string::npos) << "a step after the failed one ran";

  fs::remove(zip);
  ASSERT_EQ(RunSetup(), 0u);
  EXPECT_TRUE(fs::is_regular_file(zip / "Bundlex"));
  EXPECT_TRUE(fs::is_directory(machine_.driveC() / "Program Files" / "Tqv" / "Modules" / "VKx700"));
}

// Desktop entries on a refresh: set-up's entry of this machine stays as it
// is, set-up's entry written where the machine lay before is written again
// for this folder, and an entry a person changed is kept and named.
TEST_F(SetupTest, ARefreshWritesAgainTheDesktopEntriesOfAnEarlierFolderAndKeepsAPersonsEntry) {
  ASSERT_EQ(RunSetup(), 0u);
  const fs::path entries = machine_.root() / "applications";
  const std::string root = machine_.root().string();
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
  };
  const std::string reaper = tqv::testing::ReadFile(entries / "tqv-Reaper.desktop");
  const std::string zentrix = tqv::testing::ReadFile(entries / "tqv-Zentrix.desktop");
  const std::string movan = tqv::testing::ReadFile(entries / "tqv-Movan.desktop");
  ASSERT_NE(zentrix.find("\"TQV_MACHINE=" + root + "\""), std::string::npos) << zentrix;
  // As set-up wrote it where the machine lay before, in a folder with a "$"
  // (escaped in Exec, "\$" with its backslash doubled in the file).
  const size_t path = zentrix.find("\nPath=");
  tqv::testing::WriteFile(entries / "tqv-Zentrix.desktop",
                          replaced(zentrix.substr(0, path), root, "/old/m\\\\$1 x") +
                              replaced(zentrix.substr(path), root, "/old/m$1 x"));
  const std::string persons = movan + "X-Changed=by a person\n";
  tqv::testing::WriteFile(entries / "tqv-Movan.desktop", persons);

  const std::string out = SetupOutput(machine_.root());
  EXPECT_TRUE(out.ends_with("\nexit 0\n")) << out;
  EXPECT_EQ(tqv::testing::ReadFile(entries / "tqv-Reaper.desktop"), reaper);
  EXPECT_EQ(tqv::testing::ReadFile(entries / "tqv-Zentrix.desktop"), zentrix);
  EXPECT_EQ(tqv::testing::ReadFile(entries / "tqv-Movan.desktop"), persons);
  EXPECT_NE(out.find("(1 written again for this folder: they named the machine's earlier one)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nprograms: kept " + (entries / "tqv-Movan.desktop").string() +
                     ": changed since set-up wrote it; remove it to have set-up's written\n"),
            std::string::npos)
      << out;
}

TEST_F(SetupTest, RefusesUnknownArguments) {
  EXPECT_EQ(tqv::testing::RunToEnd((tqv::testing::BuildBin() / "tqv-setup").string(), {"--bogus"}, 10000), 2u);
}

// A fresh machine prints at once: the set-up installs a PDF printer as the
// default printer, whose documents land in the machine's spool folder.
TEST_F(SetupTest, AFreshMachinePrintsToItsDefaultPdfPrinter) {
  ASSERT_EQ(RunSetup(), 0u);
  char device[256];
  DWORD n = GetProfileStringA("windows", "device", "", device, sizeof device);
  EXPECT_EQ(std::string(device, n), "Tqv PDF Printer,winspool,PDF:");
  n = GetProfileStringA("devices", "Tqv PDF Printer", "", device, sizeof device);
  EXPECT_EQ(std::string(device, n), "winspool,PDF:");
  const std::string printer = tqv::print::DefaultPrinterName();
  ASSERT_EQ(printer, "Tqv PDF Printer");
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info;
  info.lpszDocName = "First page";
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 1000, 600);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(machine_.driveC() / "WINDOWS" / "SPOOL" / "PRINTERS"))
    if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
  ASSERT_EQ(pdfs.size(), 1u);
  std::string pdf;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(pdfs[0].string(), pdf));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");

  // A machine with a default printer of its own keeps it.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "Office,winspool,LPT1:"));
  ASSERT_TRUE(WriteProfileStringA("devices", "Tqv PDF Printer", nullptr));
  ASSERT_EQ(RunSetup(), 0u);
  EXPECT_EQ(tqv::print::DefaultPrinterName(), "Office");
  n = GetProfileStringA("devices", "Tqv PDF Printer", "", device, sizeof device);
  EXPECT_EQ(std::string(device, n), "winspool,PDF:");
}

}  // namespace

namespace {

TEST_F(SetupTest, PreparesTheBusServerAndKeepsItsPointerOnARefresh) {
  ASSERT_EQ(RunSetup(), 0u);
  fs::path c = machine_.driveC();
  EXPECT_EQ(tqv::testing::ReadFile(c / "Program Files" / "Tqv" / "QRBBus" / "QRBBUS.INI"), "[QRBBUS]\r\n");
  char file[260] = {};
  GetPrivateProfileStringA("QRBBUS", "ConfigurationFile", "", file, sizeof file, "C:\\WINDOWS\\QRBBUS.ini");
  EXPECT_STREQ(file, "C:\\Program Files\\Tqv\\QRBBus\\QRBBUS.INI");
  EXPECT_EQ(ReadString("SYSTEM\\CurrentControlSet\\Control\\Administrators", "Group"), "");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", 0,
                          KEY_READ, &k),
            0);
  RegCloseKey(k);
  // A user's own configuration file and group stay.
  ASSERT_TRUE(WritePrivateProfileStringA("QRBBUS", "ConfigurationFile", "C:\\Mine\\QRBBUS.INI", "C:\\WINDOWS\\QRBBUS.ini"));
  WriteString("SYSTEM\\CurrentControlSet\\Control\\Administrators", "Group", "tqvadmin");
  ASSERT_EQ(RunSetup(), 0u);
  GetPrivateProfileStringA("QRBBUS", "ConfigurationFile", "", file, sizeof file, "C:\\WINDOWS\\QRBBUS.ini");
  EXPECT_STREQ(file, "C:\\Mine\\QRBBUS.INI");
  EXPECT_EQ(ReadString("SYSTEM\\CurrentControlSet\\Control\\Administrators", "Group"), "tqvadmin");
}

}  // namespace
