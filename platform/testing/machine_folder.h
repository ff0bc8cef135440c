#pragma once
// A fresh, empty machine in a temporary folder: sets TQV_MACHINE, forgets the
// platform's cached machine state, and removes the folder when it ends. Used
// by tests (one for each test) and by benchmarks (one for the whole run).
#include <filesystem>
#include <string>

namespace tqv::testing {

class FreshMachine {
 public:
  FreshMachine();
  ~FreshMachine();
  FreshMachine(const FreshMachine&) = delete;
  FreshMachine& operator=(const FreshMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Native folder of drive C: of this machine.
  std::filesystem::path driveC() const;
  // Keep the folder after the test (for looking at it by hand).
  void keep() { keep_ = true; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  bool hadPrevious_ = false;
  bool keep_ = false;
};

// Folder of the built programs (build/bin), from TQV_BUILD_BIN set by CTest.
std::filesystem::path BuildBin();
// Folder of the test programs and test doubles that only tests start
// (build/tests, beside build/bin; tqv_test_program in cmake/Tqv.cmake).
std::filesystem::path TestProgramsDir();
// Source tree root, from TQV_SOURCE_DIR set by CTest.
std::filesystem::path SourceDir();

}  // namespace tqv::testing
