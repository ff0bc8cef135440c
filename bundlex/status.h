#pragma once
// Status texts (their one home is common/bundlex_status.h, which Movan reads
// Bundlex's log with) and the status of a run-time failure.
#include <string>
#include <string_view>

#include "common/bundlex_status.h"
#include "platform/fs/open_for_reading.h"

namespace bundlex {

// "Function <number>: <description>".
std::string FunctionFailure(int procedure, std::string_view description);

// The status of a file read whole that the door refused as larger than its
// bound: "File too large: <file> holds <n> bytes, more than such a file can
// (<bound>)".
std::string FileTooLarge(std::string_view file, const tqv::fs::ReadRefusal& why);

inline bool IsOk(const std::string& status) { return status == kOk; }

}  // namespace bundlex
