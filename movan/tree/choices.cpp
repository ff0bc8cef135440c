/*
 * Reads the configuration tool's lists as text lines and picks comma-separated fields out of them.
 * MVFile_ReadLines reads a bounded file whole, logs each refused file once per run unless the
 * caller takes the reason, and keeps every line with a capitalised copy. MVChoices_FindLine
 * compares a given name as a prefix against those copies, and MVChoices_Field and MVChoices_Name
 * take fields from a line's text.
 */
#include "movan/tree/choices.h"

#include <algorithm>

#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/letter_case.h"

bool MVFile_ReadLines(const std::string& path, std::vector<MVListLine>& lines, tqv::fs::ReadRefusal* refusal) {
  lines.clear();
  std::string bytes;
  tqv::fs::ReadRefusal why;
  if (!tqv::fs::ReadFileBytes(path, bytes, {kMVListFileBound}, &why)) {
    // A pipe, a device or a file that swelled is refused at once; the run
    // says so once, naming the file, unless the caller says it. A missing
    // file says nothing: most units and folders have none of the optional
    // files.
    if (refusal) {
      *refusal = why;
    } else if (why.kind != tqv::fs::ReadRefusal::Kind::kMissing) {
      char full[MAX_PATH] = {};
      // The full path is the key in refusedFiles, so the same file named by a relative path is
      // still logged only once.
      const std::string named = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr) > 0 ? full : path;
      std::vector<std::string>& refused = MVRun().refusedFiles;
      if (std::find(refused.begin(), refused.end(), named) == refused.end()) {
        refused.push_back(named);
        MVLog_EventText("MVFile_ReadLines: " + named + " " + why.Text());
      }
    }
    return false;
  }
  std::string line;
  // Each line feed ends a line, even an empty one. Tabs and carriage returns are dropped but still
  // mark a pending line, so a trailing "\r" yields one final empty line.
  auto flush = [&] {
    MVListLine l{line, tqv::text::UpperAscii(line)};
    lines.push_back(std::move(l));
    line.clear();
  };
  bool pending = false;
  for (const char c : bytes) {
    if (c == '\n') {
      flush();
      pending = false;
      continue;
    }
    pending = true;
    if (c == '\t' || c == '\r') continue;
    line += c;
  }
  if (pending) flush();
  return true;
}

std::string MVChoices_Field(const std::string& line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t comma = line.find(',', start);
    // A line with fewer than n commas has no field n.
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
  size_t end = line.find(',', start);
  // For "A,B,C" and n=1, start is 2 and end is 3, giving "B"; the last field runs to the end of
  // the line.
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string MVChoices_Name(const std::string& line, int n, size_t limit) {
  std::string field = MVChoices_Field(line, n);
  size_t first = field.find_first_not_of(' ');
  field = first == std::string::npos ? std::string() : field.substr(first);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  // Trailing blanks are trimmed before the cut: "  Name  " with limit 3 gives "Nam".
  return field.substr(0, limit);
}

bool MVChoices_IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

int MVChoices_FindLine(const std::vector<MVListLine>& lines, const std::string& name, int from) {
  if (name.empty()) return -1;
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i) {
    // The name matches any line whose capitalised copy begins with it, and the first such line
    // from `from` on is returned.
    if (lines[i].upper.compare(0, name.size(), name) == 0) return i;
  }
  return -1;
}
