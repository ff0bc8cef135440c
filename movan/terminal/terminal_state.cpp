#include "movan/terminal/terminal_state.h"

#include <cstdio>

#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "platform/fs/file_api.h"

namespace movan::terminal {

TerminalState& Terminal() {
  static TerminalState terminal;
  return terminal;
}

}  // namespace movan::terminal

using movan::terminal::Terminal;

void MVTml_DiscardFile() {
  auto& t = Terminal();
  if (t.partial) std::fclose(t.partial);
  t.partial = nullptr;
  if (!t.partialName.empty()) DeleteFileA(t.partialName.c_str());
  t.partialName.clear();
}

void MVTml_BeginUnit() {
  MVTml_DiscardFile();
  Terminal() = movan::terminal::TerminalState();
}

int MVTml_GetState() { return Terminal().state; }
int MVTml_GetFamily() { return Terminal().family; }
int MVTml_GetLayout(int n) { return n >= 1 && n <= 15 ? Terminal().layout[n] : 0; }
bool MVTml_FilesWanted() { return Terminal().filesWanted; }
void MVTml_SetFilesWanted(bool wanted) { Terminal().filesWanted = wanted; }
bool MVTml_SupportsRequestKind5() { return Terminal().recorderType.find("KALMIT 5A") != std::string::npos; }

bool MVTml_SingleRecordingMode() { return MVInit_UnitActionIs("SelDistE", "SelDistH"); }

bool MVTml_RecordingNumber(const MVTmlRecord& record, int& number) {
  if (!MVTml_SingleRecordingMode()) {
    number = record.number;
    return true;
  }
  const std::string& field = MVInit_GetUnitFile();
  if (field.empty() || field.size() > 5) return false;
  int n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 32767) return false;
  number = n;
  return true;
}
