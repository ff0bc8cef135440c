// The value file's lines, the option file's flags, and the registry and
// path rules of a run.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "synchronizer/InstancePaths.h"
#include "synchronizer/ValueLines.h"

namespace synchronizer_test {
namespace {

using namespace synchronizer;

// A line splits only with its index and four tab-separated groups; three groups or an empty line
// give no value. Groups past the fourth stay in furtherGroups with their leading tab, so
// "120\ta\tb\tc\td\te\tf" gives "\te\tf", and the index, the four values and that text rebuild the
// line.
TEST(SplitDatLineTest, CutsIndexAndFourGroupsAndKeepsFurtherGroupsAsTheyStand) {
  const struct {
    const char* line;
    bool split;
    const char* parIdx;
    const char* values[4];
    const char* further;
  } cases[] = {
      {"120\t50.0\t50.0\t60.0\t50.0", true, "120", {"50.0", "50.0", "60.0", "50.0"}, ""},
      {"120\t\t\t\t", true, "120", {"", "", "", ""}, ""},
      {"120\ta\tb\tc\td\te", true, "120", {"a", "b", "c", "d"}, "\te"},
      {"120\ta\tb\tc\td\te\tf", true, "120", {"a", "b", "c", "d"}, "\te\tf"},
      {"120\ta\tb\tc", false, "", {}, ""},
      {"", false, "", {}, ""},
  };
  for (const auto& c : cases) {
    auto d = SplitDatLine(c.line);
    ASSERT_EQ(d.has_value(), c.split) << c.line;
    if (!d) continue;
    EXPECT_EQ(d->parIdx, c.parIdx);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(d->values[g], c.values[g]) << c.line << " group " << g + 1;
    EXPECT_EQ(d->furtherGroups, c.further) << c.line;
  }
  // A comment needs ';' as its very first character, so " ;" is a data line; the empty line counts
  // with the comments.
  EXPECT_TRUE(IsCommentOrEmptyLine(""));
  EXPECT_TRUE(IsCommentOrEmptyLine("; a comment\twith a tab"));
  EXPECT_FALSE(IsCommentOrEmptyLine(" ;"));
}

// The first line with a matching trimmed first field wins: "  10 " gives "0" and the later
// "10\tPROT\t1" is ignored. Matching takes the whole field and its letter case, so "1" and "ab"
// find nothing. "15 without a tab" sets no flag. The value 2 and an empty value read as "1", while
// " 0 " reads "0".
TEST(OptionFlagsTest, FindsTheFirstLineOfAFlagByItsTrimmedFirstField) {
  tqv::testing::FreshMachine machine;
  tqv::testing::WriteFile(machine.driveC() / "i.opt",
                          "[VKx700 options]\r\n"
                          "; option flags: id, group, value 15\r\n"
                          "15 without a tab\r\n"
                          "  10 \tPROT\t0\r\n"
                          "10\tPROT\t1\r\n"
                          "11\tPROT\t2\r\n"
                          "12\tPROT\t\r\n"
                          "13\t 0 \r\n"
                          "14\tPROT\t1\r\n"
                          "Ab\tX\t0\n");
  // The file was written under driveC() and is read as "C:\\i.opt", so the fresh machine maps C:
  // onto that folder.
  OptionFlags flags("C:\\i.opt");
  const struct {
    const char* id;
    const char* flag;
  } cases[] = {{"10", "0"}, {" 10 ", "0"}, {"11", "1"}, {"12", "1"}, {"13", "0"}, {"14", "1"}, {"Ab", "0"}};
  for (const auto& c : cases) EXPECT_EQ(flags.Flag(c.id).value_or("none"), c.flag) << c.id;
  for (const char* missing : {"15", "ab", "1", ""}) EXPECT_EQ(flags.Flag(missing), std::nullopt) << missing;
  EXPECT_TRUE(flags.readable());

  // A missing file is not readable, and every lookup in it gives nullopt.
  OptionFlags none("C:\\missing.opt");
  EXPECT_EQ(none.Flag("10"), std::nullopt);
  EXPECT_FALSE(none.readable());
}

// The folder that holds the ini file is dropped and "Modules" goes beside it:
// "C:\\Tool\\Env\\env.ini" gives "C:\\Tool\\Modules". A file at the drive's root or one with no
// folder has nothing to drop, so it fails. Forward slashes work too.
TEST(PathRulesTest, ModulesAndInstancesFoldersFromTheRegistryValues) {
  const struct {
    const char* env;
    const char* modules;  // nullptr: fails
  } envCases[] = {
      {"C:\\Tool\\Env\\env.ini", "C:\\Tool\\Modules"},
      {"C:\\Program Files\\Tqv\\Qmt\\Print\\QmtEnv.ini", "C:\\Program Files\\Tqv\\Qmt\\Modules"},
      {"C:\\env.ini", nullptr},
      {"env.ini", nullptr},
      {"/opt/tqv/print/env.ini", "/opt/tqv/Modules"},
  };
  for (const auto& c : envCases) {
    std::string folder;
    EXPECT_EQ(ModulesFolderFrom(c.env, &folder), c.modules != nullptr) << c.env;
    if (c.modules) {
      EXPECT_EQ(folder, c.modules);
    }
  }
  // The text is cut after its last backslash and "Instances" is added, so "C:\\Tool" counts Tool
  // as a name and gives "C:\\Instances". "Tool" has no backslash and fails.
  const struct {
    const char* dir;
    const char* instances;
  } dirCases[] = {
      {"C:\\Tool\\", "C:\\Tool\\Instances"},
      {"C:\\Tool", "C:\\Instances"},
      {"Tool", nullptr},
  };
  for (const auto& c : dirCases) {
    std::string folder;
    EXPECT_EQ(InstancesFolderFrom(c.dir, &folder), c.instances != nullptr) << c.dir;
    if (c.instances) {
      EXPECT_EQ(folder, c.instances);
    }
  }
  // The module database is <modules>\<module>\<module>.prd. The instance's files are
  // <instances>\<id>\<id> with .dat, .new or .opt.
  auto p = MakeInstancePaths("C:\\Tool\\Modules", "VKx700", "C:\\Tool\\Instances", "T1");
  EXPECT_EQ(p.moduleDatabase, "C:\\Tool\\Modules\\VKx700\\VKx700.prd");
  EXPECT_EQ(p.valueFile, "C:\\Tool\\Instances\\T1\\T1.dat");
  EXPECT_EQ(p.newValueFile, "C:\\Tool\\Instances\\T1\\T1.new");
  EXPECT_EQ(p.optionFile, "C:\\Tool\\Instances\\T1\\T1.opt");
}

TEST(PathRulesTest, InstanceIdsThatWouldLeaveTheInstancesFolderAreRefused) {
  // Only "", ".", "..", either slash, and control characters (tab, newline, DEL) are refused, so
  // "..." and "C:x" pass.
  for (const char* good : {"T1", "Bay 1 terminal", "a.b", "...", "C:x"}) EXPECT_TRUE(IsValidInstanceId(good)) << good;
  for (const char* bad : {"", ".", "..", "a\\b", "..\\x", "a/b", "a\tb", "a\nb", "\x7f"})
    EXPECT_FALSE(IsValidInstanceId(bad)) << bad;
}

TEST(RegistryReaderTest, ReadsUpToTheFirstNulAndFailsForMissingOrLongValues) {
  tqv::testing::FreshMachine machine;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kQmtBaseKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  // The stored value holds a NUL inside it, and the reader stops there, giving "C:\\Tool\\".
  const char withNul[] = "C:\\Tool\\\0rest";
  RegSetValueExA(k, "InstanceDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(withNul), sizeof withNul);
  // 1100 characters are too long for the reader: it returns 234, the Windows code for more data.
  const std::string longValue(1100, 'x');
  RegSetValueExA(k, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longValue.c_str()),
                 static_cast<DWORD>(longValue.size() + 1));
  // The size of 3 counts the terminating NUL of "db".
  RegSetValueExA(k, "ResourceDbPath", 0, REG_SZ, reinterpret_cast<const BYTE*>("db"), 3);
  RegCloseKey(k);
  std::string v;
  EXPECT_EQ(ReadMachineString(kQmtBaseKey, "InstanceDir", &v), 0);
  EXPECT_EQ(v, "C:\\Tool\\");
  // Value names are not case-sensitive.
  EXPECT_EQ(ReadMachineString(kQmtBaseKey, "ResourceDBPath", &v), 0);
  EXPECT_EQ(v, "db");
  EXPECT_EQ(ReadMachineString(kQmtBaseKey, "Long", &v), 234);
  // The missing value and the instance key that was never created both give 2, the Windows code
  // for not found.
  EXPECT_EQ(ReadMachineString(kQmtBaseKey, "Missing", &v), 2);
  EXPECT_EQ(ReadMachineString(std::string(kInstancesKey) + "T1", "Module", &v), 2);
}

}  // namespace
}  // namespace synchronizer_test
