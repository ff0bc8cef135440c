// OPTIONS in-process: the KRT-FLAG and KRT-FSEL functions, one or two
// requests, Kelcom.mfu and Selupl.mfu, and the failures.
#include <functional>

#include "kelcom/OptionsCommand.h"
#include "kelcom/tests/command_fixture.h"

namespace kelcom::testing {
namespace {

using BoxList = std::vector<std::pair<std::string, std::string>>;

// SetUp runs OPTIONS' preparation once so the unit is registered and its terminal folder exists
// before codes.txt, the values the terminal answers, is written there.
class OptionsTest : public KelcomCommandTest {
 protected:
  void SetUp() override {
    KelcomCommandTest::SetUp();
    // The terminal's option flags (01O1, 01O2 of KRT-FLAG; 02O1 of KRT-FSEL).
    {
      COptionsCommand register_(Args("OPTIONS"));
      ASSERT_FALSE(register_.HasError()) << ::testing::PrintToString(BoxTexts());
    }
    tqv::testing::WriteFile(TerminalOf() / "codes.txt", "01O1\t1\n01O2\t0\n02O1\t1\n");
  }
  bool Options(const std::string& control = "") { return RunVerb<COptionsCommand>("OPTIONS", kUnit1, control); }
  std::string Mfu(const char* name) { return tqv::testing::ReadFile(Unit() / name); }
};

// Selupl.mfu starts as "older" so the test can show the second request replaced it.
TEST_F(OptionsTest, WithAKrtFselLineBothFunctionsAreReadInTwoRequests) {
  tqv::testing::WriteFile(Unit() / "Selupl.mfu", "older");
  ASSERT_TRUE(Options()) << ::testing::PrintToString(BoxTexts());
  // First line: the text of the answer stream named last.
  EXPECT_EQ(Mfu("Kelcom.mfu"), "0\n01\tO1\t1\n01\tO2\t0\n01\tS1\t1\n");
  EXPECT_EQ(Mfu("Selupl.mfu"), "02\tO1\t1\n02\tS1\t0\n");
  // NrofPackets is called once with the codes of both requests together, 2 plus 1; the transcript
  // shows that total for each request.
  EXPECT_EQ(Record().packets, std::vector<long>{3});
  EXPECT_EQ(Transcript(),
            "Connect\nRead codes (packets 3): 01O1, 01O2\nRead codes (packets 3): 02O1\nDisConnect\n");
  EXPECT_TRUE(BoxTexts().empty());
}

// The KRT-FSEL line counts only as an exact, case-sensitive line: lower case and a longer name
// both leave one request.
TEST_F(OptionsTest, WithoutItOneRequestAndSeluplStaysAsItWas) {
  struct Case {
    const char* what;
    const char* lst;
  };
  for (const Case& c : {Case{"no KRT-FSEL line", "KRT670\n"}, Case{"krt-fsel in lower case", "KRT670\nkrt-fsel\n"},
                        Case{"KRT-FSEL followed by more", "KRT670\nKRT-FSELX\n"}}) {
    WriteModuleFile("ldtrm1.lst", c.lst);
    tqv::testing::WriteFile(Unit() / "Selupl.mfu", "older");
    std::filesystem::remove(TerminalOf() / "transcript.txt");
    Record() = LinkhubRecord();
    ASSERT_TRUE(Options()) << c.what;
    EXPECT_EQ(Mfu("Kelcom.mfu"), "0\n01\tO1\t1\n01\tO2\t0\n01\tS1\t1\n") << c.what;
    EXPECT_EQ(Mfu("Selupl.mfu"), "older") << c.what;
    EXPECT_EQ(Record().packets, std::vector<long>{2}) << c.what;
    EXPECT_EQ(Transcript(), "Connect\nRead codes (packets 2): 01O1, 01O2\nDisConnect\n") << c.what;
  }
  // A flag file with read codes only: no write lines.
  WriteModuleFile("Krt-Flag.cnf", "UNIT : \"KRT670\"\nCOMMAND\n CODE \"01O2\"\n ACCESS \"R\"\nEND\n");
  ASSERT_TRUE(Options());
  EXPECT_EQ(Mfu("Kelcom.mfu"), "0\n01\tO2\t0\n");
}

// KRT-FLAG counts only upper case and not in the last record of choices.dsc; KRT-FSEL in the last
// record fails the same way with its own boxes.
TEST_F(OptionsTest, AFunctionTypeOnlyTheLastRecordHasIsNotMapped) {
  const BoxList notMapped = {{"ERROR in Kelcom (options)", "KRT-FLAG not mapped to an MXX"},
                             {"ERROR in Kelcom (options)", "Error in makekelcom function"}};
  struct Case {
    const char* what;
    const char* choices;
    BoxList boxes;
  };
  const Case cases[] = {
      {"KRT-FLAG only as the last record", "2 u001\nM01,KRT670 DIST a\nM04,KRT670 KRT-FLAG b\n", notMapped},
      {"no KRT-FLAG", "1 u001\nM01,KRT670 DIST a\n", notMapped},
      {"krt-flag in lower case does not count", "3 u001\nM04,KRT670 krt-flag a\nM05,KRT670 KRT-FSEL b\nM06,KRT670 CTRL c\n",
       notMapped},
      {"KRT-FSEL only as the last record", "2 u001\nM04,KRT670 KRT-FLAG a\nM05,KRT670 KRT-FSEL b\n",
       {{"ERROR in Kelcom (options)", "KRT-FSEL not mapped to an MXX"},
        {"ERROR in Kelcom (options)", "Error calling make_selupl"}}},
  };
  for (const Case& c : cases) {
    tqv::testing::WriteFile(Unit() / "choices.dsc", c.choices);
    std::filesystem::remove(Unit() / "Kelcom.mfu");
    tqv::ui::automation::Begin();
    EXPECT_FALSE(Options()) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    // A failed mapping leaves no Kelcom.mfu behind.
    EXPECT_FALSE(std::filesystem::exists(Unit() / "Kelcom.mfu")) << c.what;
  }
}

TEST_F(OptionsTest, FailuresOfTheFilesAndOfTheLine) {
  const std::string title = "ERROR in Kelcom (options)";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* control;
    BoxList boxes;
  };
  const auto unit = Unit();
  const Case cases[] = {
      {"no value file for the flags' write codes", [&] { std::filesystem::remove(unit / "M04" / "values.val"); }, "",
       {{title, "Unable to open values.val file\nMnumber = M04"}, {title, "Error in makekelcom function"}}},
      {"no ldtrm1.lst", [&] { std::filesystem::remove(Module() / "ldtrm1.lst"); }, "",
       {{title, "Unable to open Ldtrm1.lst file"}}},
      {"Kelcom.mfu cannot be written", [&] { std::filesystem::create_directories(unit / "Kelcom.mfu"); }, "",
       {{title, "Unable to create storagefile in store command"}, {title, "ERROR store place3"}}},
      {"a line lost at the second request", nullptr, "FailAfter=1\n",
       {{title, "The connection to the terminal was lost."}}},
  };
  for (const Case& c : cases) {
    // The sample is installed again so each case undoes the previous one's damage.
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    // remove_all because one case leaves a folder named Kelcom.mfu.
    std::filesystem::remove_all(unit / "Kelcom.mfu");
    if (c.spoil) c.spoil();
    tqv::ui::automation::Begin();
    EXPECT_FALSE(Options(c.control)) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    std::filesystem::remove(TerminalOf() / "control.txt");
  }
}

}  // namespace
}  // namespace kelcom::testing
