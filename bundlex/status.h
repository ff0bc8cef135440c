#pragma once
// Status texts (their one home is common/bundlex_status.h, which Movan reads
// Bundlex's log with) and the status of a run-time failure.
#include <string>
#include <string_view>

#include "common/bundlex_status.h"

namespace bundlex {

// "Function <number>: <description>".
std::string FunctionFailure(int procedure, std::string_view description);

inline bool IsOk(const std::string& status) { return status == kOk; }

}  // namespace bundlex
