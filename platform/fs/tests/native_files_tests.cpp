// Native paths taken as they are: kinds, links, listings, copies and the
// folders of the process.
#include "platform/fs/native_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

using tqv::fs::EntryKind;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class NativeFiles : public tqv::testing::MachineTest {
 protected:
  // A folder with a file, a folder, links to both and a dangling link.
  std::string MakeTree() {
    const fs::path d = machine_.driveC() / "Tree";
    WriteFile(d / "a.txt", "a");
    WriteFile(d / "Sub" / "b.txt", "b");
    WriteFile(d / "Sub" / "Deeper" / "c.txt", "c");
    fs::create_symlink(d / "Sub", d / "toSub");
    fs::create_symlink(d / "a.txt", d / "toA");
    fs::create_symlink(d / "gone", d / "dangling");
    return d.string();
  }
};

TEST(NativeJoin, AddsOneSlashOnlyWhereNeeded) {
  struct Case {
    const char *folder, *name, *joined;
  } cases[] = {
      {"/m/linkhub", "instances.txt", "/m/linkhub/instances.txt"},
      {"/m/linkhub/", "instances.txt", "/m/linkhub/instances.txt"},
      {"/", "tmp", "/tmp"},
      {"", "codes.txt", "codes.txt"},
      {"rel", "a/b", "rel/a/b"},
      {"C:\\x", "y", "C:\\x/y"},  // no Windows form: a backslash is a byte of the name
  };
  for (const Case& k : cases) EXPECT_EQ(tqv::fs::JoinNative(k.folder, k.name), k.joined) << k.folder;
}

TEST_F(NativeFiles, KindsWithAndWithoutFollowingLinks) {
  const std::string d = MakeTree();
  struct Case {
    std::string name;
    EntryKind kind;
    bool exists, file, folder;
  } cases[] = {
      {"a.txt", EntryKind::kFile, true, true, false},
      {"Sub", EntryKind::kFolder, true, false, true},
      {"Sub/", EntryKind::kFolder, true, false, true},
      {"toSub", EntryKind::kLink, true, false, true},
      {"toA", EntryKind::kLink, true, true, false},
      {"dangling", EntryKind::kLink, false, false, false},
      {"none", EntryKind::kNone, false, false, false},
      {"A.TXT", EntryKind::kNone, false, false, false},  // no lookup without regard to case
      {"a.txt/x", EntryKind::kNone, false, false, false},
  };
  for (const Case& k : cases) {
    const std::string p = d + "/" + k.name;
    EXPECT_EQ(tqv::fs::KindOf(p), k.kind) << k.name;
    EXPECT_EQ(tqv::fs::NativeExists(p), k.exists) << k.name;
    EXPECT_EQ(tqv::fs::IsNativeFile(p), k.file) << k.name;
    EXPECT_EQ(tqv::fs::IsNativeFolder(p), k.folder) << k.name;
  }
  EXPECT_EQ(tqv::fs::KindOf(""), EntryKind::kNone);
  EXPECT_EQ(tqv::fs::KindOf("/dev/null"), EntryKind::kOther);
}

TEST_F(NativeFiles, SameFileThroughLinksAndSecondNames) {
  const std::string d = MakeTree();
  ASSERT_TRUE(tqv::fs::MakeHardLink(d + "/a.txt", d + "/second.txt"));
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"a.txt", "a.txt", true},    {"a.txt", "toA", true},          {"a.txt", "second.txt", true},
      {"a.txt", "./Sub/../a.txt", true}, {"a.txt", "Sub/b.txt", false}, {"Sub", "toSub", true},
      {"none", "none", false},     {"dangling", "dangling", false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(tqv::fs::IsSameFile(d + "/" + k.a, d + "/" + k.b), k.same) << k.a << " " << k.b;
  EXPECT_EQ(ReadFile(d + "/second.txt"), "a");
}

