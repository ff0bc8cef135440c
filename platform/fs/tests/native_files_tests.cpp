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
#include <set>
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

// Each test builds its own tree with MakeTree and works on native strings joined with "/", so the
// cases below read as relative names under the returned folder.
class NativeFiles : public tqv::testing::MachineTest {
 protected:
  // A folder with a file, a folder, links to both and a dangling link.
  std::string MakeTree() {
    // The links point at absolute paths under d; "gone" is never created, so "dangling" stays a
    // link to nothing for every test.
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

// One slash is put between folder and name only when the folder is non-empty and does not already
// end in one: "/" and "tmp" give "/tmp", not "//tmp", and an empty folder gives the name alone.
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

// KindOf reports the entry itself without following a link, while NativeExists, IsNativeFile and
// IsNativeFolder follow it: "toSub" is kind kLink yet counts as a folder, and "dangling" is kLink
// yet does not exist.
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
  // Each case runs all four queries on the same path, so one row pins how they must agree or
  // differ for that entry.
  for (const Case& k : cases) {
    const std::string p = d + "/" + k.name;
    EXPECT_EQ(tqv::fs::KindOf(p), k.kind) << k.name;
    EXPECT_EQ(tqv::fs::NativeExists(p), k.exists) << k.name;
    EXPECT_EQ(tqv::fs::IsNativeFile(p), k.file) << k.name;
    EXPECT_EQ(tqv::fs::IsNativeFolder(p), k.folder) << k.name;
  }
  // An empty path is kNone, and a device such as /dev/null, being neither file, folder nor link,
  // is kOther.
  EXPECT_EQ(tqv::fs::KindOf(""), EntryKind::kNone);
  EXPECT_EQ(tqv::fs::KindOf("/dev/null"), EntryKind::kOther);
}

// IsSameFile compares what the paths end at, so a symbolic link, a hard-linked second name and a
// path through "Sub/.." all match "a.txt"; a missing or dangling path matches nothing, not even
// itself.
TEST_F(NativeFiles, SameFileThroughLinksAndSecondNames) {
  const std::string d = MakeTree();
  ASSERT_EQ(::link((d + "/a.txt").c_str(), (d + "/second.txt").c_str()), 0);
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
  // Reading through the second name gives the first's byte, which shows the link() above made a
  // hard link and not a copy.
  EXPECT_EQ(ReadFile(d + "/second.txt"), "a");
}

// The tree folder is made canonical first, so each expected string carries the same resolved
// prefix that CanonicalPath returns; a dangling link or a missing folder on the way gives nullopt,
// and a trailing slash is dropped.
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

// The current folder is process-wide, so the test moves into Sub and moves back at the end; "here"
// is checked against Sub through IsSameFile rather than by string.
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

// The environment is shared by the whole process, so the four variables are saved, cleared for the
// cases, then cleared again and restored. The cases show a set TMPDIR winning over TEMP, an empty
// value skipped, and "/tmp" when none is set.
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

// UTIME_OMIT leaves the access time alone while the second entry sets the write time to 1700000000
// s and 5 ns; read back in nanoseconds that is 1700000000 × 10^9 + 5, computed in int64 because
// the product does not fit in an int.
TEST_F(NativeFiles, LastWriteTimeOrdersFilesAndFollowsLinks) {
  const std::string d = MakeTree();
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d + "/a.txt").c_str(), times, 0), 0);
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/a.txt"), std::int64_t(1700000000) * 1000000000 + 5);
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/toA"), tqv::fs::LastWriteTime(d + "/a.txt"));
  EXPECT_LT(*tqv::fs::LastWriteTime(d + "/a.txt"), *tqv::fs::LastWriteTime(d + "/Sub/b.txt"));
  EXPECT_EQ(tqv::fs::LastWriteTime(d + "/dangling"), std::nullopt);
}

