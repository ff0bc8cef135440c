// The run path of a built file, read and rewritten in place: a copy of a
// program of the suite in a folder of its own finds the platform's
// libraries only once its run path names their folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
  // The libraries' folder named in full, in the room the build left.
  const std::string libraries = fs::canonical(tqv::testing::BuildBin()).string();
  ASSERT_LT(libraries.size() + 40, built->size());
  fs::copy_file(built_, copy_, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), libraries));
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), libraries);
  EXPECT_EQ(RunCopy(), 0u);
  // As set-up points it: the way from the file's folder to the libraries'
  // folder through the file's own route below the tree both lie in. The
  // tree moved elsewhere finds its own; a copy at another depth, or at its
  // depth outside the tree, finds none, whatever lies above it.
  const fs::path tree = folder_ / "tree";
  fs::create_directories(tree / "lib" / "x");
  for (const auto& e : fs::directory_iterator(tqv::testing::BuildBin()))
    if (e.path().extension() == ".so") fs::create_symlink(e.path(), tree / "lib" / "x" / e.path().filename());
  const auto way = tqv::process::WayThroughOwnRoute("a/b", "lib/x");
  ASSERT_TRUE(way);
  EXPECT_EQ(*way, "$ORIGIN/../../a/b/../../lib/x");
  fs::create_directories(tree / "a" / "b");
  copy_ = tree / "a" / "b" / "copy";
  fs::copy_file(built_, copy_);
  bool changed = false;
  ASSERT_TRUE(tqv::process::EnsureRunPath(copy_.string(), *way, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), way);
  EXPECT_EQ(RunCopy(), 0u);
  ASSERT_TRUE(tqv::process::EnsureRunPath(copy_.string(), *way, &changed));
  EXPECT_FALSE(changed) << "already so";
  fs::rename(tree, folder_ / "moved");
  copy_ = folder_ / "moved" / "a" / "b" / "copy";
  EXPECT_EQ(RunCopy(), 0u) << "the tree moved";
  // Libraries planted where a climb of two folders from a copy elsewhere
  // lands.
  for (const fs::path& planted : {folder_ / "lib", folder_ / "moved" / "a" / "b" / "lib"}) {
    fs::create_directories(planted);
    fs::create_directory_symlink(folder_ / "moved" / "lib" / "x", planted / "x");
  }
  for (const char* place : {"moved/a", "moved/a/b/c/d", "elsewhere/p"}) {
    fs::create_directories(folder_ / place);
    fs::copy_file(folder_ / "moved" / "a" / "b" / "copy", folder_ / place / "copy");
    copy_ = folder_ / place / "copy";
    EXPECT_EQ(RunCopy(), 127u) << place;
  }
  copy_ = folder_ / "moved" / "a" / "b" / "copy";
  fs::remove_all(folder_ / "moved" / "lib");
  EXPECT_NE(RunCopy(), 0u) << "the libraries gone";

  // The folders of this process's C and C++ run-time libraries.
  const auto runtime = tqv::process::RuntimeLibraryFolders();
  ASSERT_FALSE(runtime.empty());
  for (const std::string& folder : runtime)
    EXPECT_TRUE(fs::exists(fs::path(folder) / "libc.so.6") || fs::exists(fs::path(folder) / "libstdc++.so.6")) << folder;

  // Routes the loader would read otherwise, or that climb, are refused; a
  // file in the tree's root looks down only.
  for (const auto& [from, target] : std::vector<std::pair<std::string, std::string>>{
           {"a", ""}, {"/abs", "lib"}, {"a", "/abs/lib"}, {"a:b", "lib"}, {"a", "$LIB/x"}, {"../a", "lib"},
           {"a/../../b", "lib"}, {"a", "lib/../../x"}})
    EXPECT_EQ(tqv::process::WayThroughOwnRoute(from, target), std::nullopt) << from << " " << target;
  EXPECT_EQ(tqv::process::WayThroughOwnRoute("", "lib/x"), "$ORIGIN/lib/x");
}

TEST_F(RunPathTest, ATextLongerThanTheRoomOrAFileWithoutRunPathIsRefusedAndLeftAsItWas) {
  const auto built = tqv::process::ReadRunPath(copy_.string());
  ASSERT_TRUE(built);
  const std::string before = tqv::testing::ReadFile(copy_);
  EXPECT_FALSE(tqv::process::SetRunPath(copy_.string(), std::string(built->size() + 1, 'x')));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tqv::testing::ReadFile(copy_), before);
  // A shorter text leaves the whole room to the next one.
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), "$ORIGIN"));
  EXPECT_EQ(tqv::process::RunPathRoom(copy_.string()), built->size());
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), std::string(built->size(), 'y')));
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), std::string(built->size(), 'y'));
  EXPECT_FALSE(tqv::process::SetRunPath(copy_.string(), std::string(built->size() + 1, 'x')));

  const fs::path text = folder_ / "notes.txt";
  tqv::testing::WriteFile(text, "not a program");
  EXPECT_EQ(tqv::process::ReadRunPath(text.string()), std::nullopt);
  EXPECT_FALSE(tqv::process::SetRunPath(text.string(), "$ORIGIN"));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(tqv::testing::ReadFile(text), "not a program");
  EXPECT_FALSE(tqv::process::SetRunPath((folder_ / "missing").string(), "$ORIGIN"));
}

}  // namespace
