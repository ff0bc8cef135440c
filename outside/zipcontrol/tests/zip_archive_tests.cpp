// Zip archives written here are read by the independent tools, archives of
// the independent tools are read here, and hostile archives are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "outside/zipcontrol/tests/tool_runner.h"
#include "outside/zipcontrol/zip_archive.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fsys = std::filesystem;
using namespace tqv::zipcontrol;
using zipcontrol_testing::PythonZip;
using zipcontrol_testing::RunTool;

namespace {

using tqv::testing::FileTree;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

class ZipArchive : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    dir_ = machine_.root() / "work";
    fsys::create_directories(dir_ / "out");
  }
  ZipResult Unzip(const fsys::path& archive, std::string filter = "*.*") {
    UnzipOptions o;
    o.archive = archive.string();
    o.extractDir = (dir_ / "out").string();
    o.filter = filter;
    o.limits = limits_;
    return UnzipArchive(o);
  }
  fsys::path dir_;
  UnzipLimits limits_;
};

TEST_F(ZipArchive, WrittenArchivesPassTheIndependentUnzip) {
  const auto src = dir_ / "src";
  WriteFile(src / "Dist.cfg", "STATION,1\r\n");
  WriteFile(src / "Dist.dat", Pattern(200000));
  WriteFile(src / "empty.txt", "");
  WriteFile(src / "sub" / "deep.txt", "deep");
  WriteFile(src / "skip.log", "not packed");

  ZipOptions o;
  o.sourceDir = src.string();
  o.archive = (dir_ / "a.zip").string();
  o.filter = "*.cfg;*.dat;*.txt";
  o.recurse = true;
  ZipResult r = ZipFolder(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"Dist.cfg", "Dist.dat", "empty.txt", "sub/deep.txt"}));
  EXPECT_EQ(RunTool({"unzip", "-tq", "a.zip"}, dir_), 0);
  ASSERT_EQ(RunTool({"unzip", "-q", "a.zip", "-d", "check"}, dir_), 0);
  auto expected = FileTree(src);
  expected.erase("skip.log");
  EXPECT_EQ(FileTree(dir_ / "check"), expected);

  // Without recursion only the folder's own files; a second zip replaces.
  o.recurse = false;
  o.filter = "*.*";
  r = ZipFolder(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"Dist.cfg", "Dist.dat", "empty.txt", "skip.log"}));
  fsys::remove_all(dir_ / "check");
  ASSERT_EQ(RunTool({"unzip", "-q", "a.zip", "-d", "check"}, dir_), 0);
  EXPECT_EQ(FileTree(dir_ / "check").size(), 4u);
}

TEST_F(ZipArchive, AnEmptyFolderGivesAnEmptyArchiveAndTheArchiveNeverPacksItself) {
  const auto src = dir_ / "src";
  fsys::create_directories(src);
  ZipOptions o;
  o.sourceDir = src.string();
  o.archive = (src / "self.zip").string();
  ZipResult r = ZipFolder(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.names.empty());
  EXPECT_EQ(fsys::file_size(src / "self.zip"), 22u);
  EXPECT_TRUE(Unzip(src / "self.zip").ok);

  WriteFile(src / "one.txt", "1");
  r = ZipFolder(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.names, std::vector<std::string>{"one.txt"});
  EXPECT_EQ(RunTool({"unzip", "-tq", "self.zip"}, src), 0);
}

