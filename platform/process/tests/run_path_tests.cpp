// The run path of a built file, read and rewritten in place: a copy of a
// program of the suite in a folder of its own finds the platform's
// libraries only once its run path names their folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/process/run_path.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

class RunPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "tqv-run-path-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    built_ = tqv::testing::BuildBin() / "tqv-reg";
    copy_ = folder_ / "copy";
    fs::copy_file(built_, copy_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The copy's exit code when it answers --help (127: a library not found).
  DWORD RunCopy() {
    tqv::process::StartInfo info;
    info.program = copy_.string();
    info.args = {"--help"};
    auto p = tqv::process::Process::Start(info);
    EXPECT_TRUE(p);
    if (!p || !p->Wait(30000)) return 1000;
    return p->ExitCode();
  }

  fs::path folder_, built_, copy_;
};

TEST_F(RunPathTest, TheBuildLeavesRoomAndARewrittenRunPathIsWhereTheLibrariesAreFound) {
  const auto built = tqv::process::ReadRunPath(built_.string());
  ASSERT_TRUE(built);
  EXPECT_EQ(built->rfind("$ORIGIN", 0), 0u) << *built;
  EXPECT_EQ(built->back(), '/') << *built;
  // Pointed at its own folder, which holds no library, the copy cannot start.
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), "$ORIGIN"));
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), "$ORIGIN");
  EXPECT_NE(RunCopy(), 0u);
  // The libraries' folder named in full, in the room the build left (a new
  // copy each time: a rewritten run path leaves as room the length of its
  // new text).
  const std::string libraries = fs::canonical(tqv::testing::BuildBin()).string();
  ASSERT_LT(libraries.size() + 40, built->size());
  fs::copy_file(built_, copy_, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), libraries));
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), libraries);
  EXPECT_EQ(RunCopy(), 0u);
  // And as set-up points it: by the folder's real path, so that the copy,
  // and a copy of it in a folder of any depth, finds them.
  fs::copy_file(built_, copy_, fs::copy_options::overwrite_existing);
  bool changed = false;
  ASSERT_TRUE(tqv::process::PointRunPathAt(copy_.string(), libraries, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), libraries);
  EXPECT_EQ(RunCopy(), 0u);
  ASSERT_TRUE(tqv::process::PointRunPathAt(copy_.string(), libraries, &changed));
  EXPECT_FALSE(changed) << "already pointed there";
  for (const char* deeper : {"a", "a/b/c"}) {
    fs::create_directories(folder_ / deeper);
    fs::copy_file(copy_, folder_ / deeper / "copy");
    copy_ = folder_ / deeper / "copy";
    EXPECT_EQ(RunCopy(), 0u) << deeper;
  }
}

TEST_F(RunPathTest, ATextLongerThanTheRoomOrAFileWithoutRunPathIsRefusedAndLeftAsItWas) {
  const auto built = tqv::process::ReadRunPath(copy_.string());
  ASSERT_TRUE(built);
  const std::string before = tqv::testing::ReadFile(copy_);
  EXPECT_FALSE(tqv::process::SetRunPath(copy_.string(), std::string(built->size() + 1, 'x')));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tqv::testing::ReadFile(copy_), before);

  const fs::path text = folder_ / "notes.txt";
  tqv::testing::WriteFile(text, "not a program");
  EXPECT_EQ(tqv::process::ReadRunPath(text.string()), std::nullopt);
  EXPECT_FALSE(tqv::process::SetRunPath(text.string(), "$ORIGIN"));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(tqv::testing::ReadFile(text), "not a program");
  EXPECT_FALSE(tqv::process::SetRunPath((folder_ / "missing").string(), "$ORIGIN"));
}

}  // namespace
