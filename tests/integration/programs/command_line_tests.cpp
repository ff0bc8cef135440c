// The suite's programs as a person starts them from a shell: help texts,
// and the machine folder they work on, which only tqv-setup makes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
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

// Only tqv-setup makes a machine; the others then work on it.
TEST_F(MachineFolderTest, OnlyTqvSetupMakesAMachine) {
  const fs::path made = Scratch() / "new-machine";
  const ProgramRun setup = RunProgram("tqv-setup", {"--machine", made.string()});
  ASSERT_EQ(setup.exitCode, 0) << setup.output;
  EXPECT_TRUE(fs::exists(made / "drives.map"));
  const ProgramRun query = RunProgram("tqv-reg", {"--machine", made.string(), "query", "HKLM\\SOFTWARE\\Varnel"});
  EXPECT_EQ(query.exitCode, 0) << query.output;
}

// Help is asked for, not a mistake: every program of the suite answers
// "--help" and "-h" with its usage on standard output and exit 0, and does
// nothing else: no window, no log or job file in its current folder, no
// instance named "--help", no set-up.
TEST_F(MachineFolderTest, HelpPrintsUsageAndDoesNothing) {
  const char* const kPrograms[] = {
      // deliverables
      "Zentrix", "Hexmire", "Blockseek", "Movan", "MovanEarlier", "Bundlex", "Distmill", "Reaper", "QmtStart",
      "QmtStarter", "Kelcom", "QRBBus", "QmtClient", "QmdVkx700", "Linkpane", "prjQMTSynchronizer",
      // stand-ins and tools
      "Linkhub", "LanguageServer", "Messenger", "Dorvix", "Telvix", "UpdateQMTInstance", "TrimoraRelease",
      "tqv-session", "qmd-demo", "tqv-reg", "tqv-com", "tqv-setup", "tqv-service", "tqv-ddeclient"};
  const fs::path work = Scratch() / "work";
  fs::create_directories(work);
  for (const char* program : kPrograms) {
    for (const char* ask : {"--help", "-h"}) {
      const ProgramRun run =
          RunProgram(program, {ask}, {{"TQV_MACHINE", machine_.root().string()}}, 30000, work.string());
      EXPECT_EQ(run.exitCode, 0) << program << " " << ask << ": " << run.output;
      std::string lower = run.output;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(lower.find("usage:"), std::string::npos) << program << " " << ask << ": " << run.output;
      EXPECT_TRUE(fs::is_empty(work)) << program << " " << ask << " left " << fs::directory_iterator(work)->path();
      for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
    }
  }
  EXPECT_FALSE(fs::exists(machine_.driveC() / "Program Files"));  // no set-up, no instance
  const ProgramRun option = RunProgram("qmd-demo", {"--bogus"}, {{"TQV_MACHINE", machine_.root().string()}});
  EXPECT_EQ(option.exitCode, 2) << option.output;
}

}  // namespace
