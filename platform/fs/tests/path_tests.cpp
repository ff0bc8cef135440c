#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;
using namespace tqv::fs;

class PathTest : public tqv::testing::MachineTest {};

TEST_F(PathTest, DriveLetterFindsExistingNameWithoutRegardToCase) {
  fs::create_directories(machine_.driveC() / "DATA");
  std::ofstream(machine_.driveC() / "DATA" / "A.ZTH") << "x";
  auto p = ToNative("C:\\DATA\\a.zth");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, machine_.driveC() / "DATA" / "A.ZTH");
  auto lower = ToNative("c:\\data\\A.zth");
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, machine_.driveC() / "DATA" / "A.ZTH");
}

TEST_F(PathTest, NewComponentsKeepTheirCase) {
  auto p = ToNative("C:\\New Folder\\Sub\\File Name.Txt");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, machine_.driveC() / "New Folder" / "Sub" / "File Name.Txt");
}

TEST_F(PathTest, NativePathPassesThrough) {
  fs::path f = machine_.root() / "native dir" / "x.txt";
  fs::create_directories(f.parent_path());
  std::ofstream(f) << "1";
  auto p = ToNative(f.string());
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, f);
  // A native folder joined with a backslash, as programs do.
  auto joined = ToNative(Join(f.parent_path().string(), "X.TXT"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, f);
}

TEST_F(PathTest, ExeNameFindsProgramWithoutExtension) {
  fs::create_directories(machine_.driveC() / "bin");
  std::ofstream(machine_.driveC() / "bin" / "Bundlex") << "#!";
  auto p = ToNative("C:\\BIN\\Bundlex.exe");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, machine_.driveC() / "bin" / "Bundlex");
}

TEST_F(PathTest, UnknownDriveAndNetworkNamesFail) {
  EXPECT_FALSE(ToNative("Q:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(ToNative("\\\\server\\share\\x"));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

TEST_F(PathTest, DotDotAndWindowsForm) {
  auto p = ToNative("C:\\a\\b\\..\\c.txt");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, machine_.driveC() / "a" / "c.txt");
  EXPECT_EQ(ToWindows(machine_.driveC() / "Temp" / "x.log"), "C:\\Temp\\x.log");
}

// ".." at a drive's root stays at the root, as on Windows: no path from
// data leaves the drive's folder.
TEST_F(PathTest, DotDotStopsAtTheDriveRoot) {
  const fs::path c = machine_.driveC();
  struct Case {
    const char* path;
    fs::path native;
  } cases[] = {
      {"C:\\..\\..\\etc\\passwd", c / "etc" / "passwd"},
      {"C:\\a\\..\\..\\..\\b", c / "b"},
      {"c:/../x/../../y", c / "y"},
      {"\\..\\..\\Temp", c / "Temp"},
      {"C:..\\z", c / "z"},
      {"C:\\a\\b\\..\\c", c / "a" / "c"},
  };
  for (const Case& ca : cases) {
    auto p = ToNative(ca.path);
    ASSERT_TRUE(p) << ca.path;
    EXPECT_EQ(*p, ca.native) << ca.path;
  }
  // From a current folder on the drive, relative paths stay on it too.
  fs::create_directories(c / "work" / "sub");
  const fs::path before = fs::current_path();
  fs::current_path(c / "work" / "sub");
  auto up = ToNative("..\\..\\..\\..\\etc");
  auto one = ToNative("..\\x");
  fs::current_path(before);
  ASSERT_TRUE(up && one);
  EXPECT_EQ(*up, c / "etc");
  EXPECT_EQ(*one, c / "work" / "x");
  // Native paths typed by a person resolve as they are.
  EXPECT_EQ(*ToNative((c / ".." / "other").string()), c.parent_path() / "other");
}

// A save removes the temporary files that writers which no longer run left
// beside the file; a running writer's file stays.
TEST_F(PathTest, AtomicWriteClearsWhatDeadWritersLeft) {
  const fs::path folder = machine_.driveC() / "values";
  fs::create_directories(folder);
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadTemp = "T1.dat.tmp-" + std::to_string(dead) + "-Ab12Cd";
  const std::string liveTemp = "T1.dat.tmp-" + std::to_string(::getpid()) + "-Zz9Yy8";
  for (const std::string& name : {deadTemp, liveTemp, std::string("T2.dat.tmp-1-xx"), std::string("T1.dat.tmpold")})
    std::ofstream(folder / name) << std::string(1000, 'x');
  ASSERT_TRUE(WriteFileAtomic("C:\\values\\T1.dat", "new"));
  EXPECT_FALSE(fs::exists(folder / deadTemp));
  EXPECT_TRUE(fs::exists(folder / liveTemp));
  EXPECT_TRUE(fs::exists(folder / "T2.dat.tmp-1-xx"));  // another file's
  EXPECT_TRUE(fs::exists(folder / "T1.dat.tmpold"));    // no writer named
  std::ifstream in(folder / "T1.dat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new");
}

TEST(PathHelpers, SplitAndJoinTreatBothSeparators) {
  EXPECT_EQ(ParentOf("C:\\a\\b.txt"), "C:\\a");
  EXPECT_EQ(ParentOf("/home/u/b.txt"), "/home/u");
  EXPECT_EQ(FileNameOf("C:\\a/b.txt"), "b.txt");
  EXPECT_EQ(ExtensionOf("C:\\a.b\\c"), "");
  EXPECT_EQ(ExtensionOf("x.ZTH"), ".ZTH");
  EXPECT_EQ(Join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(Join("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(Join("/x/", "b"), "/x/b");
}

TEST_F(PathTest, AtomicWriteReplacesWhole) {
  ASSERT_TRUE(WriteFileAtomic("C:\\f.txt", "one"));
  ASSERT_TRUE(WriteFileAtomic("C:\\F.TXT", "two"));
  std::string s;
  ASSERT_TRUE(ReadFileBytes("c:\\f.txt", s));
  EXPECT_EQ(s, "two");
  int files = 0;
  for (auto& e : fs::directory_iterator(machine_.driveC())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(ReadFileBytes("C:\\missing.txt", s));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
