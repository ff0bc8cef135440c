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
  // The libraries' folder named in full, in the room the build left.
  const std::string libraries = fs::canonical(tqv::testing::BuildBin()).string();
  ASSERT_LT(libraries.size() + 40, built->size());
  fs::copy_file(built_, copy_, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(tqv::process::SetRunPath(copy_.string(), libraries));
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), libraries);
  EXPECT_EQ(RunCopy(), 0u);
  // As set-up points it: the folder looked for from the file's own folder
  // up, so that a copy in a folder of another depth, and the tree moved
  // elsewhere, finds it too.
  const fs::path tree = folder_ / "tree";
  fs::create_directories(tree / "lib" / "x");
  for (const auto& e : fs::directory_iterator(tqv::testing::BuildBin()))
    if (e.path().extension() == ".so") fs::create_symlink(e.path(), tree / "lib" / "x" / e.path().filename());
  const auto searched = tqv::process::RunPathSearchingUp("lib/x", 4);
  ASSERT_TRUE(searched);
  EXPECT_EQ(*searched, "$ORIGIN/lib/x:$ORIGIN/../lib/x:$ORIGIN/../../lib/x:$ORIGIN/../../../lib/x:$ORIGIN/../../../../lib/x");
  fs::create_directories(tree / "a" / "b" / "c");
  copy_ = tree / "a" / "copy";
  fs::copy_file(built_, copy_);
  bool changed = false;
  ASSERT_TRUE(tqv::process::EnsureRunPath(copy_.string(), *searched, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(tqv::process::ReadRunPath(copy_.string()), searched);
  EXPECT_EQ(RunCopy(), 0u);
  ASSERT_TRUE(tqv::process::EnsureRunPath(copy_.string(), *searched, &changed));
  EXPECT_FALSE(changed) << "already so";
  fs::copy_file(copy_, tree / "a" / "b" / "c" / "copy");
  fs::rename(tree, folder_ / "moved");
  for (const char* place : {"moved/a/copy", "moved/a/b/c/copy"}) {
    copy_ = folder_ / place;
    EXPECT_EQ(RunCopy(), 0u) << place;
  }
  // Beyond the levels looked through, or with the libraries gone, it does
  // not start.
  const fs::path deep = folder_ / "moved" / "a" / "b" / "c" / "d" / "e";
  fs::create_directories(deep);
  fs::copy_file(copy_, deep / "copy");
  copy_ = deep / "copy";
  EXPECT_NE(RunCopy(), 0u);
  copy_ = folder_ / "moved" / "a" / "copy";
  fs::remove_all(folder_ / "moved" / "lib");
  EXPECT_NE(RunCopy(), 0u);

  // The folders of this process's C and C++ run-time libraries.
  const auto runtime = tqv::process::RuntimeLibraryFolders();
  ASSERT_FALSE(runtime.empty());
  for (const std::string& folder : runtime)
    EXPECT_TRUE(fs::exists(fs::path(folder) / "libc.so.6") || fs::exists(fs::path(folder) / "libstdc++.so.6")) << folder;

  // Names the loader would read otherwise are refused; the way from one
  // folder to another is said from the first.
  for (const char* bad : {"", "/abs/lib", "a:b", "$LIB/x"})
    EXPECT_EQ(tqv::process::RunPathSearchingUp(bad, 2), std::nullopt) << bad;
  fs::create_directories(folder_ / "p" / "q");
  fs::create_directories(folder_ / "r");
  EXPECT_EQ(tqv::process::OriginRelativeEntry((folder_ / "p" / "q").string(), (folder_ / "r").string()),
            "$ORIGIN/../../r");
  fs::create_directories(folder_ / "s:t");
  EXPECT_EQ(tqv::process::OriginRelativeEntry((folder_ / "p").string(), (folder_ / "s:t").string()), std::nullopt);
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