TEST_F(ZipArchive, ZipFailsCleanlyOnAMissingSourceFolder) {
  ZipOptions o;
  o.sourceDir = (dir_ / "nothere").string();
  o.archive = (dir_ / "a.zip").string();
  ZipResult r = ZipFolder(o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Source folder not found"), std::string::npos);
  EXPECT_FALSE(fsys::exists(dir_ / "a.zip"));
}

TEST_F(ZipArchive, ArchivesOfOtherToolsAreRead) {
  const auto src = dir_ / "src";
  WriteFile(src / "Dist.cfg", "cfg text\r\n");
  WriteFile(src / "Dist.dat", Pattern(50000));
  WriteFile(src / "sub" / "x.txt", "x");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"stored.zip", {"zip", "-q", "-0", "-r", "../stored.zip", "."}},
      {"deflated.zip", {"zip", "-q", "-9", "-r", "../deflated.zip", "."}},
      {"descriptors.zip", {"zip", "-q", "-fd", "-r", "../descriptors.zip", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunTool(c.args, src), 0);
    fsys::remove_all(dir_ / "out");
    fsys::create_directories(dir_ / "out");
    ZipResult r = Unzip(dir_ / c.name);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(FileTree(dir_ / "out"), FileTree(src));
  }
  // Streamed output: sizes only in data descriptors after each entry.
  ASSERT_EQ(RunTool({"python3", "-c",
                     "import zipfile,io\n"
                     "class W(io.RawIOBase):\n"
                     "  def __init__(s,f): s.f=f\n"
                     "  def writable(s): return True\n"
                     "  def write(s,b): return s.f.write(b)\n"
                     "f=open('streamed.zip','wb')\n"
                     "z=zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED)\n"
                     "with z.open('s.txt','w') as e: e.write(b'streamed'*1000)\n"
                     "z.close(); f.close()\n"},
                    dir_),
            0);
  fsys::remove_all(dir_ / "out");
  fsys::create_directories(dir_ / "out");
  ZipResult r = Unzip(dir_ / "streamed.zip");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadFile(dir_ / "out" / "s.txt").size(), 8000u);

  // An archive without entries.
  ASSERT_EQ(PythonZip(dir_ / "empty.zip", {}), 0);
  r = Unzip(dir_ / "empty.zip");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.names.empty());
}

TEST_F(ZipArchive, TheFilterSelectsEntriesAndExistingFilesAreReplaced) {
  ASSERT_EQ(PythonZip(dir_ / "a.zip", {{"Dist.cfg", "new cfg"}, {"Dist.dat", "data"}, {"readme.txt", "r"}}), 0);
  WriteFile(dir_ / "out" / "Dist.cfg", "old cfg");
  ZipResult r = Unzip(dir_ / "a.zip", "*.cfg;*.DAT");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(FileTree(dir_ / "out"), (std::map<std::string, std::string>{{"Dist.cfg", "new cfg"}, {"Dist.dat", "data"}}));
}