// A placed copy is a file of its own: neither a second name of the file
// that was there (whose other names keep their bytes) nor written through a
// link; it has the source's bytes, times and mode (less others' write right).
TEST_F(NativeFiles, PrivateCopyReplacesWhatIsThereWithAFileOfItsOwn) {
  // The source's mode 0772 with the write bits of group and others cleared is 0750, the mode each
  // copy is expected to have.
  const std::string d = MakeTree();
  WriteFile(d + "/big.bin", std::string(200000, 'x') + "end");
  ASSERT_EQ(::chmod((d + "/big.bin").c_str(), 0772), 0);
  struct Case {
    const char* name;
    void (*prepare)(const std::string& target, const std::string& other);
  } cases[] = {
      {"new.bin", [](const std::string&, const std::string&) {}},
      {"plain.bin", [](const std::string& t, const std::string&) { WriteFile(t, std::string(300000, 'o')); }},
      {"second-name.bin",
       [](const std::string& t, const std::string& other) {
         WriteFile(other, "kept");
         ASSERT_EQ(::link(other.c_str(), t.c_str()), 0);
       }},
      {"link.bin",
       [](const std::string& t, const std::string& other) {
         WriteFile(other, "kept");
         ASSERT_EQ(::symlink(other.c_str(), t.c_str()), 0);
       }},
  };
  // The source is read once before the loop; every placed copy must carry its write time to the
  // nanosecond.
  struct stat source;
  ASSERT_EQ(::stat((d + "/big.bin").c_str(), &source), 0);
  // The four targets are nothing, a plain file longer than the source (300000 bytes against
  // 200003, so a leftover tail would show), a hard-linked second name and a symbolic link.
  for (const Case& k : cases) {
    const std::string target = d + "/Sub/" + k.name, other = d + "/Sub/other-" + k.name;
    k.prepare(target, other);
    ASSERT_TRUE(tqv::fs::PlacePrivateCopy(d + "/big.bin", target)) << k.name << " " << GetLastError();
    struct stat placed;
    // lstat is used so that a link still standing at the target would fail the regular-file check,
    // and a link count of 1 shows it shares no inode with "other".
    ASSERT_EQ(::lstat(target.c_str(), &placed), 0) << k.name;
    EXPECT_TRUE(S_ISREG(placed.st_mode)) << k.name;
    EXPECT_EQ(placed.st_nlink, 1u) << k.name;
    EXPECT_NE(placed.st_ino, source.st_ino) << k.name;
    EXPECT_EQ(placed.st_mode & 07777, 0750u) << k.name;
    EXPECT_EQ(placed.st_mtim.tv_sec, source.st_mtim.tv_sec) << k.name;
    EXPECT_EQ(placed.st_mtim.tv_nsec, source.st_mtim.tv_nsec) << k.name;
    EXPECT_EQ(ReadFile(target), std::string(200000, 'x') + "end") << k.name;
    // "other" exists only for the second-name and link cases; there its bytes must still be
    // "kept".
    if (fs::exists(other)) {
      EXPECT_EQ(ReadFile(other), "kept") << k.name;
    }
    // A write into the copy stays there.
    WriteFile(target, "changed");
    EXPECT_EQ(ReadFile(d + "/big.bin"), std::string(200000, 'x') + "end") << k.name;
  }
  // Nothing is left beside the copies.
  for (const auto& e : fs::directory_iterator(d + "/Sub"))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// Each failing placement must leave the target as it was: a missing source gives
// ERROR_FILE_NOT_FOUND, a folder as source ERROR_ACCESS_DENIED, and a missing target folder
// ERROR_PATH_NOT_FOUND.
TEST_F(NativeFiles, PrivateCopyOfNoFileOrOverAFolderLeavesTheTargetAsItWas) {
  const std::string d = MakeTree();
  SetLastError(0);
  EXPECT_FALSE(tqv::fs::PlacePrivateCopy(d + "/none", d + "/Sub/b.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(tqv::fs::PlacePrivateCopy(d + "/Sub", d + "/Sub/b.txt"));  // a folder is no file
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFile(d + "/Sub/b.txt"), "b");
  EXPECT_FALSE(tqv::fs::PlacePrivateCopy(d + "/a.txt", d + "/Sub/Deeper"));  // nor put over a folder
  EXPECT_EQ(ReadFile(d + "/Sub/Deeper/c.txt"), "c");
  EXPECT_FALSE(tqv::fs::PlacePrivateCopy(d + "/a.txt", d + "/Missing/a.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(fs::directory_iterator(d + "/Sub")->path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(NativeFiles, DigestTellsContentsApartAndFollowsLinks) {
  const std::string d = MakeTree();
  // The cases differ from base by one byte at the start, at index 50000, at the end, or by one
  // byte of length, and empty, one zero and two zeros must differ too.
  const std::string base(100003, 'q');  // a tail after the last whole word
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"zero", std::string(1, '\0')},
      {"two-zeros", std::string(2, '\0')},
      {"base", base},
      {"first-byte", "r" + base.substr(1)},
      {"middle-byte", base.substr(0, 50000) + "r" + base.substr(50001)},
      {"last-byte", base.substr(0, base.size() - 1) + "r"},
      {"longer", base + std::string(1, '\0')},
      {"shorter", base.substr(1)},
  };
  // insert returns false for a digest already seen, so any two cases sharing a digest fail with
  // the later one's name.
  std::set<std::uint64_t> digests;
  for (const Case& k : cases) {
    WriteFile(d + "/" + k.name, k.bytes);
    const auto digest = tqv::fs::ContentDigest(d + "/" + k.name);
    ASSERT_TRUE(digest) << k.name;
    EXPECT_TRUE(digests.insert(*digest).second) << k.name << " has the digest of another content";
  }
  WriteFile(d + "/again", base);
  EXPECT_EQ(tqv::fs::ContentDigest(d + "/again"), tqv::fs::ContentDigest(d + "/base"));
  EXPECT_EQ(tqv::fs::ContentDigest(d + "/toA"), tqv::fs::ContentDigest(d + "/a.txt"));
  EXPECT_EQ(tqv::fs::ContentDigest(d + "/none"), std::nullopt);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A stamp carries size and inode: writing in place keeps the inode and changes the size from 1 to
// 2, while PlacePrivateCopy puts a new inode under the name.
TEST_F(NativeFiles, StampFollowsLinksAndChangesWithWritesAndReplacements) {
  const std::string d = MakeTree();
  const auto first = tqv::fs::StampOf(d + "/a.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(tqv::fs::StampOf(d + "/toA"), first);
  EXPECT_EQ(first->size, 1u);
  WriteFile(d + "/a.txt", "ab");
  const auto second = tqv::fs::StampOf(d + "/a.txt");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size, 2u);
  EXPECT_EQ(second->inode, first->inode);
  ASSERT_TRUE(tqv::fs::PlacePrivateCopy(d + "/Sub/b.txt", d + "/a.txt"));
  EXPECT_NE(tqv::fs::StampOf(d + "/a.txt")->inode, second->inode);
  EXPECT_EQ(tqv::fs::StampOf(d + "/none"), std::nullopt);
}

// Any kind that is neither file nor folder prints as "link"; sorting makes the check independent
// of listing order, and in byte order "Sub" sorts before "a.txt".
std::vector<std::string> Listed(const std::vector<tqv::fs::FolderEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    const char* kind = e.kind == EntryKind::kFile ? "file" : e.kind == EntryKind::kFolder ? "folder" : "link";
    out.push_back(e.name + " " + kind);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Links are listed but never entered, so nothing under "toSub" appears in the tree; the second
// call also shows the vector is refilled rather than appended to (8 entries, not 13) and that a
// trailing slash on the folder gives no double slash in paths.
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

// The vector starts non-empty to show a failed listing empties it; a regular file given as the
// folder fails as well.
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
