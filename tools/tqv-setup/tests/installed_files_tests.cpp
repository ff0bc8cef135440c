// The files set-up installs from the build: copies of the machine's own,
// replaced on a refresh only while they are as set-up placed them.
#include "tools/tqv-setup/installed_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;
using tqv::setup::InstalledFiles;
using Outcome = InstalledFiles::Outcome;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class InstalledFilesTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    build_ = machine_.root() / "build";
    Build("first build");
  }
  // The build makes its program anew, as a linker does: a new file renamed
  // into place.
  void Build(const std::string& bytes) {
    WriteFile(build_ / "Prog.new", bytes);
    fs::permissions(build_ / "Prog.new", fs::perms(0755));
    fs::rename(build_ / "Prog.new", build_ / "Prog");
  }
  std::string Source() const { return (build_ / "Prog").string(); }
  fs::path Target() const { return machine_.driveC() / "Tools" / "Prog"; }
  // One set-up run: the record read, the file placed, the record saved.
  InstalledFiles::Result PlaceOnce() {
    InstalledFiles installed;
    InstalledFiles::Result r = installed.Place(Source(), "C:\\Tools\\Prog");
    std::string error;
    EXPECT_TRUE(installed.Save(&error)) << error;
    return r;
  }
  ino_t Inode(const fs::path& p) const {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path build_;
};

TEST_F(InstalledFilesTest, ACopyOfItsOwnIsPlacedAndKeptWhileTheBuildIsTheSame) {
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kPlaced);
  EXPECT_EQ(ReadFile(Target()), "first build");
  EXPECT_NE(Inode(Target()), Inode(Source()));
  EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_NE(ReadFile(InstalledFiles::RecordFile()).find("C:\\Tools\\Prog\t"), std::string::npos);
  const ino_t placed = Inode(Target());
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kKept);
  EXPECT_EQ(Inode(Target()), placed) << "not copied again";
  // A write into the copy stays in the machine.
  WriteFile(Target(), "#!/bin/sh\necho stand-in\n");
  EXPECT_EQ(ReadFile(Source()), "first build");
}

TEST_F(InstalledFilesTest, ANewerBuildReplacesACopyAsSetUpLeftIt) {
  ASSERT_EQ(PlaceOnce().outcome, Outcome::kPlaced);
  // Built again to the same bytes: nothing to replace.
  Build("first build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kKept);
  Build("second build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kReplaced);
  EXPECT_EQ(ReadFile(Target()), "second build");
  // A copy only touched (or copied back) is still set-up's.
  const fs::file_time_type touched = fs::last_write_time(Target()) - std::chrono::hours(1);
  fs::last_write_time(Target(), touched);
  Build("third build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kReplaced);
  EXPECT_EQ(ReadFile(Target()), "third build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kKept);
}

TEST_F(InstalledFilesTest, ACopyChangedOnTheMachineIsKeptAndSaidSo) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& target);
  } cases[] = {
      {"written into", [](const fs::path& t) { WriteFile(t, "#!/bin/sh\necho mine\n"); }},
      {"replaced by another file",
       [](const fs::path& t) {
         WriteFile(t.string() + ".mine", "#!/bin/sh\necho mine\n");
         fs::rename(t.string() + ".mine", t);
       }},
      {"replaced by a folder",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_directories(t / "mine");
       }},
  };
  for (const Case& k : cases) {
    fs::remove_all(Target());
    fs::remove(InstalledFiles::RecordFile());
    Build("first build");
    ASSERT_EQ(PlaceOnce().outcome, Outcome::kPlaced) << k.name;
    k.change(Target());
    const std::string mine = fs::is_directory(Target()) ? "" : ReadFile(Target());
    Build("second build");
    for (int run = 0; run < 2; ++run) {  // said again at every refresh
      const InstalledFiles::Result r = PlaceOnce();
      EXPECT_EQ(r.outcome, Outcome::kKeptOwn) << k.name;
      EXPECT_NE(r.note.find("C:\\Tools\\Prog"), std::string::npos) << r.note;
      EXPECT_NE(r.note.find(Target().string()), std::string::npos) << r.note;
    }
    if (mine.empty()) {
      EXPECT_TRUE(fs::is_directory(Target() / "mine")) << k.name;
    } else {
      EXPECT_EQ(ReadFile(Target()), mine) << k.name;
    }
    EXPECT_EQ(ReadFile(Source()), "second build") << k.name;
  }
  // Removed, it is placed again.
  fs::remove_all(Target());
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kPlaced);
  EXPECT_EQ(ReadFile(Target()), "second build");
}

// Machines made before set-up placed copies hold links to the build: writing
// through them would change the build, so they give way to copies.
TEST_F(InstalledFilesTest, LinksToTheBuildGiveWayToCopies) {
  for (const bool hard : {true, false}) {
    fs::remove_all(Target());
    fs::create_directories(Target().parent_path());
    if (hard) {
      fs::create_hard_link(Source(), Target());
    } else {
      fs::create_symlink(Source(), Target());
    }
    EXPECT_EQ(PlaceOnce().outcome, Outcome::kReplaced) << hard;
    EXPECT_FALSE(fs::is_symlink(Target())) << hard;
    EXPECT_NE(Inode(Target()), Inode(Source())) << hard;
    WriteFile(Target(), "written on the machine");
    EXPECT_EQ(ReadFile(Source()), "first build") << hard;
  }
}

TEST_F(InstalledFilesTest, AFileSetUpDidNotPlaceIsTakenOnlyWithTheBuildsBytes) {
  WriteFile(Target(), "first build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kKept);
  Build("second build");
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kReplaced) << "taken as set-up's";
  EXPECT_EQ(ReadFile(Target()), "second build");

  fs::remove(InstalledFiles::RecordFile());
  WriteFile(Target(), "someone's own");
  const InstalledFiles::Result r = PlaceOnce();
  EXPECT_EQ(r.outcome, Outcome::kKeptOwn);
  EXPECT_NE(r.note.find("not placed by set-up"), std::string::npos) << r.note;
  EXPECT_EQ(ReadFile(Target()), "someone's own");
}

TEST_F(InstalledFilesTest, ARecordThatCannotBeReadIsNoRecord) {
  ASSERT_EQ(PlaceOnce().outcome, Outcome::kPlaced);
  WriteFile(InstalledFiles::RecordFile(), "C:\\Tools\\Prog\tnot a digest\t1 2\n\t\t\n");
  Build("second build");
  // Its copy is not the build's any more, so nothing tells it was set-up's.
  EXPECT_EQ(PlaceOnce().outcome, Outcome::kKeptOwn);
  EXPECT_EQ(ReadFile(Target()), "first build");
}

}  // namespace
