#include "movan/tests/golden_files.h"

#include <cstdlib>

#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"

namespace movan::testing {

::testing::AssertionResult MatchesGolden(const std::string& relative, const std::string& text) {
  const std::filesystem::path golden = tqv::testing::SourceDir() / "movan" / relative;
  const char* write = std::getenv("TQV_WRITE_GOLDEN");
  if (write && std::string(write) == "1") {
    tqv::testing::WriteFile(golden, text);
    return ::testing::AssertionSuccess() << "written";
  }
  const std::string expected = tqv::testing::ReadFile(golden);
  if (expected.empty()) return ::testing::AssertionFailure() << "no golden file " << golden;
  if (expected == text) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << relative << " differs at byte " << at << ": expected \""
                                       << expected.substr(at, 60) << "\", got \"" << text.substr(at, 60) << "\"";
}

}  // namespace movan::testing
