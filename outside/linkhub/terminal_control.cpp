/*
 * Parses a terminal folder's control.txt into a TerminalControl, starting from the struct's
 * defaults and overriding one field for each recognised key=value line. Each line is trimmed,
 * comment and blank lines and lines without "=" are skipped, and the value is converted once with
 * AtoI before the key picks the field that receives it. A key given twice keeps its last value,
 * except Option. keys, which accumulate.
 */
#include "outside/linkhub/terminal_control.h"

#include "outside/linkhub/terminal_files.h"
#include "platform/fs/native_files.h"
#include "platform/text/numbers.h"

namespace tqv::linkhub {

namespace {

// Strips only spaces and tabs at both ends, so "  Refuse = 1\t" becomes "Refuse = 1". A line made
// only of them comes back empty and Load skips it.
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

TerminalControl TerminalControl::Load(const std::string& folder) {
  TerminalControl c;
  for (const auto& raw : ReadLines(fs::JoinNative(folder, "control.txt"))) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    // The number is computed for every key, but GraphicsLength and Option. keep the text itself,
    // so "GraphicsLength=12x" stores "12x" verbatim.
    long number = text::AtoI(value);
    if (key == "Refuse") {
      c.refuse = number != 0;
    } else if (key == "Silent") {
      c.silent = number != 0;
    } else if (key == "TimeoutMs") {
      // A negative value leaves the previous timeout, at first 3000, because the cast to unsigned
      // would otherwise wrap it to a huge wait.
      if (number >= 0) c.timeoutMs = static_cast<unsigned>(number);
    } else if (key == "AccessRight") {
      c.accessRight = number;
    } else if (key == "CheckAnswer") {
      c.checkAnswer = static_cast<int>(number);
    } else if (key == "FailAfter") {
      c.failAfter = static_cast<int>(number);
    } else if (key == "GraphicsWrongDigit") {
      c.graphicsWrongDigit = static_cast<int>(number);
    } else if (key == "GraphicsShortBy") {
      if (number > 0) c.graphicsShortBy = static_cast<int>(number);
    } else if (key == "GraphicsLength") {
      c.graphicsLengthGiven = true;
      c.graphicsLength = value;
    } else if (key.rfind("Option.", 0) == 0 && key.size() > 7) {
      c.options.emplace_back(key.substr(7), value);
    }
  }
  return c;
}

}  // namespace tqv::linkhub
