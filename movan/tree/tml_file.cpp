// Key values of a unit's text files: Tml.txt (protocol, FTP, Kalmit) and
// one key of any such file.
#include <string>
#include <vector>

#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"

namespace {

// The text after the first '=' at or after `at`, with leading blanks and tabs skipped. When there
// is no '=', the result is empty.
std::string ValueAfter(const std::string& line, size_t at) {
  size_t start = line.find('=', at);
  start = start == std::string::npos ? line.size() : start + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  return line.substr(start);
}

}  // namespace

// Returns 1 whenever the file can be read, even if no line holds the key; value is then left as it
// was.
int MVFile_ReadKeyValue(const std::string& file, const std::string& key, std::string& value) {
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(file, lines)) return 0;
  for (const MVListLine& l : lines) {
    const size_t at = l.text.find(key);
    if (at == std::string::npos) continue;
    // Starting the search at the key's last character lets a key that ends in '=' find its own
    // '='.
    value = ValueAfter(l.text, at + key.size() - 1);
    break;
  }
  return 1;
}

int MVUnit_ReadTmlFile(tqv::fs::ReadRefusal* why) {
  MVRunState& run = MVRun();
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines("Tml.txt", lines, why)) return 0;
  // Without a Protocol line the FTP search below starts past the end, so FTP is only read from a
  // line after the Protocol line.
  size_t protocolLine = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = lines[i].text.find("Protocol=");
    if (at == std::string::npos) continue;
    // at + 8 is the index of the '=' in "Protocol=".
    run.protocol = ValueAfter(lines[i].text, at + 8);
    protocolLine = i;
    break;
  }
  for (size_t i = protocolLine + 1; i < lines.size(); ++i) {
    const size_t at = lines[i].text.find("FTP=");
    if (at == std::string::npos) continue;
    run.ftp = ValueAfter(lines[i].text, at + 3);
    break;
  }
  // Kalmit is searched for in the whole file, independently of the Protocol line.
  for (const MVListLine& l : lines) {
    const size_t at = l.text.find("Kalmit=");
    if (at == std::string::npos) continue;
    run.kalmit = ValueAfter(l.text, at + 6);
    break;
  }
  return 1;
}
