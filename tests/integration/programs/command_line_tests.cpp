// The suite's programs as a person starts them from a shell: help texts,
// and the machine folder they work on, which only tqv-setup makes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/programs/run_program.h"

namespace {

namespace fs = std::filesystem;
using tqv::testing::ProgramRun;
using tqv::testing::RunProgram;

// A folder of the test's own for machines that do not exist yet.
class MachineFolderTest : public ::testing::Test {
 protected:
  fs::path Scratch() const { return machine_.root() / "scratch"; }
  tqv::testing::FreshMachine machine_;  // keeps the test's own folder and cleans it up
};

struct Invocation {
  const char* program;
  std::vector<std::string> args;  // "{}" stands for the machine folder
};

std::vector<std::string> WithFolder(const std::vector<std::string>& args, const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(a == "{}" ? folder.string() : a);
  return out;
}

const Invocation kUsers[] = {
    {"tqv-reg", {"--machine", "{}", "query", "HKLM\\SOFTWARE"}},
    {"tqv-session", {"--machine", "{}", "list"}},
    {"tqv-com", {"create", "LanguageServer.LanguageServer"}},
    {"qmd-demo", {}},
    {"Linkhub", {"-RegServer"}},
    {"QmdVkx700", {"-UnregServer"}},
};

// A mistyped machine folder, missing or an ordinary folder, is refused with
// a message that names it; nothing is made in it or for it.
TEST_F(MachineFolderTest, ProgramsRefuseAFolderThatIsNotAMachine) {
  const fs::path missing = Scratch() / "no-such-machine";
  const fs::path ordinary = Scratch() / "ordinary";
  fs::create_directories(ordinary);
  for (const fs::path& folder : {missing, ordinary}) {
    for (const Invocation& use : kUsers) {
      const ProgramRun run = RunProgram(use.program, WithFolder(use.args, folder), {{"TQV_MACHINE", folder.string()}});
      EXPECT_NE(run.exitCode, 0) << use.program << " " << folder;
      EXPECT_NE(run.output.find(folder.string() + " is not a machine folder"), std::string::npos)
          << use.program << ": " << run.output;
    }
    if (folder == missing) {
      EXPECT_FALSE(fs::exists(missing));
    } else {
      EXPECT_TRUE(fs::is_empty(ordinary));
    }
  }
}

// An empty machine folder (a script's unset variable) names no machine:
// the tools refuse it with exit 2 and say so, where they took it for the
// default machine (here one under XDG_DATA_HOME) and worked on that.
TEST_F(MachineFolderTest, AnEmptyMachineFolderIsRefusedNotTakenForTheDefault) {
  const fs::path dataHome = Scratch() / "data-home";
  fs::create_directories(dataHome);
  const Invocation uses[] = {
      {"tqv-session", {"--machine", "", "list"}},
      {"tqv-service", {"--machine", "", "list"}},
      {"tqv-ddeclient", {"--machine", "", "init:WRAPPER:QMT"}},
  };
  for (const Invocation& use : uses) {
    const ProgramRun run = RunProgram(use.program, use.args, {{"XDG_DATA_HOME", dataHome.string()}});
    EXPECT_EQ(run.exitCode, 2) << use.program << ": " << run.output;
    EXPECT_EQ(run.standardError.rfind(std::string(use.program) + ": --machine needs a folder\n", 0), 0u)
        << use.program << ": " << run.output;
  }
  EXPECT_TRUE(fs::is_empty(dataHome));
}

// A number typed on a tool's command line is a whole number in the tool's
// bounds, and a rule has its parts, or the tool refuses it with exit 2 and
// one line on standard error that says why, before it starts anything: a
// rule without "=" was passed over, and a number was taken as its leading
// digits ("9600x" as 9600, "1,5" as 1, "abc" as 0: a TCP port of the
// system's choosing, a bit rate without bound, no wait at all) or wrapped
// ("65536" as port 0, a time-out of 4294967296 ms as 0).
TEST_F(MachineFolderTest, ToolsRefuseAnArgumentTheyCannotTakeWhole) {
  ASSERT_EQ(RunProgram("tqv-setup", {"--machine", machine_.root().string()}).exitCode, 0);
  const fs::path info = Scratch() / "line.info";
  fs::create_directories(Scratch());
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* refusal;  // the line on standard error
  };
  const Case cases[] = {
      {"tqv-ptypair", {"--info", info.string(), "--bitrate", "9600x"},
       "tqv-ptypair: --bitrate takes a whole number from 0 to 2147483647, not '9600x'"},
      {"tqv-ptypair", {"--info", info.string(), "--bitrate", "-1"},
       "tqv-ptypair: --bitrate takes a whole number from 0 to 2147483647, not '-1'"},
      {"tqv-qrbsim", {"--info", info.string(), "--tcp", "65536"},
       "tqv-qrbsim: --tcp takes a whole number from 0 to 65535, not '65536'"},
      {"tqv-qrbsim", {"--info", info.string(), "--tcp", "abc"},
       "tqv-qrbsim: --tcp takes a whole number from 0 to 65535, not 'abc'"},
      {"tqv-qrbsim", {"--info", info.string(), "--tcp", "0", "--iec-address", "1,5"},
       "tqv-qrbsim: --iec-address takes a whole number from 0 to 2147483647, not '1,5'"},
      {"tqv-sessiond", {"--idle-ms", "10abc"},
       "tqv-sessiond: --idle-ms takes a whole number from 0 to 2147483647, not '10abc'"},
      {"tqv-ddeclient", {"sleep:5x"},
       "tqv-ddeclient: step 'sleep:5x' takes a whole number from 0 to 2147483647, not '5x'"},
      {"tqv-ddeclient", {"sleep:1", "count:VALUE:1,5"},
       "tqv-ddeclient: step 'count:VALUE:1,5' takes a whole number from 0 to 1000000000, not '1,5'"},
      {"tqv-ddeclient", {"init:APP:TOPIC:20s"},
       "tqv-ddeclient: step 'init:APP:TOPIC:20s' takes a whole number from 0 to 2147483647, not '20s'"},
      {"tqv-ddeclient", {"use:0"}, "tqv-ddeclient: step 'use:0' takes a whole number from 1 to 2147483647, not '0'"},
      {"tqv-session", {"send", "1", "WM_NULL", "--timeout", "4294967296"},
       "tqv-session: --timeout takes a whole number from 0 to 4294967295, not '4294967296'"},
      {"qmtstart-driver", {"--no-start", "answers:x"},
       "qmtstart-driver: step 'answers:x' takes a whole number from 0 to 1000000000, not 'x'"},
      {"qmtstart-driver", {"--no-start", "sleep:-1"},
       "qmtstart-driver: step 'sleep:-1' takes a whole number from 0 to 2147483647, not '-1'"},
      {"qmtview-demo", {"--group", "2x"}, "qmtview-demo: --group takes a whole number from 0 to 2147483647, not '2x'"},
      {"krt731-fake", {"KM_HELLO=start,KM_DONE#2x=stop", "-"},
       "krt731-fake: rule 'KM_DONE#2x=stop' takes a whole number from 1 to 2147483647, not '2x'"},
      {"krt731-fake", {"KM_HELLO", "-"}, "krt731-fake: rule 'KM_HELLO' is not <message>=<action>[+...]"},
      {"vkx700-gen", {"--synthetic", "10x", "--name", "M", "--out", info.string()},
       "vkx700-gen: --synthetic takes a whole number from 1 to 1000000, not '10x'"},
      {"vkx700-gen", {"--synthetic", "4294967297", "--name", "M", "--out", info.string()},
       "vkx700-gen: --synthetic takes a whole number from 1 to 1000000, not '4294967297'"},
      {"tqv-session", {"post", "1", "WM_NULL", "99999999999999999999"},
       "usage: tqv-session [--machine DIR] list [--all]"},
      {"tqv-session", {"post", "1", "WM_NULL", "--5"}, "usage: tqv-session [--machine DIR] list [--all]"},
      {"tqv-session", {"ui", "list", "--pid", "4294967297"}, "tqv-session ui: list --pid needs a process id"},
      {"tqv-session", {"ui", "find", "class:NoSuchClass", "--timeout", "4294967297"},
       "tqv-session ui: --timeout needs milliseconds"},
  };
  for (const Case& c : cases) {
    std::string what = c.program;
    for (const std::string& a : c.args) what += " " + a;
    const ProgramRun run = RunProgram(c.program, c.args, {{"TQV_MACHINE", machine_.root().string()}}, 10000);
    EXPECT_EQ(run.exitCode, 2) << what << (run.exitCode == -1 ? ": still running after 10 s" : "") << ": "
                               << run.output;
    EXPECT_EQ(run.standardError.substr(0, run.standardError.find('\n')), c.refusal) << what << ": " << run.output;
    EXPECT_EQ(run.standardOutput, "") << what << " ran a step";
    EXPECT_FALSE(fs::exists(info)) << what << " started its line";
    fs::remove_all(info);
  }
}

