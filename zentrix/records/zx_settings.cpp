// Settings file and options file of the evaluator.
#include "zentrix/records/zx_settings.h"

#include <optional>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_types.h"

namespace {

struct Entry {
  std::string key;
  std::string value;
};

// The settings file lives in the start directory, not the current one.
std::string IniFile() { return tqv::fs::Join(ZXdirStart(), "zentrix.ini"); }

bool Exists(const std::string& full) {
  ZXpath p;
  ZXpathSplit(p, full);
  return ZXpathExists(p) == 1;
}

// key = text before the first "="; value = text after it up to the next "=".
bool SplitEntry(std::string_view line, Entry& e) {
  // "A=b=c" gives key "A" and value "b". A line without '=' or with an empty value is rejected, so
  // ZXiniSet drops it when rewriting.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  e.key = std::string(line.substr(0, eq));
  std::string_view rest = line.substr(eq + 1);
  size_t next = rest.find('=');
  e.value = std::string(rest.substr(0, next));
  return !e.value.empty();
}

const char* KeyOf(int kind) { return kind == ZX_TMPL_PRINTOUT ? "PRINTOUT_TMPL=" : "DISPLAY_TMPL="; }

// The name after the kind's key in an options file's text; empty when absent.
std::string TemplateIn(const std::string& text, int kind) {
  const std::string key = KeyOf(kind);
  for (const auto& raw : tqv::text::SplitLines(text)) {
    // Upper-casing makes the key match case-insensitive, and the name is returned in upper case.
    // The first line holding the key wins, and the name ends at the next space or tab.
    std::string line = tqv::text::UpperAnsi(raw);
    size_t at = line.find(key);
    if (at == std::string::npos) continue;
    size_t p = at + key.size();
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    size_t end = line.find_first_of(" \t", p);
    std::string name = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
    if (name.size() > 255) name.resize(255);
    return name;
  }
  return {};
}

}  // namespace

// When the file cannot be read, the default is returned without writing anything. When the key is
// missing from a readable file, the default is written into it. Returns 0 in every case.
int ZXiniGet(std::string_view key, std::string& value, std::string_view defaultValue) {
  value = std::string(defaultValue);
  std::string text;
  if (!tqv::fs::ReadFileBytes(IniFile(), text)) return 0;
  const std::string wanted = tqv::text::UpperAnsi(key);
  for (const auto& line : tqv::text::SplitLines(text)) {
    Entry e;
    if (SplitEntry(line, e) && tqv::text::UpperAnsi(e.key) == wanted) {
      value = e.value;
      return 0;
    }
  }
  ZXiniSet(key, defaultValue);
  return 0;
}

// A value with '=' or a line break would not read back intact through SplitEntry and the line
// split.
bool ZXiniKeeps(std::string_view value) {
  return !value.empty() && value.find_first_of("=\r\n") == std::string_view::npos;
}

// Rewrites the whole file from the entries it parsed, dropping unparsable lines. The first entry
// whose key matches is replaced and keeps its stored case. An empty value leaves the key out of
// the written file. Returns 1 when the write fails.
int ZXiniSet(std::string_view key, std::string_view value) {
  std::string text;
  std::vector<Entry> entries;
  if (tqv::fs::ReadFileBytes(IniFile(), text)) {
    for (const auto& line : tqv::text::SplitLines(text)) {
      Entry e;
      if (SplitEntry(line, e)) entries.push_back(std::move(e));
    }
  }
  const std::string wanted = tqv::text::UpperAnsi(key);
  bool found = false;
  for (auto& e : entries) {
    if (tqv::text::UpperAnsi(e.key) == wanted) {
      e.value = std::string(value);
      found = true;
      break;
    }
  }
  if (!found) entries.push_back({std::string(key), std::string(value)});
  std::string out;
  for (const auto& e : entries) {
    if (e.value.empty()) continue;
    out += e.key + "=" + e.value + "\n";
  }
  return tqv::fs::WriteFileAtomic(IniFile(), out) ? 0 : 1;
}

void ZXoptSetCommandLinePath(std::string_view path) { ZXstore().commandLinePath = std::string(path); }

// Changes the current directory to the command-line path's folder as a side effect. It then looks
// for ZENTRIX.OPF from the current directory upward, through up to 256 levels. The first file
// found decides, falling back to NORMAL.TPL when it names no template.
int ZXoptGetTemplate(int kind, std::string& fileName) {
  fileName = "NORMAL.TPL";
  const std::string commandLinePath = ZXstore().commandLinePath;
  if (!commandLinePath.empty()) {
    size_t sep = tqv::fs::LastSeparator(commandLinePath);
    if (sep != std::string::npos) ZXdirChange(commandLinePath.substr(0, sep + 1));
  }
  std::string folder = ZXdirCurrent();
  while (!folder.empty() && tqv::fs::IsSeparator(folder.back()) && folder.size() > 1) folder.pop_back();
  for (int depth = 0; depth < 256; ++depth) {
    std::string candidate = tqv::fs::Join(folder, "ZENTRIX.OPF");
    if (Exists(candidate)) {
      std::string text;
      if (tqv::fs::ReadFileBytes(candidate, text)) {
        std::string name = TemplateIn(text, kind);
        if (!name.empty()) fileName = name;
      }
      return 0;
    }
    std::string parent = tqv::fs::ParentOf(folder);
    // A rooted path whose parent comes back empty is given "/" as its parent, so the root is
    // checked as well.
    if (parent.empty() && !folder.empty() && tqv::fs::IsSeparator(folder[0]) && folder != "/") parent = "/";
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  return 0;
}

// TemplateIn cuts a name at its first space or tab, so such names would not read back.
bool ZXoptKeeps(std::string_view fileName) {
  return !fileName.empty() && fileName.find_first_of(" \t\r\n") == std::string_view::npos;
}

// Reads the other kind's current name, which may change the current directory, then replaces
// ZENTRIX.OPF in the current directory with one line holding both keys.
int ZXoptSetTemplate(int kind, std::string_view fileName) {
  std::string display, printout;
  if (kind == ZX_TMPL_PRINTOUT) {
    ZXoptGetTemplate(ZX_TMPL_DISPLAY, display);
    printout = std::string(fileName);
  } else {
    display = std::string(fileName);
    ZXoptGetTemplate(ZX_TMPL_PRINTOUT, printout);
  }
  std::string text = "\n" + std::string(KeyOf(ZX_TMPL_DISPLAY)) + display + " " + KeyOf(ZX_TMPL_PRINTOUT) + printout;
  return tqv::fs::WriteFileAtomic(tqv::fs::Join(ZXdirCurrent(), "ZENTRIX.OPF"), text) ? 0 : 1;
}

// Read once from the settings file and then cached in the store. A missing entry writes
// ZX_TYPE_ALL_RECORDINGS as the default.
int TaskWinGetDefFileType() {
  std::optional<int>& type = ZXstore().defFileType;
  if (!type) {
    std::string value;
    ZXiniGet("DEF_FILE_TYPE", value, std::to_string(ZX_TYPE_ALL_RECORDINGS));
    type = tqv::text::AtoI(value);
  }
  return *type;
}

// Writes the settings file only when the type differs from the cached one.
void TaskWinSetDefFileType(int type) {
  std::optional<int>& known = ZXstore().defFileType;
  if (known && *known == type) return;
  ZXiniSet("DEF_FILE_TYPE", std::to_string(type));
  known = type;
}

// The next read goes back to the settings file.
void TaskWinResetDefFileType() { ZXstore().defFileType.reset(); }
