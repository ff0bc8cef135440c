#pragma once
// One run of the synchronizer on an instance: the text server, the window,
// the registry and path rules, the rewrite of the value file line by line
// through the value check, and the change tree. The run either completes
// (the value file replaced in one step by the rewritten one, the tree
// built) or throws RunError with a description naming the file and line;
// the value file is then unchanged and no ".new" file is left.
#include <string>

#include "outside/langserver/language_server.h"
#include "platform/com/com_ptr.h"

namespace synchronizer {

// Runs the synchronisation of instance with the language of the run state.
// *createdTextServer: set when the run made the process's text server.
void SynchronizeInstance(const std::string& instance, bool* createdTextServer);

}  // namespace synchronizer
