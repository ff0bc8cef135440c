// MVRemote_TransferList: the remote list of a file-station unit.
#include "movan/remote/remote_list.h"

#include <cstdio>
#include <iterator>

#include "movan/link/qrb_client.h"
#include "movan/logs/event_log.h"
#include "movan/remote/remote_commands.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "platform/fs/file_api.h"

namespace {

// Columns read as blanks past the line's end.
std::string Field(const std::string& line, size_t from, size_t count) {
  std::string text = from < line.size() ? line.substr(from, count) : std::string();
  text.resize(count, ' ');
  return text;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Up to `tries` calls of the step; true on the first success.
template <typename Step>
bool Tries(int tries, Step step) {
  for (int i = 0; i < tries; ++i)
    if (step()) return true;
  return false;
}

}  // namespace

std::vector<MVEntry> MVRemote_ParseListLine(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::string date = Field(line, 0, 6);
  const std::string number = Field(line, 10, 3);
  const std::string fileName = Trimmed(line.size() > 75 ? line.substr(75) : std::string());
  const size_t dot = fileName.rfind('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  struct Column {
    short kind;
    const char* extension;  // null: a DOLV recording's own name
  };
  static const Column kColumns[6] = {{5, ".ZTX"}, {6, ".ZTH"}, {7, nullptr}, {8, ".klf"}, {10, ".cfg"}, {12, ".dat"}};
  std::vector<MVEntry> entries;
  for (int c = 0; c < 6; ++c) {
    if (Field(line, 19 + c, 1) == " ") continue;
    MVEntry e;
    e.kind = kColumns[c].kind;
    e.fileName = kColumns[c].extension ? stem + kColumns[c].extension : "R" + date + "." + number;
    e.key = date + number;
    if ((e.kind == 10 || e.kind == 12) && Field(line, 10, 1) == " ") e.key = stem;
    e.date = date;
    e.recordNumber = std::atoi(number.c_str());
    e.time = Trimmed(Field(line, 37, 12));
    e.trigger = Trimmed(Field(line, 50, 13));
    e.faultDistance = Trimmed(Field(line, 64, 7));
    e.faultLoop = Trimmed(Field(line, 72, 2));
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<MVEntry> MVRemote_TransferList() {
  // Each step with its tries and the message when all fail.
  struct Step {
    int tries;
    int (*call)();
    int message;
  };
  static const Step kSteps[] = {
      {3, [] { return MVLink_SetRemoteDir(); }, 215},
      {3, [] { return MVLink_SendCommand("$$MOVAN REMOTELIST:", 15); }, 216},
      {3, [] { return MVLink_SetRemoteDir(); }, 215},
      {3, [] { return MVLink_SendCommand("$#\\MVN-DATA.TMP", 10); }, 215},
      {3, [] { return MVLink_ReceiveFile("MVN-DATA.TMP") == 1 ? 1 : 0; }, 214},
  };
  const bool earlier = MVInit_IsEarlierBuild();
  for (const Step& step : kSteps) {
    // The earlier build takes the list over in one attempt: a refusal gives
    // message 214 and no list; otherwise it reads whatever file is there.
    if (earlier && &step == &kSteps[std::size(kSteps) - 1]) {
      if (MVLink_ReceiveFile("MVN-DATA.TMP") == 2) {
        MVLog_EventNumber(step.message);
        MVQrb_SetError(1);
        return {};
      }
      break;
    }
    if (!Tries(step.tries, [&] { return step.call() != 0; })) {
      MVLog_EventNumber(step.message);
      MVQrb_SetError(1);
      return {};
    }
  }
  std::FILE* file = tqv::fs::OpenFile("MVN-DATA.TMP", "r");
  if (!file) {
    MVLog_FileError("MVRemote_TransferList", "MVN-DATA.TMP");
    MVQrb_SetError(1);
    return {};
  }
  std::vector<MVEntry> list;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) {
    for (MVEntry& e : MVRemote_ParseListLine(buffer)) list.push_back(std::move(e));
  }
  std::fclose(file);
  DeleteFileA("MVN-DATA.TMP");
  return list;
}
