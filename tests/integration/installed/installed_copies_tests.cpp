// Programs installed by tqv-setup and copied by a person into other folders
// of the machine: a person puts the installed Bundlex beside Distmill or the
// evaluator in a start folder of their own (C:\WORK, or a deeper one). The
// copy loads no library until set-up has been run on the machine (Distmill
// says so); then a BINARY conversion run from there is made by that copy
// with the machine's libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tools/tqv-setup/tests/run_setup.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace {

namespace fs = std::filesystem;

class InstalledCopiesTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  fs::path C() const { return machine_.driveC(); }
  fs::path Evaluator() const { return C() / "Program Files" / "Tqv" / "Krt740" / "TQV" / "ZENTRIX"; }
};

TEST_F(InstalledCopiesTest, TheInstalledBundlexCopiedIntoAnyFolderConvertsABinaryJobThereOnceSetUpHasRun) {
  zx_testing::ComtradeShape shape;
  shape.binary = true;
  struct Case {
    const char* folder;   // a start folder of the person's (below C:)
    bool distmillCopied;  // Distmill copied there too, else the installed one runs there
  } cases[] = {{"WORK", false}, {"A/B", true}};
  for (const Case& c : cases) {
    const fs::path start = C() / c.folder;
    fs::create_directories(start / "Out");
    fs::copy_file(Evaluator() / "Bundlex", start / "Bundlex");
    if (c.distmillCopied) fs::copy_file(Evaluator() / "Distmill", start / "Distmill");
    tqv::testing::WriteFile(start / "REC.CFG", zx_testing::ComtradeCfg(shape));
    tqv::testing::WriteFile(start / "REC.DAT", zx_testing::ComtradeDat(shape));
    std::string folder = std::string("C:\\") + c.folder;
    for (char& ch : folder)
      if (ch == '/') ch = '\\';
    tqv::testing::WriteFile(start / "KLF_CONV.INI", "[CONVERT]\r\nINPUT_FILE=rec.cfg\r\nINPUT_PATH=" + folder +
                                                        "\r\nINPUT_TYPE=2\r\nOUTPUT_FILE=out.zth\r\nOUTPUT_PATH=" +
                                                        folder + "\\Out\r\nOUTPUT_TYPE=1\r\n");
    const fs::path distmill = c.distmillCopied ? start / "Distmill" : Evaluator() / "Distmill";
    const auto convert = [&] {
      auto run = tqv::testing::StartAsAPersonDoes(machine_.root(), distmill, start);
      EXPECT_TRUE(run && run->Wait(60000)) << c.folder;
      return run ? run->ExitCode() : 1000u;
    };
    if (!c.distmillCopied) {
      EXPECT_NE(convert(), 0u) << c.folder;
      EXPECT_NE(tqv::testing::ReadFile(start / "KLF_ERR.LOG").find("Bundlex.exe did not start (exit code 127)"),
                std::string::npos)
          << c.folder << ": " << tqv::testing::ReadFile(start / "KLF_ERR.LOG");
    } else {
      EXPECT_EQ(convert(), 127u) << c.folder;
    }
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    EXPECT_EQ(convert(), 0u) << c.folder << ": " << tqv::testing::ReadFile(start / "KLF_ERR.LOG");
    EXPECT_EQ(tqv::testing::FileNames(start / "Out"), (std::set<std::string>{"OUT.ZTH", "OUT.ZTX"})) << c.folder;
    EXPECT_NE(tqv::testing::ReadFile(start / "Bundlex.ini").find("ZipMode=3"), std::string::npos) << c.folder;
  }
}

}  // namespace
