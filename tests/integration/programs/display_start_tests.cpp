// The suite's windowed programs started where the display DISPLAY names
// cannot be opened (no X server there): a program a person started says so
// on standard error and ends with a code other than 0, whatever it would
// have done next (end at once, do a whole batch job, never make a window);
// one started without a person (as a COM server, or hidden) goes on
// without the display, and so do the programs it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "tests/integration/programs/run_program.h"

namespace {

namespace fs = std::filesystem;
using tqv::testing::ProgramRun;
using tqv::testing::RunProgram;

class DisplayStartTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Work()); }
  // The environment of a start from a person's shell: the display wanted
  // (CTest's TQV_DISPLAY=none replaced), no hidden start.
  std::vector<std::pair<std::string, std::string>> Environment(const std::string& show = "") {
    return {{"TQV_MACHINE", machine_.root().string()}, {"DISPLAY", display_}, {"TQV_DISPLAY", "x11"},
            {"TQV_SHOW_STATE", show}};
  }
  // The programs' current folder, where the batch programs leave their
  // results and logs.
  fs::path Work() const { return machine_.root() / "work"; }
  ProgramRun Run(const std::string& program, const std::vector<std::string>& args, const std::string& show = "") {
    return RunProgram(program, args, Environment(show), 30000, Work().string());
  }
  tqv::testing::FreshMachine machine_;
  const std::string display_ = tqv::testing::UnusedDisplay();
};

TEST_F(DisplayStartTest, EveryWindowedProgramAPersonStartsSaysSoAndEndsBeforeDoingAnything) {
  const std::vector<std::string> programs = {"Movan",   "MovanEarlier", "Bundlex",    "Telvix",   "Distmill",
                                             "Dorvix",  "Hexmire",      "Zentrix",    "Reaper",   "Blockseek",
                                             "Kelcom",  "QmtStarter",   "QmtStart",   "QRBBus",   "QmtClient",
                                             "prjQMTSynchronizer"};
  const std::string said = "display: cannot open display " + display_ + "; the program ends";
  for (const std::string& program : programs) {
    const ProgramRun run = Run(program, {});
    EXPECT_NE(run.exitCode, 0) << program << ": " << run.output;
    EXPECT_NE(run.exitCode, -1) << program << " did not end";
    EXPECT_NE(run.output.find(said), std::string::npos) << program << ": " << run.output;
  }
  // Telvix's result file and Distmill's error log: neither started its job.
  EXPECT_TRUE(fs::is_empty(Work()));
}

TEST_F(DisplayStartTest, AProgramStartedWithoutAPersonGoesOnWithoutTheDisplay) {
  // As a COM server's switch, or hidden: the batch programs do their job
  // (here: find nothing to do and say so in their files) as they always do,
  // and never end for the display's sake.
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* show;
    const char* leaves;
  } cases[] = {{"Telvix", {"-Embedding"}, "", "MDM-RES.TMP"}, {"Distmill", {}, "0", "KLF_ERR.LOG"}};
  for (const auto& c : cases) {
    const ProgramRun run = Run(c.program, c.args, c.show);
    EXPECT_NE(run.exitCode, -1) << c.program << " did not end";
    EXPECT_EQ(run.output.find("the program ends"), std::string::npos) << c.program << ": " << run.output;
    EXPECT_TRUE(fs::exists(Work() / c.leaves)) << c.program;
  }
}

TEST_F(DisplayStartTest, AHelpRequestIsAnsweredWithoutTheDisplay) {
  const ProgramRun run = Run("Movan", {"--help"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("usage: Movan"), std::string::npos) << run.output;
}

}  // namespace
