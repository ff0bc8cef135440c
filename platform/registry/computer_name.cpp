/*
 * Forwards the process layer's computer name into the registry namespace.
 */
#include <string>

#include "platform/process/process.h"
#include "platform/registry/registry.h"

namespace tqv::registry {

std::string ComputerName() { return process::ComputerName(); }

}  // namespace tqv::registry