// The names and sizes of every entry below a folder, with their write
// times: what a program that does nothing leaves as it was.
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    out[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

// The programs that work in their current folder (a job file there, a
// result file beside it) refuse a folder that is not a machine with its
// message and exit code 2 before they read or write anything there.
TEST_F(MachineFolderTest, ProgramsOfAWorkFolderRefuseBeforeWritingThere) {
  const fs::path missing = Scratch() / "no-such-machine";
  const fs::path work = Scratch() / "work";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* jobFile;  // left in the work folder as a caller leaves it
  };
  const Case cases[] = {
      {"Distmill", {}, "KLF_CONV.INI"},
      {"Telvix", {"D"}, "MODEM.INI"},
      {"Telvix", {"H"}, "MODEM.INI"},
  };
  for (const Case& c : cases) {
    fs::remove_all(work);
    fs::create_directories(work);
    tqv::testing::WriteFile(work / c.jobFile,
                            "[Job]\r\nInputFile=FAULT.CFG\r\nInputType=1\r\nOutputFile=OUT\r\nOutputType=2\r\n");
    const auto before = Entries(work);
    const ProgramRun run = RunProgram(c.program, c.args, {{"TQV_MACHINE", missing.string()}}, 10000, work.string());
    const std::string what = std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]);
    EXPECT_EQ(run.exitCode, 2) << what << ": " << run.output;
    EXPECT_NE(run.standardError.find(missing.string() + " is not a machine folder"), std::string::npos)
        << what << ": " << run.output;
    EXPECT_EQ(Entries(work), before) << what << " wrote into its folder";
    EXPECT_FALSE(fs::exists(missing)) << what;
  }
}

