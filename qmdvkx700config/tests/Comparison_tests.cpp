// The comparison file: a ".zpt" whose only stream "cmp" lists the values in
// which an instance's tool values differ from its terminal values.
#include "zpt_fixture.h"

namespace {

using namespace zpttest;

class ComparisonTest : public ZptTest {
 protected:
  void SetUp() override {
    ZptTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Create("T1"), S_OK) << TakeError();
    tree_ = ComPtr<TreeDatabase>::Adopt(cfgtest::NewObject<TreeDatabase>(IID_IUnknown));
    tree_->info[3] = Variant::Str(u"1");
    tree_->info[4] = Table({{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "2"}, {"6", "1"}, {"7", "1"},
                            {"8", "1"}, {"9", "1"}},
                           2);
    tree_->elements = {{"11", {"Basic", "10"}}, {"10", {"Protection", "1"}}, {"1", {"Terminal", "0"}}};
    tree_->params = {
        {"1", {"Current", "", "", "Leaf1", "11"}}, {"2", {"Mode", "SG1", "", "Leaf2", "11"}},
        {"3", {"Pickup", "", "A", "Leaf3", "11"}}, {"5", {"Hidden", "", "", "Leaf5", "11"}},
        {"6", {"Delay", "", "", "Leaf6", "11"}},   {"7", {"Name", "", "", "Leaf7", "11"}},
        {"8", {"Level", "", "A", "Leaf8", "11"}},  {"9", {"Extra", "", "", "Leaf9", "11"}},
    };
    tree_->switchGroups["SG1"] = {{"0", "Off"}, {"1", "On"}};
    Revoke(databaseCookie_);
    databaseCookie_ = Register(CLSID_ParamDatabase, tree_.Get(), CLSCTX_INPROC_SERVER);
    WriteFile(File("T1", ".opt"), "VKx700 options\r\n1\tBASIC\t1\r\n2\tEXTRA\t0\r\n");
    WriteFile(File("T1", ".op_"), "VKx700 virtual flags\r\n");
    SetFolder();
    ASSERT_EQ(Config()->put_WriteFileFlag(1), S_OK);
  }
  ComPtr<TreeDatabase> tree_;
};

TEST_F(ComparisonTest, ListsEveryDifferingValueOfKnownParametersWithSetFlags) {
  WriteFile(File("T1", ".dat"),
            "VKx700 values\r\n"
            "1\t5\t\t\t\r\n"           // 5 and 5.0: equal
            "2\t0\t\t\t\r\n"           // switch values
            "3\t1\t2\t3\t4\r\n"        // differs in setting group 3 only
            "4\t1\t\t\t\r\n"           // unknown to the database
            "5\t1\t\t\t\r\n"           // its flag is not set
            "6\t5 \t\t\t\r\n"          // a trailing blank: compared as texts
            "7\tOn\t\t\t\r\n"          // On and ON: equal
            "8\t1\t2\t3\t 4 \r\n");    // groups 1 and 4 differ
  WriteFile(File("T1", ".plc"),
            "VKx700 terminal values\r\n"
            "1\t5.0\t\t\t\r\n"
            "2\t1\t\t\t\r\n"
            "9\tonly here\t\t\t\r\n"   // a key the tool values lack
            "3\t1\t2\t9\t4\r\n"
            "4\t2\t\t\t\r\n"
            "5\t2\t\t\t\r\n"
            "6\t5\t\t\t\r\n"
            "7\tON\t\t\t\r\n"
            "8\t9\t2\t3\t7\r\n");
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  const std::string path = "Terminal\\Protection\\Basic\\";
  EXPECT_EQ(Streams(Folder() / "T1.zpt"),
            (std::map<std::string, std::string>{
                {"cmp", path + "Leaf2\\\nMode\t-\tOff\tOn\n" +
                            path + "Leaf3\\\nPickup\t3\t3\t9\n" +
                            path + "Leaf6\\\nDelay\t-\t5 \t5\n" +
                            path + "Leaf8\\\nLevel\t1\t1\t9\nLevel\t4\t4\t7\n"}}));
  // No question, and no work file left.
  EXPECT_TRUE(automation::Transcript().empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
}

TEST_F(ComparisonTest, EqualFilesGiveAnEmptyComparison) {
  WriteFile(File("T1", ".dat"), "VKx700 values\r\n2\t0\t\t\t\r\n");
  WriteFile(File("T1", ".plc"), "VKx700 terminal values\r\n2\t0\t\t\t\r\n");
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  EXPECT_EQ(Streams(Folder() / "T1.zpt"), (std::map<std::string, std::string>{{"cmp", ""}}));
}

TEST_F(ComparisonTest, Failures) {
  // The module database has no flag information.
  tree_->info[4] = Null();
  WriteFile(File("T1", ".dat"), "VKx700 values\r\n2\t0\t\t\t\r\n");
  WriteFile(File("T1", ".plc"), "VKx700 terminal values\r\n2\t1\t\t\t\r\n");
  EXPECT_EQ(Write("T1"), qmd::kNoFlagInformation - 100000);
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::CreateStorageAndStreamsComp: Failed to compare plc and dat files.");
  // A failure code that has no room for the offset stays negative.
  tree_->failures[4] = E_FAIL;
  EXPECT_EQ(Write("T1"), E_FAIL);
  tree_->failures.clear();
  // No terminal value file.
  std::filesystem::remove(File("T1", ".plc"));
  EXPECT_EQ(Write("T1"), qmd::SystemErrorCode(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::CreateStorageAndStreamsComp: Failed to open plc file.");
}

}  // namespace