TEST_F(NativeFiles, HardLinkLeavesAFileThereAsItIs) {
  const std::string d = MakeTree();
  SetLastError(0);
  EXPECT_FALSE(tqv::fs::MakeHardLink(d + "/a.txt", d + "/Sub/b.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadFile(d + "/Sub/b.txt"), "b");
  EXPECT_FALSE(tqv::fs::MakeHardLink(d + "/none", d + "/new"));
  EXPECT_EQ(tqv::fs::KindOf(d + "/new"), EntryKind::kNone);
}

TEST_F(NativeFiles, CanonicalResolvesLinksAndDotsOfExistingPathsOnly) {
  const std::string d = *tqv::fs::CanonicalPath(MakeTree());
  struct Case {
    std::string path;
    std::optional<std::string> canonical;
  } cases[] = {
      {d + "/toSub/b.txt", d + "/Sub/b.txt"},
      {d + "/Sub/./Deeper/../b.txt", d + "/Sub/b.txt"},
      {d + "/toA", d + "/a.txt"},
      {d + "/Sub/", d + "/Sub"},
      {d + "/dangling", std::nullopt},
      {d + "/none/x", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(tqv::fs::CanonicalPath(k.path), k.canonical) << k.path;
}

TEST_F(NativeFiles, AbsoluteAndCurrentFolder) {
  const std::string d = MakeTree();
  const std::string before = tqv::fs::CurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(::chdir((d + "/Sub").c_str()), 0);
  const std::string here = tqv::fs::CurrentFolder();
  EXPECT_TRUE(tqv::fs::IsSameFile(here, d + "/Sub"));
  struct Case {
    std::string path, absolute;
  } cases[] = {
      {"b.txt", here + "/b.txt"},
      {"../a.txt", here + "/../a.txt"},  // kept as written
      {"/etc/x", "/etc/x"},
  };
  for (const Case& k : cases) EXPECT_EQ(tqv::fs::AbsolutePath(k.path), k.absolute) << k.path;
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST(NativeTempFolder, FirstSetVariableElseTmp) {
  const char* names[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names) {
    if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
    ::unsetenv(n);
  }
  EXPECT_EQ(tqv::fs::TempFolder(), "/tmp");
  ::setenv("TEMP", "/var/t3", 1);
  EXPECT_EQ(tqv::fs::TempFolder(), "/var/t3");
  ::setenv("TMPDIR", "", 1);  // empty counts as not set
  EXPECT_EQ(tqv::fs::TempFolder(), "/var/t3");
  ::setenv("TMPDIR", "/var/t1", 1);
  EXPECT_EQ(tqv::fs::TempFolder(), "/var/t1");
  for (const char* n : names) ::unsetenv(n);
  for (const auto& [n, v] : saved) ::setenv(n.c_str(), v.c_str(), 1);
}

TEST_F(NativeFiles, LastWriteTimeOrdersFilesAndFollowsLinks) {
  const std::string d = MakeTree();
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d + "/a.txt").c_str(), times, 0), 0);
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/a.txt"), std::int64_t(1700000000) * 1000000000 + 5);
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/toA"), tqv::fs::LastWriteTime(d + "/a.txt"));
  EXPECT_LT(*tqv::fs::LastWriteTime(d + "/a.txt"), *tqv::fs::LastWriteTime(d + "/Sub/b.txt"));
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/dangling"), std::nullopt);
}

TEST_F(NativeFiles, CopyOverReplacesBytesAndModeInPlace) {
  const std::string d = MakeTree();
  WriteFile(d + "/big.bin", std::string(200000, 'x') + "end");
  ASSERT_EQ(::chmod((d + "/big.bin").c_str(), 0750), 0);
  WriteFile(d + "/old.bin", std::string(300000, 'o'));
  struct stat before, after;
  ASSERT_EQ(::stat((d + "/old.bin").c_str(), &before), 0);
  ASSERT_TRUE(tqv::fs::CopyFileOver(d + "/big.bin", d + "/old.bin"));
  ASSERT_EQ(::stat((d + "/old.bin").c_str(), &after), 0);
  EXPECT_EQ(ReadFile(d + "/old.bin"), std::string(200000, 'x') + "end");
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  EXPECT_EQ(after.st_ino, before.st_ino);  // written in place
  ASSERT_TRUE(tqv::fs::CopyFileOver(d + "/a.txt", d + "/Sub/new.txt"));
  EXPECT_EQ(ReadFile(d + "/Sub/new.txt"), "a");
  EXPECT_FALSE(tqv::fs::CopyFileOver(d + "/none", d + "/Sub/none"));
  EXPECT_FALSE(tqv::fs::CopyFileOver(d + "/Sub", d + "/Sub2"));  // a folder is no file
  EXPECT_EQ(tqv::fs::KindOf(d + "/Sub2"), EntryKind::kNone);
}

std::vector<std::string> Listed(const std::vector<tqv::fs::FolderEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    const char* kind = e.kind == EntryKind::kFile ? "file" : e.kind == EntryKind::kFolder ? "folder" : "link";
    out.push_back(e.name + " " + kind);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(NativeFiles, ListsOneFolderOrTheTreeWithoutEnteringLinks) {
  const std::string d = MakeTree();
  std::vector<tqv::fs::FolderEntry> entries;
  ASSERT_TRUE(tqv::fs::ListFolder(d, false, entries));
  EXPECT_EQ(Listed(entries), (std::vector<std::string>{"Sub folder", "a.txt file", "dangling link", "toA link",
                                                       "toSub link"}));
  for (const auto& e : entries) EXPECT_EQ(e.path, d + "/" + e.name);
  ASSERT_TRUE(tqv::fs::ListFolder(d + "/", true, entries));
  EXPECT_EQ(Listed(entries),
            (std::vector<std::string>{"Sub folder", "Sub/Deeper folder", "Sub/Deeper/c.txt file", "Sub/b.txt file",
                                      "a.txt file", "dangling link", "toA link", "toSub link"}));
  for (const auto& e : entries) EXPECT_EQ(e.path, d + "/" + e.name);
}

TEST_F(NativeFiles, ListingAMissingFolderFails) {
  std::vector<tqv::fs::FolderEntry> entries{{"x", "x", EntryKind::kFile}};
  SetLastError(0);
  EXPECT_FALSE(tqv::fs::ListFolder((machine_.driveC() / "none").string(), true, entries));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_TRUE(entries.empty());
  const std::string d = MakeTree();
  EXPECT_FALSE(tqv::fs::ListFolder(d + "/a.txt", false, entries));
}

}  // namespace