// Only tqv-setup makes a machine; the others then work on it.
TEST_F(MachineFolderTest, OnlyTqvSetupMakesAMachine) {
  const fs::path made = Scratch() / "new-machine";
  const ProgramRun setup = RunProgram("tqv-setup", {"--machine", made.string()});
  ASSERT_EQ(setup.exitCode, 0) << setup.output;
  EXPECT_TRUE(fs::exists(made / "drives.map"));
  const ProgramRun query = RunProgram("tqv-reg", {"--machine", made.string(), "query", "HKLM\\SOFTWARE\\Varnel"});
  EXPECT_EQ(query.exitCode, 0) << query.output;
}

// The programs in the build's bin folder when the test runs: executable
// files that are no shared library (scripts included).
std::vector<fs::path> BuiltPrograms() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(tqv::testing::BuildBin())) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.find(".so") != std::string::npos) continue;
    if (::access(e.path().c_str(), X_OK) == 0) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Help is asked for, not a mistake: every program in build/bin answers
// "--help" and "-h" with its usage on standard output and exit 0, and does
// nothing else (the bound only tells an answer from a program that waits
// for something: a Python test server's start alone took over 5 s on a
// loaded machine): nothing on standard error, no file in
// its current folder or in the machine (no instance named "--help", no
// printed page), no window, no process left running (no session started).
TEST_F(MachineFolderTest, EveryBuiltProgramAnswersHelpAndDoesNothingElse) {
  ASSERT_EQ(RunProgram("tqv-setup", {"--machine", machine_.root().string()}).exitCode, 0);
  const std::vector<fs::path> programs = BuiltPrograms();
  // The folder is found: the suite's programs are there.
  ASSERT_GT(programs.size(), 30u) << tqv::testing::BuildBin();
  // The current folder lies outside the machine, whose entries are watched.
  std::string folder = (fs::temp_directory_path() / "tqv-help-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path work = folder;
  for (const fs::path& program : programs) {
    for (const char* ask : {"--help", "-h"}) {
      const std::string what = program.filename().string() + " " + ask;
      const auto machineBefore = Entries(machine_.root());
      const ProgramRun run =
          RunProgram(program.string(), {ask}, {{"TQV_MACHINE", machine_.root().string()}}, 30000, work.string());
      EXPECT_EQ(run.exitCode, 0) << what << (run.exitCode == -1 ? ": did not end within 30 s" : "") << ": "
                                 << run.output;
      std::string lower = run.standardOutput;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(lower.find("usage:"), std::string::npos) << what << " printed: " << run.output;
      EXPECT_EQ(run.standardError, "") << what;
      std::vector<std::string> left;
      for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root())) {
        left.push_back(p.nativePath);
        ::kill(static_cast<pid_t>(p.pid), SIGKILL);
      }
      EXPECT_EQ(left, std::vector<std::string>{}) << what << " left processes running";
      if (!left.empty())
        tqv::testing::WaitUntil([&] { return tqv::testing::AllMachineProcesses(machine_.root()).empty(); }, 5000);
      std::vector<std::string> made;
      for (const auto& e : fs::directory_iterator(work)) made.push_back(e.path().filename().string());
      EXPECT_EQ(made, std::vector<std::string>{}) << what << " made files in its current folder";
      for (const auto& e : fs::directory_iterator(work)) fs::remove_all(e.path());
      const auto machineAfter = Entries(machine_.root());
      std::vector<std::string> changed;
      for (const auto& [path, state] : machineAfter)
        if (!machineBefore.count(path) || machineBefore.at(path) != state) changed.push_back(path);
      for (const auto& [path, state] : machineBefore)
        if (!machineAfter.count(path)) changed.push_back(path + " (gone)");
      EXPECT_EQ(changed, std::vector<std::string>{}) << what << " changed the machine";
    }
  }
  fs::remove_all(work);
  const ProgramRun option = RunProgram("qmd-demo", {"--bogus"}, {{"TQV_MACHINE", machine_.root().string()}});
  EXPECT_EQ(option.exitCode, 2) << option.output;
}

}  // namespace
