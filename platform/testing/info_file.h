#pragma once
// The info file a stand-in program writes once its line is up
// ("device=/dev/pts/N"): written whole, through a temporary file renamed
// over it, so that a test that polls for it never reads half of it.
#include <string>

namespace tqv::testing {

bool WriteInfoFile(const std::string& path, const std::string& text);

}  // namespace tqv::testing
