// A file written whole or not at all: streamed into a temporary beside the
// target, renamed over it on Commit, removed when abandoned.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/fs/background_close.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace fs = std::filesystem;

namespace {

using tqv::fs::AtomicFile;
using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class AtomicFileTest : public tqv::testing::MachineTest {
 protected:
  fs::path Data() const { return machine_.driveC() / "Data"; }
  unsigned ModeOf(const fs::path& p) const {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(AtomicFileTest, TargetShowsOnlyTheOldBytesUntilCommit) {
  WriteFile(Data() / "rec.cfg", "old");
  for (AtomicFile::Sync sync : {AtomicFile::Sync::kToDisk, AtomicFile::Sync::kNone}) {
    AtomicFile f("C:\\DATA\\REC.CFG", sync);
    ASSERT_TRUE(f.ok());
    // Streamed in pieces, both through stdio and through Write, with bytes
    // of every value.
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      const std::string piece(static_cast<size_t>(i % 97), static_cast<char>(i & 0xFF));
      if (i % 2) {
        ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), f.file()), piece.size());
      } else {
        ASSERT_TRUE(f.Write(piece));
      }
      expected += piece;
    }
    EXPECT_EQ(ReadFile(Data() / "rec.cfg").substr(0, 3), "old") << "before the commit";
    EXPECT_EQ(FileNames(Data()).size(), 2u);  // the target and one temporary beside it
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadFile(Data() / "rec.cfg"), expected);
    EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.cfg"}));
    EXPECT_FALSE(f.ok());
    EXPECT_FALSE(f.Commit());  // only once
    WriteFile(Data() / "rec.cfg", "old");
  }
}

TEST_F(AtomicFileTest, AbandonedOrDestroyedUncommittedLeavesTheTargetAndNoTemporary) {
  WriteFile(Data() / "rec.dat", "old");
  {
    AtomicFile f("C:\\Data\\rec.dat");
    ASSERT_TRUE(f.Write("half a"));
  }
  auto f = std::make_unique<AtomicFile>("C:\\Data\\rec.dat");
  ASSERT_TRUE(f->Write("half b"));
  f->Abandon();
  EXPECT_FALSE(f->ok());
  EXPECT_FALSE(f->Commit());
  f.reset();
  {
    AtomicFile n("C:\\Data\\new.dat");  // a file that never was
    ASSERT_TRUE(n.Write("x"));
  }
  EXPECT_EQ(ReadFile(Data() / "rec.dat"), "old");
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat"}));
}

TEST_F(AtomicFileTest, NewFilesAre0644AndReplacedOnesKeepTheirMode) {
  const mode_t old = ::umask(0077);
  {
    AtomicFile f("C:\\Data\\new.txt");
    ASSERT_FALSE(f.ok());  // no folder yet
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
  fs::create_directories(Data());
  AtomicFile n("C:\\Data\\new.txt");
  ASSERT_TRUE(n.Write("n") && n.Commit());
  EXPECT_EQ(ModeOf(Data() / "new.txt"), 0644u);
  ::chmod((Data() / "new.txt").c_str(), 0600);
  AtomicFile r("C:\\Data\\new.txt");
  ASSERT_TRUE(r.Write("r") && r.Commit());
  EXPECT_EQ(ModeOf(Data() / "new.txt"), 0600u);
  EXPECT_EQ(ReadFile(Data() / "new.txt"), "r");
  ::umask(old);
}

TEST_F(AtomicFileTest, NativeTargetsKeepTheirNameWhereEitherFormFindsTheFileOfAnotherCase) {
  WriteFile(Data() / "rec.dat", "old");
  AtomicFile either((Data() / "REC.DAT").string());
  ASSERT_TRUE(either.Write("either") && either.Commit());
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat"}));
  EXPECT_EQ(ReadFile(Data() / "rec.dat"), "either");
  AtomicFile native(AtomicFile::Native{(Data() / "REC.DAT").string()});
  ASSERT_TRUE(native.Write("native") && native.Commit());
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"REC.DAT", "rec.dat"}));
  EXPECT_EQ(ReadFile(Data() / "REC.DAT"), "native");
  EXPECT_EQ(ReadFile(Data() / "rec.dat"), "either");
}

TEST_F(AtomicFileTest, AFolderOrAnUnknownDriveCannotBeTheTargetButALinkToAFolderIsReplaced) {
  fs::create_directories(Data() / "Sub");
  struct Case {
    const char* target;
    DWORD error;
  } cases[] = {{"C:\\Data\\Sub", ERROR_ACCESS_DENIED}, {"Q:\\x.dat", ERROR_PATH_NOT_FOUND}};
  for (const Case& k : cases) {
    SetLastError(0);
    AtomicFile f(k.target);
    EXPECT_FALSE(f.ok()) << k.target;
    EXPECT_EQ(f.file(), nullptr) << k.target;
    EXPECT_FALSE(f.Write("x")) << k.target;
    EXPECT_EQ(GetLastError(), k.error) << k.target;
  }
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"Sub"}));

  // A link to the folder is replaced by the file; the folder stays.
  fs::create_directory_symlink(Data() / "Sub", Data() / "link");
  AtomicFile f("C:\\Data\\link");
  ASSERT_TRUE(f.Write("file") && f.Commit());
  EXPECT_FALSE(fs::is_symlink(Data() / "link"));
  EXPECT_EQ(ReadFile(Data() / "link"), "file");
  EXPECT_TRUE(fs::is_directory(Data() / "Sub"));
}

