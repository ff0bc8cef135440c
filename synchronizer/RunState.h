#pragma once
// The process-wide run state of the synchronizer (the standard module
// modQMTSynchronizer): shared by every object of the process and by the
// window. One instance per process; all of it is used on the process's one
// user-interface thread only.
#include <string>
#include <vector>

#include "outside/langserver/language_server.h"
#include "platform/com/com_ptr.h"
#include "platform/sql/database.h"

namespace synchronizer {

// One replaced value.
struct ReplacementRecord {
  std::string parIdx;        // [Attribute(T)] ParIdx as text
  std::string settingGroup;  // "1" .. "4"
  std::string replaced;      // the value the value file held
  std::string newValue;      // the default that replaced it
};

// What a run found: filled by the value check, read by the window.
struct RunLists {
  // Parameter indexes whose line got at least one replaced value, in the
  // order of the value file (no duplicates are looked for).
  std::vector<std::string> changedParameters;
  std::vector<ReplacementRecord> records;

  void Clear() {
    changedParameters.clear();
    records.clear();
  }
};

struct RunState {
  std::string strLanguage;     // last put through Language; used by the next run
  std::string strQMTInstance;  // instance of the current run
  // The text server created by the current run.
  tqv::com::ComPtr<ILanguageServer> textServer;
  // The module's parameter database, opened by the run and kept open for
  // the window's queries until the window closes.
  tqv::sql::Database moduleDatabase;
  RunLists lists;
  // True while a run is in progress (a second Run reaching this process
  // through the message pumping of the first is refused).
  bool running = false;
};

RunState& State();
// Forgets everything (tests).
void ResetState();

}  // namespace synchronizer