TEST_F(ZipArchive, HostileArchivesAreRefusedWholeAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<zipcontrol_testing::PyEntry> entries;
  };
  const Case cases[] = {
      {"dotdot.zip", {{"ok.txt", "fine"}, {"../x", "escaped"}}},
      {"deepdotdot.zip", {{"a/../../x", "escaped"}}},
      {"backslash.zip", {{"..\\x", "escaped"}}},
      {"absolute.zip", {{"/tmp/abs", "escaped"}}},
      {"drive.zip", {{"C:x", "escaped"}}},
      {"symlink.zip", {{"ok.txt", "fine"}, {"link", "/etc/passwd", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PythonZip(dir_ / c.name, c.entries), 0);
    ZipResult r = Unzip(dir_ / c.name);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(FileTree(dir_ / "out").empty());
    EXPECT_FALSE(fsys::exists(dir_ / "x"));
    EXPECT_FALSE(fsys::exists(dir_ / "out" / "link"));
  }
}

TEST_F(ZipArchive, ALinkInsideTheFolderCannotCarryAnEntryOutside) {
  fsys::create_directories(dir_ / "elsewhere");
  fsys::create_directory_symlink(dir_ / "elsewhere", dir_ / "out" / "sub");
  ASSERT_EQ(PythonZip(dir_ / "a.zip", {{"sub/x.txt", "escaped"}}), 0);
  ZipResult r = Unzip(dir_ / "a.zip");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(fsys::is_empty(dir_ / "elsewhere"));
}

TEST_F(ZipArchive, EveryRefusalIsDecidedBeforeTheFirstFileIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const fsys::path& out)> before;  // what the folder holds
    std::vector<zipcontrol_testing::PyEntry> entries;
    bool ok;
  };
  const fsys::path elsewhere = dir_ / "elsewhere";
  const Case cases[] = {
      {"a link out of the folder on the way",
       [&](const fsys::path& out) { fsys::create_directory_symlink(elsewhere, out / "sub"); },
       {{"a.txt", "first"}, {"b.txt", "second"}, {"sub/x.txt", "escaped"}}, false},
      {"a file where a folder must be", [](const fsys::path& out) { WriteFile(out / "f", "file"); },
       {{"a.txt", "first"}, {"f/x.txt", "below a file"}}, false},
      {"a folder where a file must go", [](const fsys::path& out) { fsys::create_directories(out / "d"); },
       {{"a.txt", "first"}, {"d", "a file"}}, false},
      {"an entry that is another entry's folder", [](const fsys::path&) {},
       {{"a.txt", "first"}, {"x", "file"}, {"x/y", "below it"}}, false},
      {"a link that stays inside the folder",
       [](const fsys::path& out) {
         fsys::create_directories(out / "real");
         fsys::create_directory_symlink(out / "real", out / "in");
       },
       {{"a.txt", "first"}, {"in/y.txt", "inside"}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove_all(dir_ / "out");
    fsys::remove_all(elsewhere);
    fsys::create_directories(dir_ / "out");
    fsys::create_directories(elsewhere);
    c.before(dir_ / "out");
    const auto archive = dir_ / ("case" + std::to_string(++n) + ".zip");
    ASSERT_EQ(PythonZip(archive, c.entries), 0);
    ZipResult r = Unzip(archive);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(fsys::exists(dir_ / "out" / "a.txt"), c.ok);
    EXPECT_TRUE(fsys::is_empty(elsewhere));
  }
}

TEST_F(ZipArchive, UnpackingStopsAtTheSizeLimit) {
  ASSERT_EQ(PythonZip(dir_ / "big.zip", {{"small.txt", "s"}, {"big.bin", std::string(100000, '\0')}}), 0);
  limits_.maxEntryBytes = 50000;
  ZipResult r = Unzip(dir_ / "big.zip");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("too large"), std::string::npos);
  EXPECT_TRUE(FileTree(dir_ / "out").empty());

  limits_ = UnzipLimits{};
  limits_.maxTotalBytes = 50000;
  EXPECT_FALSE(Unzip(dir_ / "big.zip").ok);
  limits_ = UnzipLimits{};
  limits_.maxEntries = 1;
  EXPECT_FALSE(Unzip(dir_ / "big.zip").ok);
  limits_ = UnzipLimits{};
  EXPECT_TRUE(Unzip(dir_ / "big.zip").ok);
}

TEST_F(ZipArchive, ANonArchiveIsAnError) {
  WriteFile(dir_ / "not.zip", "this is no archive");
  ZipResult r = Unzip(dir_ / "not.zip");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot be read"), std::string::npos);
  EXPECT_FALSE(Unzip(dir_ / "missing.zip").ok);
}

TEST(ZipEntryNames, SafeNamesAndFilters) {
  EXPECT_EQ(SafeEntryName("a/b.txt"), "a/b.txt");
  EXPECT_EQ(SafeEntryName("a\\b.txt"), "a/b.txt");
  EXPECT_EQ(SafeEntryName("./a//b"), "a/b");
  for (const char* bad : {"", "/a", "\\a", "C:a", "c:\\a", "a/../b", "..", "a/..", "a/b:c"})
    EXPECT_EQ(SafeEntryName(bad), "") << bad;
  EXPECT_TRUE(MatchesFilter("*.*", "Dist.cfg"));
  EXPECT_TRUE(MatchesFilter("*.CFG", "dist.cfg"));
  EXPECT_TRUE(MatchesFilter("*.txt; *.cfg", "a.cfg"));
  EXPECT_FALSE(MatchesFilter("*.txt;*.dat", "a.cfg"));
}

}  // namespace
