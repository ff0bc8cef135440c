// MOVAN.INI: "key=value" lines, "!" starting a comment, keys matched as
// prefixes of the lower-cased line, later lines overwriting earlier ones.
// A file that cannot be opened is logged and shown in a box.
#include <string>
#include <vector>

#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/program/start.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "platform/text/letter_case.h"
#include "platform/text/numbers.h"
#include "platform/ui/ui.h"

namespace {

using tqv::text::AtoI;

enum class Kind { kIgnored, kUpper, kNumber, kPath };

struct Key {
  const char* name;
  Kind kind;
  size_t limit;
  std::string* text;
  int* number;
};

// The text between the first and the second "=".
std::string ValueOf(const std::string& line) {
  const size_t first = line.find('=');
  if (first == std::string::npos) return "";
  const size_t second = line.find('=', first + 1);
  return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

}  // namespace

double MVInit_VersionNumber(const std::string& text) {
  if (text.empty()) return 1.3;
  const size_t dash = text.find('-');
  const double a = tqv::text::AtoF(text.substr(0, dash));
  const double b = dash == std::string::npos ? 0.0 : tqv::text::AtoF(text.substr(dash + 1));
  return a + b;
}

void MVInit_ApplyRemoteListNames() {
  MVRunState& run = MVRun();
  run.choicesName = "CHOICES.DSC";
  run.stationMarker = "MVN-STN.VAL";
  run.objectMarker = "MVN-OBJ.VAL";
  run.tagDolv12 = "MOVAN DOLVV2";
  run.tagDolv3 = "MOVAN DOLVV3";
  run.tagTerminal = "MOVAN VKX7XXV1";
}

int MVInit_ReadSettings(const std::string& path) {
  MVRunState& run = MVRun();
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(path, lines)) {
    MVLog_EventNumber(10);
    MVLog_EventText(path);
    // The log is read later, if at all: the person who started the program
    // is told at once what is missing (unattended, the box is answered by
    // the policy and logged).
    const std::string text = MVMsg_Text(10).value_or("File cannot be opened:") + " " + path;
    MessageBoxA(nullptr, text.c_str(), "Movan", MB_OK | MB_ICONERROR);
    return 0;
  }
  std::string priport, lngcode;
  int files = 10;
  const Key keys[] = {
      {"priport", Kind::kIgnored, 79, &priport, nullptr},
      {"lngcode", Kind::kIgnored, 79, &lngcode, nullptr},
      {"dolv100", Kind::kUpper, 11, &run.choicesName, nullptr},
      {"movanv12", Kind::kUpper, 29, &run.tagDolv12, nullptr},
      {"movanv3", Kind::kUpper, 29, &run.tagDolv3, nullptr},
      {"movandr", Kind::kUpper, 29, &run.tagTerminal, nullptr},
      {"mvnobject", Kind::kUpper, 11, &run.objectMarker, nullptr},
      {"mvnstation", Kind::kUpper, 11, &run.stationMarker, nullptr},
      {"files", Kind::kNumber, 0, nullptr, &files},
      {"size", Kind::kNumber, 0, nullptr, &run.size},
      {"dialretry", Kind::kNumber, 0, nullptr, &run.dialRetry},
      {"nofnac", Kind::kNumber, 0, nullptr, &run.nofnac},
      {"windelaydirect", Kind::kNumber, 0, nullptr, &run.winDelayDirect},
      {"windelaymodem", Kind::kNumber, 0, nullptr, &run.winDelayModem},
      {"bundlexwait", Kind::kNumber, 0, nullptr, &run.bundlexWait},
      {"tqvrootdir", Kind::kPath, 255, &run.rootDir, nullptr},
      {"projectdir", Kind::kPath, 255, &run.projectDir, nullptr},
      {"stationdir", Kind::kPath, 255, &run.stationDir, nullptr},
  };
  for (const MVListLine& l : lines) {
    if (!l.text.empty() && l.text[0] == '!') continue;
    // Paths keep their case (native folders may hold capitals); everything
    // else is compared and stored lower-cased.
    const std::string original = l.text.substr(0, l.text.find('!')).substr(0, 255);
    const std::string line = tqv::text::LowerAscii(original);
    for (const Key& k : keys) {
      const std::string name(k.name);
      if (line.compare(0, name.size(), name) != 0) continue;
      // The earlier build has no reply time-out keys: its lines are ignored.
      if (run.earlierBuild && k.number && (k.number == &run.winDelayDirect || k.number == &run.winDelayModem)) break;
      switch (k.kind) {
        case Kind::kIgnored: *k.text = ValueOf(line).substr(0, k.limit); break;
        case Kind::kUpper: *k.text = tqv::text::UpperAscii(Trimmed(ValueOf(line))).substr(0, k.limit); break;
        case Kind::kNumber: *k.number = AtoI(ValueOf(line)); break;
        case Kind::kPath: *k.text = Trimmed(ValueOf(original)).substr(0, k.limit); break;
      }
      break;
    }
  }
  return 1;
}
