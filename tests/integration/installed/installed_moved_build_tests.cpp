// A machine made by tqv-setup runs nothing of the build it was made from:
// set-up runs from a copy of the build's bin and share folders, the copy is
// then moved away, and the machine's programs, started as a person or the
// suite starts them (the evaluator from its desktop entry, the client
// through its starter, an upload's unpacking by Bundlex), still work and map
// no file of either build folder; every file set-up installed loads its
// libraries from the machine, and every class it registered runs a file of
// the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/process/run_path.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/session/queue.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tests/integration/installed/registry_values.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;

bool IsBelow(const fs::path& path, const fs::path& folder) {
  const std::string p = path.lexically_normal().string(), f = folder.lexically_normal().string() + "/";
  return p.rfind(f, 0) == 0;
}

class MovedBuildTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(false);
    build_ = fs::canonical(tqv::testing::BuildBin()).parent_path();
    std::string folder = (fs::temp_directory_path() / "tqv-build-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    scratch_ = folder;
    copy_ = scratch_ / "build";
    moved_ = scratch_ / "moved";
    fs::create_directories(copy_);
    for (const char* part : {"bin", "share"})
      fs::copy(build_ / part, copy_ / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto setup = tqv::testing::StartAsAPersonDoes(machine_.root(), copy_ / "bin" / "tqv-setup", scratch_,
                                                  {"--machine", machine_.root().string()});
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->Wait(120000));
    ASSERT_EQ(setup->ExitCode(), 0u);
    fs::rename(copy_, moved_);
  }
  void TearDown() override {
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
      if (auto running = tqv::process::Process::Open(p.pid)) running->Terminate(1);
    tqv::session::ResetForTests();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  // The files of the build (either one) a running process of the machine
  // maps, its program included.
  std::vector<std::string> BuildFilesInUse() {
    std::vector<std::string> out;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root())) {
      std::ifstream maps("/proc/" + std::to_string(p.pid) + "/maps");
      std::set<std::string> files = {p.nativePath};
      for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.find('/'); slash != std::string::npos) files.insert(line.substr(slash));
      for (const std::string& f : files)
        for (const fs::path& folder : {build_, copy_, moved_})
          if (IsBelow(f, folder)) out.push_back(p.nativePath + ": " + f);
    }
    return out;
  }
  fs::path C() const { return machine_.driveC(); }

  fs::path build_, scratch_, copy_, moved_;
  Client ui_;
};

