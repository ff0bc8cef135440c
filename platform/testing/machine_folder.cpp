/*
 * Makes a temporary machine folder, points TQV_MACHINE at it and has the platform create it;
 * destruction restores the variable, resets the platform and deletes the folder unless kept. The
 * free functions find folders from CTest variables, with fallbacks.
 */
#include "platform/testing/machine_folder.h"

#include <cstdlib>
#include <string>

#include "platform/machine/machine.h"

namespace tqv::testing {

FreshMachine::FreshMachine() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tqv-test-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  root_ = made ? std::filesystem::path(made) : std::filesystem::path(tmpl);
  if (const char* prev = std::getenv("TQV_MACHINE")) {
    previous_ = prev;
    hadPrevious_ = true;
  }
  ::setenv("TQV_MACHINE", root_.c_str(), 1);
  machine::Reset();
  machine::Create();
  machine::EnsureLayout();
}

FreshMachine::~FreshMachine() {
  if (hadPrevious_) {
    ::setenv("TQV_MACHINE", previous_.c_str(), 1);
  } else {
    ::unsetenv("TQV_MACHINE");
  }
  machine::Reset();
  if (!keep_) {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing in the destructor.
    std::filesystem::remove_all(root_, ec);
  }
}

std::filesystem::path FreshMachine::driveC() const { return root_ / "c"; }

std::filesystem::path BuildBin() {
  const char* b = std::getenv("TQV_BUILD_BIN");
  return b ? std::filesystem::path(b) : std::filesystem::path("build/bin");
}

// With TQV_BUILD_BIN=/x/build/bin this gives /x/build/tests.
std::filesystem::path TestProgramsDir() { return BuildBin().parent_path() / "tests"; }

std::filesystem::path SourceDir() {
  const char* s = std::getenv("TQV_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

}  // namespace tqv::testing