TEST_F(AtomicFileTest, ACommitThatCannotRenameLeavesTheTargetAndNoTemporary) {
  WriteFile(Data() / "rec.dat", "old");
  AtomicFile f("C:\\Data\\rec.dat");
  ASSERT_TRUE(f.Write("new"));
  // The target turns into a folder while the file is written.
  fs::remove(Data() / "rec.dat");
  fs::create_directories(Data() / "rec.dat" / "inside");
  SetLastError(0);
  EXPECT_FALSE(f.Commit());
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_TRUE(fs::is_directory(Data() / "rec.dat" / "inside"));
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat"}));
}

TEST_F(AtomicFileTest, TemporariesOfEndedWritersGoWithTheNextSaveToDisk) {
  fs::create_directories(Data());
  // A child that ends at once gives the id of a writer that no longer runs.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  int status = 0;
  ::waitpid(dead, &status, 0);
  const std::string deadTemp = "rec.dat.tmp-" + std::to_string(dead) + "-Ab12Cd";
  const std::string liveTemp = "rec.dat.tmp-" + std::to_string(::getpid()) + "-Zz9Yy8";
  WriteFile(Data() / deadTemp, "left");
  WriteFile(Data() / liveTemp, "busy");
  // Bulk output does not search the folder.
  AtomicFile bulk("C:\\Data\\rec.dat", AtomicFile::Sync::kNone);
  ASSERT_TRUE(bulk.Write("bulk") && bulk.Commit());
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat", deadTemp, liveTemp}));
  AtomicFile f("C:\\Data\\rec.dat");
  ASSERT_TRUE(f.Write("new") && f.Commit());
  EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat", liveTemp}));
}

TEST_F(AtomicFileTest, ALargeFileReplacedIsFreedByAHelperNotByTheCommit) {
  // Freeing a replaced file of many megabytes (its cached pages, its blocks)
  // would fall on the commit's rename; a helper takes its last close.
  const std::uint64_t large = tqv::fs::kBackgroundCloseFrom;
  struct Case {
    const char* what;
    std::uint64_t oldBytes;  // 0: no file there
    AtomicFile::Sync sync;
    int helpers;
  } cases[] = {
      {"a large file, bulk output", large, AtomicFile::Sync::kNone, 1},
      {"a large file, flushed to disk", large + 1, AtomicFile::Sync::kToDisk, 1},
      {"a small file", large - 1, AtomicFile::Sync::kNone, 0},
      {"no file", 0, AtomicFile::Sync::kNone, 0},
  };
  fs::create_directories(Data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Data() / "rec.dat");
    if (c.oldBytes > 0) WriteFile(Data() / "rec.dat", std::string(c.oldBytes, 'o'));
    const int before = tqv::fs::BackgroundClosesStarted();
    AtomicFile f("C:\\Data\\rec.dat", c.sync);
    ASSERT_TRUE(f.Write("new") && f.Commit());
    EXPECT_EQ(tqv::fs::BackgroundClosesStarted() - before, c.helpers);
    EXPECT_EQ(ReadFile(Data() / "rec.dat"), "new");
    EXPECT_EQ(FileNames(Data()), (std::set<std::string>{"rec.dat"}));
  }
  EXPECT_TRUE(tqv::testing::WaitUntil([] { return tqv::fs::BackgroundClosesRunning() == 0; }, 10000));
}


// A named output keeps what its name stands for, whatever that is: a link
// (to a file, to a file not made yet, through a second link) stays and the
// file it leads to gets the bytes; a device gets them as a stream; a link
// that leads round in a circle, a folder behind a link and a socket are
// refused with why and stay as they were.
TEST_F(AtomicFileTest, ANamedOutputKeepsWhatItsNameStandsFor) {
  fs::create_directories(Data() / "store");
  WriteFile(Data() / "store" / "kept.txt", "old");
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path written;   // the file that gets the bytes; empty: refused or a stream
    std::string why;    // the refusal's words
  } cases[] = {
      {"a link to a file", [&] { fs::create_symlink("store/kept.txt", Data() / "out"); }, Data() / "store" / "kept.txt"},
      {"a link to a file not made yet", [&] { fs::create_symlink("store/new.txt", Data() / "out"); },
       Data() / "store" / "new.txt"},
      {"a link to a link", [&] {
         fs::create_symlink("kept.txt", Data() / "store" / "second");
         fs::create_symlink("store/second", Data() / "out");
       },
       Data() / "store" / "kept.txt"},
      {"a device", [&] { fs::create_symlink("/dev/null", Data() / "out"); }, {}},
      {"a circle", [&] { fs::create_symlink("out", Data() / "out"); }, {},
       "is a symbolic link that leads round in a circle"},
      {"a link to a folder", [&] { fs::create_symlink("store", Data() / "out"); }, {}, "is a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Data() / "out");
    fs::remove(Data() / "store" / "second");
    WriteFile(Data() / "store" / "kept.txt", "old");
    c.make();
    const auto before = fs::read_symlink(Data() / "out");
    AtomicFile file(AtomicFile::Named{"C:\\Data\\out"});
    EXPECT_EQ(file.refusal(), c.why);
    EXPECT_EQ(file.ok(), c.why.empty());
    if (file.ok()) {
      EXPECT_EQ(file.stream(), c.written.empty());
      EXPECT_TRUE(file.Write("new bytes"));
      EXPECT_TRUE(file.Commit());
    }
    if (!c.written.empty()) EXPECT_EQ(ReadFile(c.written), "new bytes");
    else EXPECT_EQ(ReadFile(Data() / "store" / "kept.txt"), "old");
    EXPECT_TRUE(fs::is_symlink(Data() / "out"));
    EXPECT_EQ(fs::read_symlink(Data() / "out"), before);
    for (const std::string& name : FileNames(Data() / "store")) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}
}  // namespace
