#pragma once
// A synthetic module instance for benchmarks of the module and its clients:
// the module "Synth" of a given number of parameters (built by the module
// generator into the machine), its instance "B1", and the classes the module
// needs registered in this process (its database, its configuration object,
// the quiet text server, and on request the module object itself, for
// in-process and local use).
#include <string>

#include "bench/support/quiet_text_server.h"
#include "platform/com/data_object.h"

namespace tqv::bench {

class SyntheticModuleClasses {
 public:
  explicit SyntheticModuleClasses(bool moduleObject);
  ~SyntheticModuleClasses();
  SyntheticModuleClasses(const SyntheticModuleClasses&) = delete;
  SyntheticModuleClasses& operator=(const SyntheticModuleClasses&) = delete;

 private:
  QuietTextServerRegistration text_{u""};
  unsigned long cookies_[3] = {};
};

// The module's GetData of its current selection in the block form
// (TYMED_HGLOBAL, format 1), the block released at once: what handing the
// data out costs the module. GetData's result.
HRESULT FetchBlock(IDataObject* data);

// Writes the module folder, the QmtBase, module (with its server class) and
// instance keys and the instance's files; false when any of it fails. The
// module and instance names let one machine hold synthetic modules of
// several sizes at once.
bool PrepareSyntheticInstance(int parameters, const std::string& module = "Synth", const std::string& instance = "B1");

}  // namespace tqv::bench
