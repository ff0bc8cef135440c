#pragma once
// What the tests of Movan as a process share: a fresh machine on which the
// program is installed (the registry's version and folder, COMPORT.INI in
// its home), a project to fill, MOVAN.INI naming that project, and the
// build's programs run to their end.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"

namespace movan::testing {

class MovanProcessTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // MOVAN.INI: the marker and tag names of the test projects, the settings
  // given (whole lines with CR LF), then the folders with the station's.
  void WriteMovanIni(const std::string& settings, const std::string& station);
  // A program (the stand-in Telvix, or a test double) installed as the
  // dialer C:\Tqv\MODEM3\Telvix.
  void InstallDialer(const std::filesystem::path& program);
  // Runs a program of the build to its end; its exit code (-1: it did not
  // end in time and was killed; -2: it did not start).
  static int RunProgram(const std::string& program, const std::vector<std::string>& args, int seconds = 120,
                        const std::string& currentDir = {});
  static std::vector<std::string> Lines(const std::filesystem::path& file);

  MovanMachine machine_;
  ProjectFixture p_{machine_.project()};
};

}  // namespace movan::testing
