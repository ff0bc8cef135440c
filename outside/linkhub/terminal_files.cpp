/*
 * Keeps the manager's state files under the machine folder: it locates the linkhub root and the
 * per-instance terminal folders, reads and rewrites instances.txt, and looks up an instance's
 * option defaults through the registry and its module's .prd database. Text fields are escaped so
 * that one record fits on one tab-separated line. LoadInstances and SaveInstances form the round
 * trip that AddInstanceEntry and RemoveInstanceEntry use: each rereads the whole file, changes the
 * list in memory and writes it all back through WriteLines. Nothing is cached, so every call sees
 * the file as it is on disk.
 */
#include "outside/linkhub/terminal_files.h"

#include <system_error>

#include "platform/base/win_errors.h"
#include "outside/paramdb/prd_file.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/machine/machine.h"
#include "platform/text/fields.h"
#include "platform/text/textfile.h"

namespace tqv::linkhub {

std::string LinkhubRoot() { return fs::JoinNative(machine::Root(), "linkhub"); }

std::string TerminalFolder(std::string_view instanceId) {
  return fs::JoinNative(fs::JoinNative(LinkhubRoot(), "terminals"), instanceId);
}

// Keeps the text after the last backslash, so "...\\Instances\\4a-1b" gives "4a-1b" and a plain id
// comes back whole. A key ending in a backslash gives an empty id.
std::string InstanceIdOf(std::string_view keyOrId) {
  std::size_t cut = keyOrId.find_last_of('\\');
  return std::string(cut == std::string_view::npos ? keyOrId : keyOrId.substr(cut + 1));
}

namespace {

// Ends in a backslash so callers can append a subkey name directly.
constexpr char kQmtKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\";

// Gives an empty string on any failure, including a missing key or value, a non-string type, or a
// value too large for the buffer. The size passed is one less than the buffer, so the last byte
// stays zero and the string always ends within it.
std::string RegistryText(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return std::string(buffer);
}

}  // namespace

std::map<std::string, std::string> ModuleOptionDefaults(const std::string& instanceId) {
  std::map<std::string, std::string> defaults;
  // The id is checked before it becomes part of a registry path.
  if (!IsValidInstanceId(instanceId)) return defaults;
  const std::string module = RegistryText(std::string(kQmtKey) + "Instances\\" + instanceId, "Module");
  // The module name becomes both a registry subkey and a file name, so a name holding a path
  // separator is refused.
  if (module.empty() || module.find_first_of("\\/") != std::string::npos) return defaults;
  const std::string folder = RegistryText(std::string(kQmtKey) + "Modules\\" + module, "ModuleDir");
  if (folder.empty()) return defaults;
  // Any exception while reading the database yields an empty map rather than a partial one. For
  // duplicate addresses, the last flag wins.
  try {
    const prd::Model model = prd::ReadPrd(fs::Join(folder, module + ".prd"));
    for (const prd::OptionFlag& flag : model.optionFlags)
      if (!flag.address.empty()) defaults[flag.address] = flag.value;
  } catch (const std::exception&) {
    defaults.clear();
  }
  return defaults;
}

// Backslash is doubled first so that unescaping is unambiguous: a tab becomes a backslash followed
// by "t", as the test's "with\\ttab" expects.
std::string EscapeField(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A backslash before t, n or r gives that control character, and before any other character gives
// that character, so a doubled backslash gives one. A lone trailing backslash is kept.
std::string UnescapeField(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char n = text[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::string data;
  // An unreadable or missing file is treated like an empty one.
  if (!fs::ReadFileBytes(file, data)) return {};
  return text::SplitLines(data);
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  // Parent folders are created first. Their result is not checked, so only the write reports
  // failure.
  fs::MakeFolders(fs::ParentOf(file));
  return fs::WriteFileAtomic(file, text::JoinLines(lines, "\n"));
}

namespace {

std::string InstancesFile() { return fs::JoinNative(LinkhubRoot(), "instances.txt"); }

// Splitting the raw line is sound because escaped fields never contain a literal tab.
std::vector<std::string> SplitTabs(std::string_view line) { return text::SplitAt(line, '\t'); }

bool SaveInstances(const std::vector<InstanceEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& e : entries) {
    std::string line = EscapeField(e.id) + "\t" + EscapeField(e.vectorSupport) + "\t" + EscapeField(e.terminalType);
    for (const auto& t : e.keyTexts) line += "\t" + EscapeField(t);
    lines.push_back(line);
  }
  return WriteLines(InstancesFile(), lines);
}

}  // namespace

std::vector<InstanceEntry> LoadInstances() {
  std::vector<InstanceEntry> out;
  for (const auto& line : ReadLines(InstancesFile())) {
    auto f = SplitTabs(line);
    // Lines with an empty id are skipped, and fields missing from the end of a line stay empty.
    if (f.empty() || f[0].empty()) continue;
    InstanceEntry e;
    e.id = UnescapeField(f[0]);
    if (f.size() > 1) e.vectorSupport = UnescapeField(f[1]);
    if (f.size() > 2) e.terminalType = UnescapeField(f[2]);
    for (std::size_t i = 3; i < f.size(); ++i) e.keyTexts.push_back(UnescapeField(f[i]));
    out.push_back(std::move(e));
  }
  return out;
}

// Every entry with the same id is replaced in place; otherwise the entry is appended, which keeps
// the order of addition. A zero GetLastError is replaced by ERROR_WRITE_FAULT because
// HRESULT_FROM_WIN32(0) is S_OK.
HRESULT AddInstanceEntry(const InstanceEntry& entry) {
  if (!IsValidInstanceId(entry.id)) return E_INVALIDARG;
  auto entries = LoadInstances();
  bool replaced = false;
  for (auto& e : entries) {
    if (e.id == entry.id) {
      e = entry;
      replaced = true;
    }
  }
  if (!replaced) entries.push_back(entry);
  if (!SaveInstances(entries)) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  return S_OK;
}

// No id check is made here. When nothing matches, the function returns S_FALSE without rewriting
// the file.
HRESULT RemoveInstanceEntry(std::string_view id) {
  auto entries = LoadInstances();
  std::size_t before = entries.size();
  std::erase_if(entries, [&](const InstanceEntry& e) { return e.id == id; });
  if (entries.size() == before) return S_FALSE;
  if (!SaveInstances(entries)) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  return S_OK;
}

// Reads the file again on each call.
bool IsInstanceRegistered(std::string_view id) {
  for (const auto& e : LoadInstances()) {
    if (e.id == id) return true;
  }
  return false;
}

}  // namespace tqv::linkhub
