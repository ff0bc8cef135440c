// The plotter's developer log: kept in the tool family's log folder, never
// in whatever folder the plotter was started from.
#include <filesystem>
#include <string>

#include "common/Reg.h"
#include "hexmire_test_support.h"
#include "platform/testing/test_files.h"

namespace hexmire::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

class DeveloperLogTest : public HexmireTest {
 protected:
  void SetUp() override {
    HexmireTest::SetUp();
    CReg reg;
    ASSERT_EQ(reg.Create(kBaseKey), 0);
    ASSERT_EQ(reg.SetString("Yes", "DeveloperStatus"), 0);
    before_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(before_);
    HexmireTest::TearDown();
  }
  fs::path before_;
};

// Started from a folder that holds a link named as the log (a person's
// file elsewhere), the plotter neither empties nor writes that file: its
// failures go into the log of the log folder.
TEST_F(DeveloperLogTest, AFailureIsLoggedInTheLogFolderNotThroughALinkInTheStartFolder) {
  const fs::path start = machine_.driveC() / "Work";
  const fs::path own = machine_.driveC() / "own.txt";
  fs::create_directories(start);
  tqv::testing::WriteFile(own, "the person's own file\n");
  fs::create_symlink(own, start / "Hexmire.log");
  fs::current_path(start);

  LogFailure("CPlotArea::OnExportRio", "C:\\Zones\\A.rio cannot be written");
  ResetHostForTests();  // the log is closed

  EXPECT_EQ(tqv::testing::ReadFile(own), "the person's own file\n");
  EXPECT_TRUE(fs::is_symlink(start / "Hexmire.log"));
  EXPECT_NE(tqv::testing::ReadFile(machine_.driveC() / "Temp" / "QMT" / "Hexmire.log")
                .find("FAILED --> CPlotArea::OnExportRio: C:\\Zones\\A.rio cannot be written\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace hexmire::testing
