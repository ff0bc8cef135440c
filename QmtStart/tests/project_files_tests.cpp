// The project files and keys the starters share: Project.tre, PrjFB.LST,
// project key names and element ids, as tables of small cases.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "QmtStart/starterlib/ElementId.h"
#include "QmtStart/starterlib/ProjectFiles.h"
#include "common/ProjectKeys.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace starter {
namespace {

class ProjectFilesTest : public tqv::testing::MachineTest {
 protected:
  std::filesystem::path Project() const { return machine_.driveC() / "Projects" / "Station 1"; }
  static constexpr char kProject[] = "C:/Projects/Station 1";
};

TEST(ProjectKeys, AProjectFolderBecomesItsKeyNameWithSlashes) {
  EXPECT_EQ(krt::ProjectKeyName("C:\\Projects\\Station 1"), "C:/Projects/Station 1");
  EXPECT_EQ(krt::ProjectObjectKey("C:\\Projects\\Station 1", "Relay1"),
            "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\C:/Projects/Station 1\\Relay1");
  EXPECT_TRUE(krt::IsKelcomId("KELCOM_{12345678-1234-1234-1234-123456789012}"));
  EXPECT_TRUE(krt::IsKelcomId("xKELCOM_1"));
  EXPECT_FALSE(krt::IsKelcomId("kelcom_1"));
}

TEST_F(ProjectFilesTest, ProjectTreGivesTheModuleFromTheLineBeforeTheMatch) {
  struct Case {
    const char* name;
    std::string text;
    const char* object;
    bool found;
    const char* module;
  };
  for (const Case& c : {
           Case{"match ignoring case", "QmdVkx700\ta\tb\nx\ty\tRelay1\n", "relay1", true, "QmdVkx700"},
           Case{"CR LF lines", "QmdVkx700\ta\tb\r\nx\ty\tRelay1\r\n", "Relay1", true, "QmdVkx700"},
           Case{"previous line without TAB", "NoTabs\nx\ty\tRelay1\n", "Relay1", true, ""},
           Case{"first line matches", "x\ty\tRelay1\n", "Relay1", true, ""},
           Case{"only one TAB", "M\ta\tb\nx\tRelay1\n", "Relay1", false, "unchanged"},
           Case{"text after the second TAB must be whole", "M\ta\tb\nx\ty\tRelay10\n", "Relay1", false, "unchanged"},
           Case{"first match wins", "A\t1\t2\nx\ty\tR\nB\t1\t2\nx\ty\tR\n", "R", true, "A"},
       }) {
    tqv::testing::WriteFile(Project() / "Project.tre", c.text);
    std::string module = "unchanged";
    EXPECT_EQ(ReadProjectTre(kProject, c.object, &module), c.found) << c.name;
    EXPECT_EQ(module, c.module) << c.name;
  }
  std::filesystem::remove(Project() / "Project.tre");
  std::string module = "unchanged";
  EXPECT_FALSE(ReadProjectTre(kProject, "Relay1", &module));
  EXPECT_EQ(module, "unchanged");
}

TEST_F(ProjectFilesTest, PrjFbListKeepsOtherEntriesAndReadsTheModuleWhole) {
  tqv::testing::WriteFile(Project() / "PrjFB.LST", "[Other]\r\nFBNUM=2\r\nKept=yes\r\n");
  ASSERT_TRUE(WritePrjFBList(kProject, "Relay1", "F1;F2;F3", 3, "QMDVKX700LONG"));
  const std::string text = tqv::testing::ReadFile(Project() / "PrjFB.LST");
  EXPECT_NE(text.find("[Other]\r\nFBNUM=2\r\nKept=yes\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Relay1]\r\nFBNUM=3\r\nFB=F1;F2;F3\r\nObjectType=QMDVKX700LONG\r\n"), std::string::npos) << text;

  std::string module = "unchanged";
  EXPECT_TRUE(ReadPrjFBObjectType(kProject, "Relay1", &module));
  EXPECT_EQ(module, "QMDVKX700LONG");  // 13 characters, read whole
  EXPECT_FALSE(ReadPrjFBObjectType(kProject, "Other", &module));
  EXPECT_FALSE(ReadPrjFBObjectType(kProject, "Missing", &module));
  EXPECT_EQ(module, "QMDVKX700LONG");

  // Deleting or cutting empties the list and keeps the module.
  ASSERT_TRUE(WritePrjFBList("C:\\Projects\\Station 1", "Relay1", "", 0, "QMDVKX700LONG"));
  EXPECT_NE(tqv::testing::ReadFile(Project() / "PrjFB.LST").find("[Relay1]\r\nFBNUM=0\r\nFB=\r\nObjectType="),
            std::string::npos);
}

TEST_F(ProjectFilesTest, NamesWithLatinLettersPassByteForByte) {
  const std::string object = "Fl\xE4kt \xE5s \xF6";  // Fläkt ås ö in Windows-1252
  std::filesystem::create_directories(Project());
  ASSERT_TRUE(WritePrjFBList(kProject, object, "\xC5V1;\xD6V2", 2, "M\xE4"));
  EXPECT_NE(tqv::testing::ReadFile(Project() / "PrjFB.LST").find("[" + object + "]\r\nFBNUM=2\r\nFB=\xC5V1;\xD6V2\r\n"),
            std::string::npos);
  std::string module;
  ASSERT_TRUE(ReadPrjFBObjectType(kProject, object, &module));
  EXPECT_EQ(module, "M\xE4");
}

TEST(FunctionBlockNames, JoinAndSplitAtSemicolons) {
  EXPECT_EQ(JoinNames({"A", "B", "C"}), "A;B;C");
  EXPECT_EQ(JoinNames({}), "");
  EXPECT_EQ(SplitNames("A;B;C"), (std::vector<std::string>{"A", "B", "C"}));
  // An empty "FB" value is one nameless function block.
  EXPECT_EQ(SplitNames(""), (std::vector<std::string>{""}));
}

TEST(ElementIds, FourHexGroupsWithoutLeadingZerosFromTheWholeGuid) {
  GUID g{0x0000ABCD, 0x0012, 0xF00D, {0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00}};
  EXPECT_EQ(FormatElementId(g), "abcd-12-f00d-10000001");
  GUID zero{};
  EXPECT_EQ(FormatElementId(zero), "0-0-0-0");
  const std::regex form("[0-9a-f]{1,8}-[0-9a-f]{1,4}-[0-9a-f]{1,4}-[0-9a-f]{1,8}");
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewElementId();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace starter
