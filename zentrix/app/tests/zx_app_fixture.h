#pragma once
// The evaluator's tests: a fresh machine and session, a start folder in the
// machine made current (the program works relative to it), the start
// state, the help browser and the record library's host reset.
#include <filesystem>
#include <string>
#include <vector>

#include "outside/dialogkit/dm.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/tests/ui_fixture.h"

namespace zxtest {

class AppTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ZXmainStart with the installed dialog file and these arguments.
  DM_ID Start(std::vector<std::string> args = {});
  // The command-line step alone.
  int ReadArguments(std::vector<std::string> args);
  DM_ID Id(const char* path) const { return DM_PathToID(0, path); }
  void Write(const std::filesystem::path& relative, const std::string& text) const;

  std::filesystem::path start_;  // the start folder (current folder)

 private:
  std::filesystem::path previous_;
  std::vector<std::string> store_;
  std::vector<char*> argv_;
  void MakeArgv(std::vector<std::string> args);
};

// The dialog file the build installs beside the program.
std::filesystem::path InstalledDialog();

}  // namespace zxtest
