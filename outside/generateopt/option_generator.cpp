/*
 * Builds a new option file text from an option file and a terminal options (.opf) text, and wraps
 * that work in reading and writing files. The .opf becomes a map from flag id to "0" or "1". The
 * option file's first line is kept as it is. Each flag line after it is copied, and its text after
 * the second tab is replaced when the map names its id. Comment lines and blank lines are dropped,
 * and every output line ends in CR LF. A malformed line, a repeated id, or an .opf id that the
 * option file lacks fails the whole run with a reason.
 */
#include "outside/generateopt/option_generator.h"

#include <map>
#include <set>
#include <vector>

#include "platform/fs/files.h"

namespace tqv::generateopt {

namespace {

// Splits on LF and removes one CR before it. A final LF adds no empty line, and empty text gives
// no lines. For example, "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The 9-digit limit keeps the later std::stol result below the 32-bit range.
bool IsNumber(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The id of a flag line of the option file: its leading digits.
std::string FlagId(std::string_view line) {
  // For example, "12\tDIST\t1" gives "12". A line that does not start with a digit gives "".
  size_t n = 0;
  while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
  return std::string(line.substr(0, n));
}

// A blank or whitespace-only line is a comment. So is a line whose very first character is ';'. A
// ';' after leading blanks does not count.
bool IsComment(std::string_view line) { return Trim(line).empty() || line.front() == ';'; }

}  // namespace

bool GenerateOptionText(std::string_view optionFile, std::string_view opf, std::string* out, std::string* error) {
  // The .opf: flag id -> value.
  std::map<std::string, std::string> wanted;
  // Counts every physical line, comments included, so errors point at the real line of the file.
  int number = 0;
  for (std::string_view line : Lines(opf)) {
    ++number;
    if (IsComment(line)) continue;
    const size_t eq = line.find('=');
    const std::string_view id = Trim(line.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
    if (eq == std::string_view::npos || !IsNumber(id) || (value != "0" && value != "1")) {
      *error = "line " + std::to_string(number) + " of the terminal options file is not \"<flag> = <0 or 1>\"";
      return false;
    }
    // Ids are normalized through stol, so "012" and "12" are the same key.
    const std::string key = std::to_string(std::stol(std::string(id)));
    // The check runs after normalization, so "12" and "012" together count as named twice.
    if (!wanted.emplace(key, std::string(value)).second) {
      *error = "option flag " + key + " is named twice in the terminal options file";
      return false;
    }
  }
  // The option file: its first line, then its flag lines with the values replaced.
  const std::vector<std::string_view> lines = Lines(optionFile);
  if (lines.empty()) {
    *error = "the option file is empty";
    return false;
  }
  // The first line is copied verbatim, even if it looks like a comment.
  std::string text = std::string(lines[0]) + "\r\n";
  std::set<std::string> found;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsComment(line)) continue;
    const std::string id = FlagId(line);
    const size_t tab1 = line.find('\t');
    // A flag line needs at least two tabs. Only the text after the second one is the value.
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (id.empty() || tab2 == std::string_view::npos) {
      *error = "line " + std::to_string(i + 1) + " of the option file is not a flag line";
      return false;
    }
    const std::string key = std::to_string(std::stol(id));
    // For "12\tDIST\t1" with 12=0 wanted, the prefix "12\tDIST\t" is kept and "0" replaces "1".
    std::string value(line.substr(tab2 + 1));
    if (auto it = wanted.find(key); it != wanted.end()) {
      value = it->second;
      found.insert(key);
    }
    text += std::string(line.substr(0, tab2 + 1)) + value + "\r\n";
  }
  // Runs before out is written, so a failure leaves out untouched.
  for (const auto& [id, value] : wanted) {
    if (!found.count(id)) {
      *error = "option flag " + id + " is not a flag of the option file";
      return false;
    }
  }
  *out = std::move(text);
  return true;
}

// folder is joined to the name with no separator added, so it must end in one.
bool GenerateOptionFile(const std::string& folder, const std::string& optionFile, const std::string& opfFolder,
                        const std::string& opfFile, std::string* error) {
  for (const std::string* name : {&optionFile, &opfFile}) {
    if (name->empty() || name->find_first_of("\\/") != std::string::npos) {
      *error = "\"" + *name + "\" is not a file name";
      return false;
    }
  }
  std::string option, opf, text;
  if (!fs::ReadFileBytes(folder + optionFile, option)) {
    *error = "cannot read " + folder + optionFile;
    return false;
  }
  if (!fs::ReadFileBytes(opfFolder + opfFile, opf)) {
    *error = "cannot read " + opfFolder + opfFile;
    return false;
  }
  if (!GenerateOptionText(option, opf, &text, error)) return false;
  // Written only after the text was built, so a failure leaves no New_ file.
  if (!fs::WriteFileAtomic(folder + "New_" + optionFile, text)) {
    *error = "cannot write " + folder + "New_" + optionFile;
    return false;
  }
  return true;
}

}  // namespace tqv::generateopt
