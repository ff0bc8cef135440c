#pragma once
// Golden files of the upload program's tests (request traces, headers).
#include <string>

#include <gtest/gtest.h>

namespace movan::testing {

// Compares text with the golden file movan/<relative> of the source tree;
// with TQV_WRITE_GOLDEN=1 in the environment the golden file is written
// instead (review the change before committing it).
::testing::AssertionResult MatchesGolden(const std::string& relative, const std::string& text);

}  // namespace movan::testing
