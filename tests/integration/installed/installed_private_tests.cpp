// Every machine tqv-setup makes holds files of its own: copies of the
// build's programs and data, never a link to the build or to another
// machine, so that what a person or a program writes into one machine stays
// in that machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/run_path.h"
#include "platform/testing/command_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using FileId = std::pair<dev_t, ino_t>;

// The device and inode of every regular file below the folders.
std::set<FileId> FileIds(const std::vector<fs::path>& folders) {
  std::set<FileId> ids;
  for (const fs::path& folder : folders) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      struct stat st;
      if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ids.insert({st.st_dev, st.st_ino});
    }
  }
  return ids;
}

bool IsBelow(const fs::path& path, const fs::path& folder) {
  const std::string p = path.string(), f = folder.string() + "/";
  return p.rfind(f, 0) == 0;
}

class InstalledPrivateTest : public ::testing::Test {
 protected:
  fs::path Krt740(const tqv::testing::FreshMachine& m) const {
    return m.driveC() / "Program Files" / "Tqv" / "Krt740";
  }
  fs::path KillList(const tqv::testing::FreshMachine& m) const {
    return m.driveC() / "Program Files" / "Tqv" / "Qmt" / "KillList.TXT";
  }
  // What of machine `m` shares a file with the build or with `other`, or
  // links into either of them.
  std::vector<std::string> SharedFiles(const tqv::testing::FreshMachine& m, const tqv::testing::FreshMachine& other) {
    const fs::path build = fs::canonical(tqv::testing::BuildBin()).parent_path();
    const std::set<FileId> foreign = FileIds({build / "bin", build / "share", other.root()});
    std::vector<std::string> shared;
    for (const auto& e : fs::recursive_directory_iterator(m.root())) {
      struct stat st;
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(e.path(), ec);
        if (!ec && (IsBelow(target, build) || IsBelow(target, fs::canonical(other.root()))))
          shared.push_back(e.path().string() + " -> " + target.string());
      } else if (S_ISREG(st.st_mode) && foreign.count({st.st_dev, st.st_ino})) {
        shared.push_back(e.path().string());
      }
    }
    return shared;
  }

  tqv::testing::FreshMachine first_;
  tqv::testing::FreshMachine second_;
};

TEST_F(InstalledPrivateTest, AWriteIntoOneMachinesFilesReachesNeitherTheBuildNorAnotherMachine) {
  ASSERT_EQ(tqv::testing::RunSetup(first_.root()), 0u);
  ASSERT_EQ(tqv::testing::RunSetup(second_.root()), 0u);
  // Nothing installed is the build's file or the other machine's, under
  // another name or through a link (checked before anything is written, so
  // that a shared file is never written through).
  ASSERT_EQ(SharedFiles(first_, second_), std::vector<std::string>{});
  ASSERT_EQ(SharedFiles(second_, first_), std::vector<std::string>{});

  const fs::path bin = tqv::testing::BuildBin();
  const std::vector<std::pair<fs::path, fs::path>> written = {
      {Krt740(first_) / "Zip" / "Bundlex", bin / "Bundlex"},
      {Krt740(first_) / "TQV" / "ZENTRIX" / "Bundlex", bin / "Bundlex"},
      {KillList(first_), bin / "KillList.TXT"},
      {Krt740(first_) / "TQV" / "ZENTRIX" / "NORMAL.TPL", bin / "NORMAL.TPL"},
  };
  const std::vector<fs::path> others = {Krt740(second_) / "Zip" / "Bundlex",
                                        Krt740(second_) / "TQV" / "ZENTRIX" / "Bundlex", KillList(second_),
                                        Krt740(second_) / "TQV" / "ZENTRIX" / "NORMAL.TPL"};
  std::vector<std::string> before;
  for (const auto& [installed, built] : written) before.push_back(tqv::testing::ReadFile(built));
  for (const fs::path& other : others) ASSERT_FALSE(tqv::testing::ReadFile(other).empty()) << other;
  std::vector<std::string> othersBefore;
  for (const fs::path& other : others) othersBefore.push_back(tqv::testing::ReadFile(other));

  // A stand-in written into the first machine's programs, a list and a
  // template changed there: in place, as an editor or a program writes.
  for (const auto& [installed, built] : written) {
    // The build's file: a program as the build made it but for its run
    // path, which set-up points at the machine's libraries.
    if (tqv::process::ReadRunPath(built.string())) {
      ASSERT_EQ(fs::file_size(installed), fs::file_size(built)) << installed;
      ASSERT_NE(tqv::process::ReadRunPath(installed.string()).value_or("").find("WINDOWS/SYSTEM32"), std::string::npos)
          << installed;
    } else {
      ASSERT_EQ(tqv::testing::ReadFile(installed), tqv::testing::ReadFile(built)) << installed;
    }
    tqv::testing::WriteFile(installed, "#!/bin/sh\necho stand-in\n");
  }
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(tqv::testing::ReadFile(written[i].second), before[i]) << written[i].second << " changed";
  for (size_t i = 0; i < others.size(); ++i)
    EXPECT_EQ(tqv::testing::ReadFile(others[i]), othersBefore[i]) << others[i] << " changed";

  // A refresh keeps what was written there, and names each file it kept.
  const std::string report = tqv::testing::CommandOutput("'" + (bin / "tqv-setup").string() + "' --machine '" +
                                                         first_.root().string() + "' 2>&1; echo exit $?");
  EXPECT_NE(report.find("\nexit 0\n"), std::string::npos) << report;
  for (const char* kept : {"Krt740\\Zip\\Bundlex (", "Krt740\\TQV\\ZENTRIX\\Bundlex (", "Qmt\\KillList.TXT (",
                           "Krt740\\TQV\\ZENTRIX\\NORMAL.TPL ("})
    EXPECT_NE(report.find(std::string("programs: kept C:\\Program Files\\Tqv\\") + kept), std::string::npos)
        << kept << " not named in:\n" << report;
  for (const auto& [installed, built] : written)
    EXPECT_EQ(tqv::testing::ReadFile(installed), "#!/bin/sh\necho stand-in\n") << installed;
}

}  // namespace
