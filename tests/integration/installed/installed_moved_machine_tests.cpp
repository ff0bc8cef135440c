// A machine made by tqv-setup, then moved or copied as a whole as an
// administrator does it (mv, cp -a), with the machine it came from removed:
// tqv-setup run where it now lies makes it whole, and the main job's
// conversion (Distmill on the sample recording) and a program started from
// its desktop entry run there on the machine's own libraries. A machine in a
// folder whose path has 300 characters is made and runs the same way. A
// program copied alone runs only once set-up has run on its machine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/process/run_path.h"
#include "platform/session/session.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;

const WindowRef kEvaluator = WindowRef::Caption("Zentrix - Disturbance Evaluator");

bool IsBelow(const fs::path& path, const fs::path& folder) {
  return path.lexically_normal().string().rfind(folder.lexically_normal().string() + "/", 0) == 0;
}

class MovedMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* named = std::getenv("TQV_MACHINE")) before_ = named;
    tqv::session::UseInProcessBroker(false);
    std::string folder = (fs::temp_directory_path() / "tqv-moved-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    scratch_ = folder;
  }
  void TearDown() override {
    if (!used_.empty())
      for (const auto& p : tqv::testing::AllMachineProcesses(used_))
        if (auto running = tqv::process::Process::Open(p.pid)) running->Terminate(1);
    tqv::session::ResetForTests();
    if (before_) ::setenv("TQV_MACHINE", before_->c_str(), 1);
    tqv::machine::Reset();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  // A folder below the scratch folder whose path has `length` characters,
  // its first folder named `first` when given.
  fs::path PathOfLength(size_t length, char name, const std::string& first = "") const {
    std::string path = scratch_.string();
    if (!first.empty()) path += "/" + first;
    while (path.size() < length) {
      size_t part = std::min<size_t>(length - path.size() - 1, 100);
      if (length - path.size() - 1 - part == 1) --part;  // no part shorter than 2 characters after it
      path += "/" + std::string(part, name++);
    }
    return path;
  }
  // Makes the machine in root with the build's tqv-setup.
  void MakeMachine(const fs::path& root) {
    fs::create_directories(root.parent_path());
    ASSERT_EQ(tqv::testing::RunSetup(root), 0u) << root.string().size() << " characters";
  }
  // This process uses the machine in root from now on (its session for the
  // automation).
  void Use(const fs::path& root) {
    tqv::session::ResetForTests();
    ::setenv("TQV_MACHINE", root.c_str(), 1);
    tqv::machine::Reset();
    used_ = root;
  }
  static fs::path Evaluator(const fs::path& root) {
    return root / "c" / "Program Files" / "Tqv" / "Krt740" / "TQV" / "ZENTRIX";
  }

  // Set-up run again on a machine that lay in `earlier` before: it ends 0,
  // and no file of the machine names the earlier folder.
  void SetUpAgainWhereItLies(const fs::path& root, const fs::path& earlier) {
    ASSERT_EQ(tqv::testing::RunSetup(root), 0u);
    std::vector<std::string> naming;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || IsBelow(e.path(), root / "session")) continue;
      if (tqv::testing::ReadFile(e.path()).find(earlier.string()) != std::string::npos)
        naming.push_back(e.path().lexically_relative(root).string());
    }
    EXPECT_EQ(naming, std::vector<std::string>{}) << "files that name " << earlier;
    EXPECT_EQ(tqv::testing::ReadFile(root / "drives.map"), "C=c\n");
  }

  // The main job's conversion: the sample recording to the native form and
  // back to COMTRADE by the machine's Distmill, in C:\DISTMILL.
  void ExpectTheSampleConverts(const fs::path& root) {
    const fs::path work = root / "c" / "DISTMILL";
    fs::create_directories(work / "NATIVE");
    fs::create_directories(work / "COMTRADE");
    for (const char* file : {"FAULT.CFG", "FAULT.DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / file, work / file,
                    fs::copy_options::overwrite_existing);
    const struct {
      const char* job;
      const char* out;
      std::set<std::string> written;
    } steps[] = {
        {"INPUT_FILE=FAULT.CFG\r\nINPUT_PATH=C:\\DISTMILL\r\nINPUT_TYPE=2\r\n"
         "OUTPUT_FILE=FAULT.ZTH\r\nOUTPUT_PATH=C:\\DISTMILL\\NATIVE\r\nOUTPUT_TYPE=1\r\n",
         "NATIVE", {"FAULT.ZTH", "FAULT.ZTX"}},
        {"INPUT_FILE=FAULT.ZTH\r\nINPUT_PATH=C:\\DISTMILL\\NATIVE\r\nINPUT_TYPE=1\r\n"
         "OUTPUT_FILE=BACK.CFG\r\nOUTPUT_PATH=C:\\DISTMILL\\COMTRADE\r\nOUTPUT_TYPE=2\r\n",
         "COMTRADE", {"BACK.CFG", "BACK.DAT"}},
    };
    for (const auto& step : steps) {
      tqv::testing::WriteFile(work / "KLF_CONV.INI", std::string("[CONVERT]\r\n") + step.job);
      auto run = tqv::testing::StartAsAPersonDoes(root, Evaluator(root) / "Distmill", work);
      ASSERT_TRUE(run);
      ASSERT_TRUE(run->Wait(60000));
      EXPECT_EQ(run->ExitCode(), 0u) << step.out << ": " << tqv::testing::ReadFile(work / "KLF_ERR.LOG");
      EXPECT_EQ(tqv::testing::FileNames(work / step.out), step.written);
    }
  }

  // The evaluator started from its desktop entry shows its window and maps
  // no file of the scratch folder outside the machine (another machine's
  // libraries); it ends as a person ends it.
  void ExpectTheEvaluatorRunsFromItsEntry(const fs::path& root) {
    Use(root);
    auto evaluator = tqv::testing::StartFromDesktopEntry(root, "Zentrix");
    ASSERT_TRUE(evaluator);
    Client ui;
    ASSERT_TRUE(ui.Find(kEvaluator, 30000).ok());
    std::ifstream maps("/proc/" + std::to_string(evaluator->id()) + "/maps");
    std::vector<std::string> foreign;
    for (std::string line; std::getline(maps, line);)
      if (const auto slash = line.find('/'); slash != std::string::npos) {
        const fs::path file = line.substr(slash);
        if (IsBelow(file, scratch_) && !IsBelow(file, root)) foreign.push_back(file.string());
      }
    EXPECT_EQ(foreign, std::vector<std::string>{});
    ASSERT_TRUE(ui.Menu(kEvaluator, "File|Exit").ok());
    EXPECT_TRUE(evaluator->Wait(20000));
  }

  // What the loader ran `program` (a copy of Distmill) with when it answers
  // --help on the machine in root: its exit code (127: a library not found)
  // and the real paths of the files whose initialisers it called.
  struct Loaded {
    DWORD exitCode = 1000;
    std::vector<fs::path> files;
  };
  Loaded RunHelp(const fs::path& root, const fs::path& program) {
    const fs::path debug = scratch_ / "loader";
    fs::remove_all(debug);
    fs::create_directories(debug);
    tqv::process::StartInfo info;
    info.program = "/usr/bin/env";
    info.args = {"-u", "TQV_BUILD_BIN", "-u", "TQV_SESSIOND", "-u", "TQV_SOURCE_DIR", "LD_DEBUG=files",
                 "LD_DEBUG_OUTPUT=" + (debug / "out").string(), "TQV_MACHINE=" + root.string(), program.string(),
                 "--help"};
    Loaded loaded;
    auto run = tqv::process::Process::Start(info);
    EXPECT_TRUE(run && run->Wait(30000)) << program;
    if (run) loaded.exitCode = run->ExitCode();
    const std::string kInit = "calling init: ";
    for (const auto& e : fs::directory_iterator(debug)) {
      std::ifstream out(e.path());
      for (std::string line; std::getline(out, line);)
        if (const auto at = line.find(kInit); at != std::string::npos)
          loaded.files.push_back(fs::weakly_canonical(line.substr(at + kInit.size())));
    }
    return loaded;
  }

  fs::path scratch_, used_;
  std::optional<std::string> before_;
};

