// The suite's registry tree under HKLM\SOFTWARE\Varnel\Vistrel\Tqv with the
// values the installation of each tool provides.
#include <cstdio>

#include "platform/process/process.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

std::string Key(const char* sub) { return std::string(layout::kTqvKey) + "\\" + sub; }

// Runs the keys of one step and joins their summaries.
StepResult Finish(std::initializer_list<const KeyDefaults*> keys, std::initializer_list<const char*> labels) {
  StepResult r;
  auto label = labels.begin();
  for (const KeyDefaults* k : keys) {
    if (!r.summary.empty()) r.summary += "; ";
    r.summary += k->Summary(*label++);
    r.ok = r.ok && k->ok();
  }
  return r;
}

}  // namespace

StepResult StepRegistryQmt() {
  KeyDefaults base(Key("Qmt\\QmtBase"));
  base.String("InstanceDir", std::string(layout::kQmtDir) + "\\");
  base.String("EnvironmentPath", layout::kEnvironmentFile);
  base.String("PagelayoutPath", layout::kPageLayoutFile);
  base.String("ResourceDbPath", layout::kResourceDb);
  base.Dword("Level", 3);
  base.String("CurrentVersion", "2.1");
  base.String("CurrentRevision", "0");
  base.String("Language", "en");
  base.String("DeveloperStatus", "No");
  KeyDefaults instances(Key("Qmt\\Instances"));
  KeyDefaults modules(Key("Qmt\\Modules"));
  return Finish({&base, &instances, &modules}, {"QmtBase", "Instances", "Modules"});
}

StepResult StepRegistryHexmire() {
  KeyDefaults hexmire(Key("Hexmire"));
  hexmire.String("Hexmirepath", layout::kHexmireDir);
  hexmire.String("CurrentVersion", "1.0");
  hexmire.String("CurrentRevision", "0");
  return Finish({&hexmire}, {"Hexmire"});
}

StepResult StepRegistryKrt740() {
  KeyDefaults krt740(Key("Krt740"));
  krt740.String("InstalledDir", layout::kKrt740Dir);
  krt740.String("Version", "2-3");
  KeyDefaults tml(Key("Krt740\\Tml"));
  tml.String("OPCServerPath", layout::kOpcServerDir);
  return Finish({&krt740, &tml}, {"Krt740", "Krt740\\Tml"});
}

StepResult StepRegistryUserInfo() {
  // The registered user the About boxes show: the login name, below the
  // user's own key of HKEY_USERS.
  char user[256] = {};
  DWORD size = sizeof user;
  if (!GetUserNameA(user, &size) || user[0] == '\0') std::snprintf(user, sizeof user, "%s", "User");
  KeyDefaults info(std::string(user) + "\\Software\\Microsoft\\MS Setup (ACME)\\User Info", HKEY_USERS);
  info.String("DefName", user);
  info.String("DefCompany", "");
  return Finish({&info}, {"User Info"});
}

// The configuration tool's keys. Its installer writes KrtApp "InstanceDir",
// the tool's application folder (without a trailing "\\"), which Reaper's
// kill list names its group in (the tool, Kelcom, Dorvix, Linkhub): set-up
// stands in for it where the value is missing, with the folder that tool
// shares with Movan, Krt740 "InstalledDir" (where set-up puts Kelcom and
// Dorvix), so that Reaper ends them on every machine set-up makes. A value
// the installer or a person wrote stays.
StepResult StepRegistryKrt() {
  KeyDefaults krt(Key("Krt"));
  KeyDefaults krtApp(Key("Krt\\KrtApp"));
  std::string folder = ReadText(Key("Krt740"), "InstalledDir", layout::kKrt740Dir);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  krtApp.String("InstanceDir", folder);
  return Finish({&krt, &krtApp}, {"Krt", "Krt\\KrtApp"});
}

}  // namespace tqv::setup
