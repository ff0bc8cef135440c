#pragma once
// A machine on which Linkpane can be created as a local server: its program
// registered (as its own "/REGSERVER" does), the text server registered and
// ResourceDbPath naming the built text database. For the tests of Linkpane
// and of its callers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Linkpn/LinkpaneRegistration.h"
#include "outside/langserver/class_registration.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/run_to_end.h"
#include "platform/ui/remote_client.h"
#include "platform/ui/remote_wait.h"

namespace linkpane::testing {

inline std::string LinkpaneProgram() { return (tqv::testing::BuildBin() / kServerProgramName).string(); }

// Runs the built program with the arguments; its exit code (1000 when it cannot start).
inline DWORD RunLinkpane(const std::vector<std::string>& args) {
  return tqv::testing::RunToEnd(LinkpaneProgram(), args);
}

inline void SetResourceDbPath(const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "ResourceDbPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
  RegCloseKey(key);
}

inline std::string BuiltTextDatabase() {
  return (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
}

// Texts and Linkpane on the current (fresh) machine.
inline void PrepareLinkpaneMachine() {
  tqv::machine::EnsureLayout();
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::langserver::LanguageServerRegistration(
                (tqv::testing::BuildBin() / tqv::langserver::kServerProgramName).string())),
            S_OK);
  SetResourceDbPath(BuiltTextDatabase());
  ASSERT_EQ(RunLinkpane({"/REGSERVER"}), 0u);
}

// Waits until a dialog of another process is found and shown.
using tqv::ui::remote::WaitUntilShown;

}  // namespace linkpane::testing