TEST_F(MovedBuildTest, TheMachineRunsNothingOfTheBuildItWasMadeFrom) {
  // Every installed program and library finds its libraries in the
  // machine: the first folder of its run path that exists is the
  // machine's system folder.
  const fs::path root = fs::canonical(machine_.root());
  const fs::path system = fs::canonical(C() / "WINDOWS" / "SYSTEM32");
  int elves = 0;
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const auto runPath = tqv::process::ReadRunPath(e.path().string());
    if (!runPath) continue;
    ++elves;
    std::optional<fs::path> found;
    for (size_t at = 0; !found && at <= runPath->size();) {
      const size_t colon = std::min(runPath->find(':', at), runPath->size());
      std::string entry = runPath->substr(at, colon - at);
      if (entry.rfind("$ORIGIN", 0) == 0) entry = e.path().parent_path().string() + entry.substr(7);
      if (fs::is_directory(entry)) found = fs::canonical(entry);
      at = colon + 1;
    }
    if (found != system) outside.push_back(e.path().string() + ": " + *runPath);
  }
  EXPECT_GT(elves, 30);
  EXPECT_EQ(outside, std::vector<std::string>{});

  // Every class registration names a file of the machine.
  std::vector<std::string> foreign;
  tqv::testing::WalkTextValues(HKEY_CLASSES_ROOT, "CLSID", [&](const std::string& where, const std::string& value) {
    // The server's file: the default value of InprocServer32 or LocalServer32.
    if (!where.ends_with("Server32\\")) return;
    const auto args = tqv::process::SplitCommandLine(value);
    const auto native = args.empty() ? std::nullopt : tqv::fs::ToNative(args[0]);
    if (!native || !IsBelow(fs::weakly_canonical(*native), root)) foreign.push_back(where + " = " + value);
  });
  EXPECT_EQ(foreign, std::vector<std::string>{});

  // The evaluator from its desktop entry.
  auto evaluator = tqv::testing::StartFromDesktopEntry(machine_.root(), "Zentrix");
  ASSERT_TRUE(evaluator);
  ASSERT_TRUE(ui_.Find(WindowRef::Caption("Zentrix - Disturbance Evaluator"), 30000).ok());

  // The client through its starter: an instance made, then opened.
  const fs::path tool = C() / "Program Files" / "Tqv" / "Qmt";
  const std::string host = tqv::process::ComputerName();
  auto create = tqv::testing::StartAsAPersonDoes(machine_.root(), tool / "QmtStarter", tool,
                                                 {"Create", "M1;VKx700;VKx700;1;" + host + ";Station 1;Bay 1"});
  ASSERT_TRUE(create);
  ASSERT_TRUE(create->Wait(60000));
  EXPECT_EQ(create->ExitCode(), 0u) << tqv::testing::ReadFile(C() / "Temp" / "ui-answers.log");
  auto open = tqv::testing::StartAsAPersonDoes(machine_.root(), tool / "QmtStarter", tool,
                                               {"Open", "M1$;" + host + ";anna;en;3;11;VKx700;22;Station 1"});
  ASSERT_TRUE(open);
  const WindowRef client = WindowRef::Caption("Station 1 - Qumetra");
  ASSERT_TRUE(ui_.Find(client, 60000).ok()) << tqv::testing::ReadFile(C() / "Temp" / "ui-answers.log");

  // While both run (with the servers of the client and the broker): not one
  // file of the build is mapped.
  EXPECT_EQ(BuildFilesInUse(), std::vector<std::string>{});
  PostMessageA(ui_.Find(client, 0).value, WM_CLOSE, 0, 0);
  EXPECT_TRUE(open->Wait(30000));

  // An upload's archive unpacked by the Bundlex uploads use.
  const fs::path zip = C() / "Program Files" / "Tqv" / "Krt740" / "Zip";
  const fs::path station = C() / "Data" / "Station";
  fs::create_directories(station);
  tqv::testing::WriteFile(scratch_ / "Dist.cfg", "STATION,DEV,1999\r\n");
  tqv::testing::WriteFile(scratch_ / "Dist.dat", "1,0,5\r\n");
  ASSERT_EQ(tqv::testing::RunToEnd("/usr/bin/zip", {"-q", "-j", (station / "Dist.zip").string(),
                                                    (scratch_ / "Dist.cfg").string(), (scratch_ / "Dist.dat").string()},
                                   30000),
            0u);
  tqv::testing::WriteFile(zip / "Bundlex.ini", "ZipMode=1\r\nZipFileName=C:\\Data\\Station\\Dist.zip\r\n"
                                               "FileFilter=*.*\r\nSourceDir=Not used\r\nExtractDir=C:\\Data\\Station\r\n"
                                               "TempDir=C:\\Program Files\\Tqv\\Krt740\\Tmp\r\n");
  auto bundlex = tqv::testing::StartAsAPersonDoes(machine_.root(), zip / "Bundlex", station, {"MVN"});
  ASSERT_TRUE(bundlex);
  ASSERT_TRUE(bundlex->Wait(60000));
  EXPECT_EQ(bundlex->ExitCode(), 0u) << tqv::testing::ReadFile(zip / "Bundlex.log");
  EXPECT_EQ(tqv::testing::ReadFile(station / "Dist.dat"), "1,0,5\r\n");

  ASSERT_TRUE(ui_.Menu(WindowRef::Caption("Zentrix - Disturbance Evaluator"), "File|Exit").ok());
  EXPECT_TRUE(evaluator->Wait(20000));
}

}  // namespace
