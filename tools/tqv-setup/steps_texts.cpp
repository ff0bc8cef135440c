// The resource text server: its text database, the QmtBase values that name
// the database and the language, and the registration of its local server.
#include "outside/langserver/class_registration.h"
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepTexts() {
  StepResult files = CopyMissingFiles(fs::Join(BuiltShareDir(), "Resource"), layout::kResourceDir,
                                      {fs::FileNameOf(layout::kResourceDb).c_str()});
  if (!files.ok) return files;
  KeyDefaults base(std::string(layout::kTqvKey) + "\\Qmt\\QmtBase");
  base.String("ResourceDbPath", layout::kResourceDb);
  base.String("Language", "en");
  if (!base.ok()) return {false, base.Summary("QmtBase")};
  std::string summary = files.summary + "; " + base.Summary("QmtBase");

  // A registration whose program exists on the machine is kept; else the
  // installed program is registered.
  std::string registered;
  if (HasLiveRegistration(CLSID_LanguageServer, "LocalServer32", &registered))
    return {true, summary + "; LanguageServer kept"};
  std::string program, failure;
  if (!InstalledServer(langserver::kServerProgramName, &program, &failure)) return {false, failure};
  HRESULT hr = com::RegisterServerClass(langserver::LanguageServerRegistration(program));
  if (FAILED(hr)) return {false, text::Format("cannot register LanguageServer (0x%08X)", unsigned(hr))};
  return {true, summary + "; LanguageServer registered"};
}

}  // namespace tqv::setup
