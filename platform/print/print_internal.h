#pragma once
// Shared between the files of platform/print.
#include <string>

#include "platform/print/print.h"

namespace tqv::print {

bool FindPrinter(const std::string& name, PrinterEntry* out);
DEVMODEA MergeDevMode(DEVMODEA base, const DEVMODEA* in);
std::string PrinterOfHandle(HANDLE h);

}  // namespace tqv::print
