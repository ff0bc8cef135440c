#pragma once
// Values.ins: what an upload read for one function, in the function's folder.
// Line-feed line ends, written whole (an existing file is replaced):
//   EXPLANATION: Values updated by Kelcom DATE: <time of the run>
//   UNIT_NAME:<module name>
//   TERMINAL_SERIAL_NUMBER:
//   (empty)
//   one answer line per answer stream (digits TAB rest TAB value), "Contains" order
//   one line per write code: digits TAB rest TAB the tool's value or "&"
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/storage_interfaces.h"

namespace kelcom {

// The time of a run as the files show it: "%d-%d-%d TIME: %d:%d:%d"
// (year, month, day, hour, minute, second; local time, no leading zeros).
std::string RunTimeText();

// The file's text.
std::string ValuesInsText(const std::string& runTime, const std::string& moduleName, IStorage* answer,
                          const std::vector<std::pair<std::string, std::string>>& writeCodes);

}  // namespace kelcom
