/*
 * Parses the configuration tool's project files from their text, and reads such files within a
 * size bound. Each parser splits the text into lines and picks fields by TAB, comma, space, colon
 * or double quote, skipping lines that do not fit. The two local helpers cut fields and lines out
 * of a string_view without copying them. ReadTextFile is the one function here that touches the
 * file system.
 */
#include "kelcom/ProjectFiles.h"

#include <algorithm>
#include <cctype>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace kelcom {

namespace {

// Code and access texts are cut to this many characters.
constexpr std::size_t kCommandFieldLength = 15;

// The part of a line up to (not including) sep, and the rest after it; the
// whole line when sep does not occur.
std::string_view TakeField(std::string_view& line, char sep) {
  std::size_t cut = line.find(sep);
  std::string_view field = line.substr(0, cut);
  // Without sep the rest becomes empty, so any later TakeField on it yields empty fields.
  line = cut == std::string_view::npos ? std::string_view() : line.substr(cut + 1);
  return field;
}

// The rest of the line that starts at pos (without its line end), and the
// position of the next line.
std::string_view RestOfLine(std::string_view text, std::size_t pos, std::size_t* next) {
  std::size_t lf = text.find('\n', pos);
  std::size_t end = lf == std::string_view::npos ? text.size() : lf;
  *next = lf == std::string_view::npos ? text.size() : lf + 1;
  std::string_view rest = text.substr(pos, end - pos);
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  return rest;
}

}  // namespace

UnitPath SplitUnitPath(std::string_view unitPath) {
  UnitPath p;
  p.unit = std::string(unitPath);
  std::size_t cut = tqv::fs::LastSeparator(unitPath);
  if (cut == std::string_view::npos) {
    p.objectName = p.unit;
  } else {
    p.projectFolder = std::string(unitPath.substr(0, cut));
    p.objectName = std::string(unitPath.substr(cut + 1));
  }
  return p;
}

bool IsSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/") == std::string_view::npos;
}

std::string FindObjectId(std::string_view projectTre, std::string_view objectName) {
  std::vector<std::string> lines = tqv::text::SplitLines(projectTre);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the first exact match counts; any later match is never looked at.
    if (lines[i] != objectName) continue;
    if (i + 2 >= lines.size()) return {};
    const std::string& idLine = lines[i + 2];
    // For example, the id line "a\tb\t42" gives 42.
    std::size_t tab = idLine.rfind('\t');
    return tab == std::string::npos ? std::string() : idLine.substr(tab + 1);
  }
  return {};
}

UnitChoices ParseChoices(std::string_view text) {
  UnitChoices c;
  std::vector<std::string> lines = tqv::text::SplitLines(text);
  if (lines.empty()) return c;
  long count = tqv::text::AtoI(lines[0]);
  // Stops at whichever comes first, the count or the end of the lines; a count of 3 over two
  // record lines reads two records.
  for (std::size_t i = 1; i < lines.size() && static_cast<long>(i) <= count; ++i) {
    std::string_view rest = lines[i];
    std::string_view name = TakeField(rest, ',');
    std::string_view module = TakeField(rest, ' ');
    std::string_view type = TakeField(rest, ' ');
    c.functionNames.emplace_back(name);
    c.functionTypes.emplace_back(type);
    // Each record overwrites the module name, so the last record read wins.
    c.moduleName = std::string(module);
  }
  return c;
}

int FindFunction(const UnitChoices& choices, std::string_view type, bool last) {
  int found = -1;
  for (std::size_t i = 0; i < choices.functionTypes.size(); ++i) {
    if (!tqv::text::EqualsNoCase(choices.functionTypes[i], type)) continue;
    found = static_cast<int>(i);
    // With last set, the loop runs on and keeps the final match.
    if (!last) break;
  }
  return found;
}

std::vector<std::string> ParseLst(std::string_view text) {
  std::vector<std::string> entries;
  for (auto& line : tqv::text::SplitLines(text)) {
    if (!line.empty()) entries.push_back(std::move(line));
  }
  return entries;
}

bool IsMorinList(std::string_view ldtrm1) {
  std::vector<std::string> lines = tqv::text::SplitLines(ldtrm1);
  return !lines.empty() && tqv::text::EqualsNoCase(lines[0], "MORIN");
}

std::vector<CommandEntry> ParseCommandFile(std::string_view text) {
  std::vector<CommandEntry> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = 0;
    std::string_view line = RestOfLine(text, pos, &next);
    pos = next;
    if (line.find("COMMAND") == std::string_view::npos) continue;
    // The quote is searched for from the line after the COMMAND line onward, across lines if
    // needed; without a quote the parse ends.
    std::size_t quote = text.find('"', pos);
    if (quote == std::string_view::npos) break;
    // For example, with ABC123" after the quote, the rest of the line is cut to 15 characters and
    // then loses its last one, giving ABC123. A longer code keeps only 14 characters.
    std::string_view code = RestOfLine(text, quote + 1, &pos).substr(0, kCommandFieldLength);
    if (!code.empty()) code.remove_suffix(1);
    quote = text.find('"', pos);
    if (quote == std::string_view::npos) break;
    // The access text keeps its last character.
    std::string_view access = RestOfLine(text, quote + 1, &pos).substr(0, kCommandFieldLength);
    entries.push_back({std::string(code), std::string(access)});
  }
  return entries;
}

std::vector<ValueLine> ParseValueFile(std::string_view text) {
  std::vector<ValueLine> values;
  for (const auto& line : tqv::text::SplitLines(text)) {
    // For example, "12\tS3\t7" gives code 12S3, value 7 and field1Length 2.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::size_t first = line.find('\t');
    if (first == std::string::npos) continue;
    std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    values.push_back({line.substr(0, first) + line.substr(first + 1, second - first - 1), line.substr(second + 1), first});
  }
  return values;
}

UnitFlags ParseUnitFlags(std::string_view text) {
  UnitFlags flags;
  bool unitSeen = false;
  for (const auto& line : tqv::text::SplitLines(text)) {
    if (!unitSeen) {
      if (line.find("UNIT ") == std::string::npos) continue;
      unitSeen = true;
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        // For example, the line "UNIT 1:  T42;" gives T42. std::min keeps a colon near the end of
        // the line from reading past it.
        std::string type = line.substr(std::min(line.size(), colon + 3));
        if (!type.empty()) type.pop_back();
        flags.unitType = type;
      }
      continue;
    }
    // BEG_VECT counts only on lines after the UNIT line.
    if (line.find("BEG_VECT") != std::string::npos) {
      flags.vectorUnit = true;
      break;
    }
  }
  return flags;
}

bool ReadTextFile(const std::string& path, std::string* text) {
  text->clear();
  return tqv::fs::ReadFileBytes(path, *text, {kProjectFileBound});
}

}  // namespace kelcom
