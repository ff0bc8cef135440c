// The zone plotter hand-over: QMTparam.ini written into the zone plotter's
// folder (the full form with every value the plotter defines, or, while the
// plotter runs and this dialog wrote the file before, the update form with
// only the values edited since), then the zone plotter started, which
// brings a running one to the front.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/StreamText.h"
#include "common/IniFile.h"
#include "common/parameter.h"
#include "platform/fs/code_file.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace qmt {

namespace {

constexpr char kHexmireKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire";
constexpr char kSection[] = "Internal Data";
constexpr int kTextFields = 8;

// A module name that may become a file name: letters, digits, "-", "_", ".".
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The zone plotter's folder, read with read access only; false when missing.
bool ReadHexmireFolder(std::string* folder, LONG* error) {
  HKEY key = nullptr;
  *error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHexmireKey, 0, KEY_READ, &key);
  if (*error != ERROR_SUCCESS) return false;
  char buffer[201] = {};
  DWORD size = 200;
  DWORD type = 0;
  *error = RegQueryValueExA(key, "Hexmirepath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (*error != ERROR_SUCCESS) return false;
  *folder = std::string(buffer, strnlen(buffer, sizeof buffer));
  if (folder->empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  while (!folder->empty() && (folder->back() == '\\' || folder->back() == '/')) folder->pop_back();
  return true;
}

}  // namespace

void CQmtDialog::OnEditHexmire() {
  try {
    tqv::com::Variant check;
    CallView(qmtview::kDispCheckParameters, {}, &check);
    if (check.lVal != -1) return;  // a row is invalid: it stays in front of the user
  } catch (const ViewCallError& e) {
    ShowViewError(e);
    return;
  }
  std::string folder;
  if (!WriteHexmireHandOver(&folder)) return;
  // The registry names the folder: a program there that another user may
  // change is not run as this user's, and one that is taken is run by its
  // canonical path, so no link on the way is followed again. A missing
  // program fails to start as before. The program is named with its full
  // path in quotes: the folder may hold blanks.
  std::string program = "\"" + folder + "\\Hexmire.exe\"";
  if (const auto native = tqv::fs::ToNative(folder + "\\Hexmire.exe")) {
    const tqv::fs::CodeFile code = tqv::fs::CheckCodeFile(*native);
    if (!code.missing && !code.refusal.empty()) {
      LogFailure("OnEditHexmire", "Hexmire not run: " + code.refusal);
      MessageBoxA(m_hWnd, "Error running Hexmire", "QMT error", MB_OK);
      return;
    }
    if (!code.path.empty()) program = "\"" + code.path + "\"";
  }
  if (WinExec(program.c_str(), SW_SHOWNORMAL) <= 31) MessageBoxA(m_hWnd, "Error running Hexmire", "QMT error", MB_OK);
}

bool CQmtDialog::WriteHexmireHandOver(std::string* hexmireFolder) {
  std::string& folder = *hexmireFolder;
  LONG rc = 0;
  if (!ReadHexmireFolder(&folder, &rc)) {
    LogFailure("OnEditHexmire", "Failed to read Hexmirepath.");
    ShowError("The zone plotter's folder (Hexmirepath) cannot be read.", GUID_NULL, SystemCode(rc));
    return false;
  }
  const bool running = FindWindowA("Afx:400000:0", "Plotvane") != nullptr;
  CIniFile ini(folder + "\\QMTparam.ini");

  const std::string module = Ansi(InstanceInfo().GetModule().View());
  char path[20] = {};
  if (IsPlainName(module))
    GetPrivateProfileStringA(module.c_str(), "Path", "", path, sizeof path, (folder + "\\Hexmire.ini").c_str());
  if (path[0] == '\0') {
    MessageBoxA(m_hWnd, (module + " not supported by Hexmire").c_str(), "QMT", MB_OK);
    return false;
  }

  ini.SetValue(kSection, "SettingGroup", InstanceInfo().GetCurrentSettingGroup(), true);
  const int groups = InstanceInfo().GetNumberOfSettingGroups();
  ini.SetValue(kSection, "NumberOfSets", groups, true);
  ini.SetValue(kSection, "AccessLevel", InstanceInfo().GetAccessLevel(), true);
  ini.SetValue(kSection, "Language", Ansi(InstanceInfo().GetLanguage().View()), true);
  ini.SetValue(kSection, "InstanceModule", module, true);
  ini.SetValue(kSection, "InstanceName", Ansi(InstanceInfo().InstanceName()), true);
  ini.SetValue(kSection, "InstanceID", Ansi(InstanceInfo().InstanceID()), true);

  CPointerArray<CParameter> definitions;
  definitions.m_ownsItems = 1;
  LoadParameters(folder + "\\" + module + ".ini", definitions);
  static const ChangedValueMap kNoEdits;
  const ChangedValueMap& edits = m_pChangedValues ? *m_pChangedValues : kNoEdits;
  // The value a user entered for a group, or empty.
  auto edited = [&](const std::u16string& id, int group) -> std::string {
    auto p = edits.find(id);
    if (p == edits.end()) return {};
    auto g = p->second.find(group);
    return g == p->second.end() ? std::string() : Ansi(g->second);
  };

  if (running && m_bHexmireWritten) {
    for (int i = 0; i < definitions.GetSize(); ++i) {
      const CParameter* d = definitions.GetAt(i);
      const std::u16string id = Wide(d->m_key);
      if (!d->m_fixedValue.empty() || !edits.count(id)) continue;
      std::string line(kTextFields, '|');
      bool any = false;
      for (int g = 0; g < groups; ++g) {
        const std::string v = edited(id, g);
        any = any || !v.empty();
        line += v + "\t";
      }
      if (any) ini.SetValue(d->m_section, d->m_key, line, true);
    }
  } else {
    std::string lastSection;
    bool handled = false;
    for (int i = 0; i < definitions.GetSize(); ++i) {
      const CParameter* d = definitions.GetAt(i);
      if (!d->m_fixedValue.empty() || (handled && d->m_section == lastSection)) continue;
      lastSection = d->m_section;
      handled = true;
      const std::u16string element = Wide(d->m_section);
      if (FAILED(GetElement(kSelParameters, &element, 1))) continue;  // shown; the rest is still written
      for (const std::u16string& id : SplitList(ReadStreamText(m_session.RootStorage(), u"Contains"))) {
        const std::string key = Ansi(id);
        bool defined = false;
        for (int k = definitions.GetSize() - 1; k >= 0 && !defined; --k) defined = definitions.GetAt(k)->m_key == key;
        if (!defined) continue;
        CExtractor fields;
        fields.Extract(ReadStreamText(m_session.RootStorage(), id), u"\n");
        CExtractor stored;
        stored.Extract(fields.At(9), u"\t");
        std::string line;
        for (int f = 0; f < kTextFields; ++f) line += Ansi(fields.At(f)) + "|";
        for (int g = 0; g < groups; ++g) {
          const std::string v = edited(id, g);
          line += (v.empty() ? Ansi(stored.At(g)) : v) + "\t";
        }
        ini.SetValue(d->m_section, key, line, true);
      }
    }
  }
  m_bHexmireWritten = true;
  definitions.RemoveAll();
  // A failed write is shown; the plotter is started all the same.
  if (!ini.WriteFile()) MessageBoxA(m_hWnd, ini.m_lastError.c_str(), "QMT", MB_OK);
  return true;
}

}  // namespace qmt
