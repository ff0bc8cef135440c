// What a path names, tree removal and renaming over, on paths of both forms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// Each test works on the fixture's machine, whose drive C is the host folder machine_.driveC().
class FileKinds : public tqv::testing::MachineTest {};

// A trailing backslash still names the folder, and a link counts as what it leads to. A dangling
// link, a missing file or folder, an unknown drive and the empty path all answer false to all
// three questions.
TEST_F(FileKinds, TellFilesFromFoldersAndMissingNames) {
  const fs::path c = machine_.driveC();
  WriteFile(c / "Data" / "rec.zth", "x");
  fs::create_directories(c / "Data" / "Sub");
  fs::create_symlink(c / "Data" / "Sub", c / "Data" / "toSub");
  fs::create_symlink(c / "Data" / "gone", c / "Data" / "dangling");
  struct Case {
    std::string path;
    bool exists, file, folder;
  } cases[] = {
      {"C:\\Data\\rec.zth", true, true, false},
      {"c:\\DATA\\REC.ZTH", true, true, false},  // names without regard to case
      {(c / "Data" / "rec.zth").string(), true, true, false},
      {"C:\\Data\\Sub", true, false, true},
      {"C:\\Data\\Sub\\", true, false, true},
      {"C:\\Data\\toSub", true, false, true},  // a link counts as what it leads to
      {"C:\\Data\\dangling", false, false, false},
      {"C:\\Data\\none.zth", false, false, false},
      {"C:\\None\\rec.zth", false, false, false},
      {"Q:\\rec.zth", false, false, false},  // unknown drive
      {"", false, false, false},
  };
  // Each path is checked by all three predicates, so they must agree: a file is never also a
  // folder.
  for (const Case& k : cases) {
    EXPECT_EQ(tqv::fs::Exists(k.path), k.exists) << k.path;
    EXPECT_EQ(tqv::fs::IsFile(k.path), k.file) << k.path;
    EXPECT_EQ(tqv::fs::IsFolder(k.path), k.folder) << k.path;
  }
}

// toKeep is a folder link inside Deep, and toKept is a file link. Removal takes the links
// themselves and never follows them into Keep.
TEST_F(FileKinds, RemoveTreeTakesEverythingBelowButNotWhatLinksLeadTo) {
  const fs::path c = machine_.driveC();
  WriteFile(c / "Keep" / "kept.txt", "k");
  WriteFile(c / "Work" / "a.txt", "a");
  WriteFile(c / "Work" / "Deep" / "Deeper" / "b.txt", "b");
  fs::create_directories(c / "Work" / "Empty");
  fs::create_symlink(c / "Keep", c / "Work" / "Deep" / "toKeep");
  fs::create_symlink(c / "Keep" / "kept.txt", c / "Work" / "toKept");

  // The path is spelled in a different case from the host folder.
  EXPECT_TRUE(tqv::fs::RemoveTree("C:\\WORK"));
  EXPECT_FALSE(fs::exists(c / "Work"));
  EXPECT_EQ(ReadFile(c / "Keep" / "kept.txt"), "k");  // links went, not their targets

  // A file alone, and a name already gone, are fine too.
  EXPECT_TRUE(tqv::fs::RemoveTree("C:\\Keep\\kept.txt"));
  EXPECT_FALSE(fs::exists(c / "Keep" / "kept.txt"));
  // A name already gone counts as removed and returns true.
  EXPECT_TRUE(tqv::fs::RemoveTree("C:\\Keep\\kept.txt"));
  EXPECT_TRUE(tqv::fs::RemoveTree("C:\\Work"));
  // Nothing can be below a file.
  WriteFile(c / "Keep" / "a.txt", "a");
  // A path that runs through a file names nothing, so the call succeeds and the file stays.
  EXPECT_TRUE(tqv::fs::RemoveTree("C:\\Keep\\a.txt\\below"));
  EXPECT_EQ(ReadFile(c / "Keep" / "a.txt"), "a");
}

// Unlike a missing name on drive C, an unknown drive is a failure, and it sets PATH_NOT_FOUND.
TEST_F(FileKinds, RemoveTreeOnAnUnknownDriveFails) {
  SetLastError(0);
  EXPECT_FALSE(tqv::fs::RemoveTree("Q:\\Work"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileKinds, RenameOverReplacesAFileWhole) {
  const fs::path c = machine_.driveC();
  WriteFile(c / "Data" / "new.dat", "new");
  WriteFile(c / "Data" / "old.dat", "old");
  ::chmod((c / "Data" / "old.dat").c_str(), 0444);  // a read-only target is replaced as well
  ASSERT_TRUE(tqv::fs::RenameOver("C:\\Data\\NEW.DAT", "C:\\Data\\old.dat"));
  EXPECT_EQ(ReadFile(c / "Data" / "old.dat"), "new");
  EXPECT_EQ(FileNames(c / "Data"), (std::set<std::string>{"old.dat"}));

  // A new name, and a folder moved to a new name.
  ASSERT_TRUE(tqv::fs::RenameOver("C:\\Data\\old.dat", "C:\\Data\\Fresh.dat"));
  EXPECT_EQ(ReadFile(c / "Data" / "Fresh.dat"), "new");
  // The destination may be given as a host path.
  ASSERT_TRUE(tqv::fs::RenameOver("C:\\Data", (c / "Moved").string()));
  EXPECT_EQ(ReadFile(c / "Moved" / "Fresh.dat"), "new");
}

// Each case clears the error first, so the code read comes from that failed rename.
TEST_F(FileKinds, RenameOverFailuresCarryTheirError) {
  const fs::path c = machine_.driveC();
  WriteFile(c / "Data" / "a.dat", "a");
  WriteFile(c / "Full" / "inside.dat", "i");
  fs::create_directories(c / "Folder" / "x");
  struct Case {
    const char* from;
    const char* to;
    DWORD error;
  } cases[] = {
      {"C:\\Data\\none.dat", "C:\\Data\\b.dat", ERROR_FILE_NOT_FOUND},
      {"C:\\None\\none.dat", "C:\\Data\\b.dat", ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\a.dat", "C:\\None\\b.dat", ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\a.dat", "C:\\Folder", ERROR_ACCESS_DENIED},  // a file over a folder
      {"C:\\Data", "C:\\Full", ERROR_DIR_NOT_EMPTY},
      {"Q:\\a.dat", "C:\\Data\\b.dat", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& k : cases) {
    SetLastError(0);
    EXPECT_FALSE(tqv::fs::RenameOver(k.from, k.to)) << k.from << " -> " << k.to;
    EXPECT_EQ(GetLastError(), k.error) << k.from << " -> " << k.to;
  }
  // None of the failed renames moved or changed anything.
  EXPECT_EQ(ReadFile(c / "Data" / "a.dat"), "a");
  EXPECT_EQ(ReadFile(c / "Full" / "inside.dat"), "i");
}

}  // namespace