// The path holds what a run path or a desktop entry reads as its own (':',
// '$', blanks): set-up takes it, as nothing the loader reads names it.
TEST_F(MovedMachineTest, AMachineInAFolderOf300CharactersIsMadeAndRuns) {
  const fs::path root = PathOfLength(300, 'a', "a:b $HOME c");
  ASSERT_EQ(root.string().size(), 300u);
  MakeMachine(root);
  ExpectTheSampleConverts(root);
  ExpectTheEvaluatorRunsFromItsEntry(root);
}

// The copy runs its own libraries from the start, also while the original
// is there. Set-up on it points its drive C: at the copy, also where the
// drive map names the original's in full, as earlier set-ups wrote it, its
// desktop entries start the copy's programs, and a program a person copied
// with an earlier set-up's run path (the original's system folder in full)
// is pointed at the copy's libraries.
TEST_F(MovedMachineTest, ACopyAtALongerPathRunsItsOwnLibrariesAndSetUpMakesItWhole) {
  const fs::path original = scratch_ / "original";
  MakeMachine(original);
  const fs::path work = original / "c" / "WORK";
  fs::create_directories(work);
  fs::copy_file(Evaluator(original) / "Bundlex", work / "Bundlex");
  ASSERT_TRUE(tqv::process::SetRunPath((work / "Bundlex").string(), (original / "c" / "WINDOWS" / "SYSTEM32").string()));
  const fs::path copy = PathOfLength(400, 'k');
  fs::create_directories(copy.parent_path());
  ASSERT_EQ(tqv::testing::RunToEnd("/bin/cp", {"-a", original.string(), copy.string()}), 0u);
  {
    Use(copy);
    auto evaluator = tqv::testing::StartAsAPersonDoes(copy, Evaluator(copy) / "Zentrix", Evaluator(copy));
    ASSERT_TRUE(evaluator);
    Client ui;
    ASSERT_TRUE(ui.Find(kEvaluator, 30000).ok());
    std::ifstream maps("/proc/" + std::to_string(evaluator->id()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find(original.string() + "/"), std::string::npos) << mapped;
    EXPECT_NE(mapped.find((copy / "c" / "WINDOWS" / "SYSTEM32" / "libtqv_core.so").string()), std::string::npos);
    ASSERT_TRUE(ui.Menu(kEvaluator, "File|Exit").ok());
    EXPECT_TRUE(evaluator->Wait(20000));
  }

  tqv::testing::WriteFile(copy / "drives.map", "C=" + (original / "c").string() + "\n");
  SetUpAgainWhereItLies(copy, original);
  fs::remove_all(original);
  EXPECT_EQ(tqv::testing::RunToEnd((copy / "c" / "WORK" / "Bundlex").string(), {"--help"}), 0u);
  ExpectTheSampleConverts(copy);
  ExpectTheEvaluatorRunsFromItsEntry(copy);
}

TEST_F(MovedMachineTest, AMachineMovedToAShorterPathIsMadeWholeBySetUp) {
  const fs::path original = PathOfLength(200, 'p');
  MakeMachine(original);
  const fs::path moved = scratch_ / "m";
  fs::rename(original, moved);
  SetUpAgainWhereItLies(moved, original);
  ExpectTheSampleConverts(moved);
  ExpectTheEvaluatorRunsFromItsEntry(moved);
}

// A library planted after set-up in a system folder above the machine,
// where a way out of drive C: from a shallower copy of a program lands, or
// a search up from a copy outside the machine finds it, runs in no copy and
// not in the installed program. A copy a person puts into C:\Tools loads no
// library until set-up has been run on the machine, which repairs the
// machine whatever lies above it and points the copy at its libraries; a
// copy outside any machine never loads one.
TEST_F(MovedMachineTest, ALibraryPlantedAboveTheMachineRunsInNoCopyOfItsPrograms) {
  const fs::path root = scratch_ / "a" / "b" / "m";
  MakeMachine(root);
  const fs::path system = root / "c" / "WINDOWS" / "SYSTEM32";
  const fs::path planted = scratch_ / "WINDOWS" / "SYSTEM32";
  fs::create_directories(planted.parent_path());
  ASSERT_EQ(tqv::testing::RunToEnd("/bin/cp", {"-a", system.string(), planted.string()}), 0u);
  const fs::path tools = root / "c" / "Tools", outside = scratch_ / "x";
  for (const fs::path& folder : {tools, outside}) {
    fs::create_directories(folder);
    fs::copy_file(Evaluator(root) / "Distmill", folder / "Distmill");
  }
  const auto expectFrom = [&](const Loaded& loaded, DWORD exitCode, const fs::path& libraries, const char* what) {
    EXPECT_EQ(loaded.exitCode, exitCode) << what;
    bool core = false;
    for (const fs::path& file : loaded.files) {
      EXPECT_FALSE(IsBelow(file, planted)) << what << ": " << file;
      core = core || file == libraries / "libtqv_core.so";
    }
    EXPECT_EQ(core, !libraries.empty()) << what;
  };
  expectFrom(RunHelp(root, tools / "Distmill"), 127, {}, "a copy in C:\\Tools before set-up");
  expectFrom(RunHelp(root, outside / "Distmill"), 127, {}, "a copy outside the machine");
  expectFrom(RunHelp(root, Evaluator(root) / "Distmill"), 0, system, "the installed program");

  ASSERT_EQ(tqv::testing::RunSetup(root), 0u) << "a repair whatever lies above the machine";
  expectFrom(RunHelp(root, tools / "Distmill"), 0, system, "a copy in C:\\Tools after set-up");
  expectFrom(RunHelp(root, outside / "Distmill"), 127, {}, "a copy outside the machine after set-up");
  expectFrom(RunHelp(root, Evaluator(root) / "Distmill"), 0, system, "the installed program after set-up");
}

}  // namespace
