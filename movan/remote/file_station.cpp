// MVUnit_TransferFiles at file stations and MVUnit_DeleteRemoteFiles ("Del_S").
#include "movan/remote/file_station.h"

#include <vector>

#include "movan/logs/event_log.h"
#include "movan/remote/bundlex_handoff.h"
#include "movan/logs/status_logs.h"
#include "movan/remote/remote_commands.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/text/letter_case.h"

namespace {

std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool SelectedFiles() { return MVInit_UnitActionIs("SelMFT", "SelMFT"); }
bool AllFiles() { return MVInit_UnitActionIs("AllMFT", "AllMFT"); }
bool ZippedSet() {
  const MVRunState& run = MVRun();
  return run.kalmit == "5" && (run.unitFile.find("GT") != std::string::npos || run.unitMode == 8);
}

// The command up to three times; true on "$+".
bool Command3(const std::string& line, int polls) {
  for (int i = 0; i < 3; ++i)
    if (MVLink_SendCommand(line, polls)) return true;
  return false;
}

bool Receive3(const std::string& name) {
  for (int i = 0; i < 3; ++i)
    if (MVLink_ReceiveFile(name) == 1) return true;
  return false;
}

int DolvTransfer(const MVEntry* entry);

}  // namespace

const char* MVRemote_LetterExtension(char letter) {
  switch (letter) {
    case 'D': return ".KLF";
    case 'E': return "";
    case 'G': return ".CFG";
    case 'H': return ".ZTH";
    case 'R': return ".ZTX";
    case 'T': return ".DAT";
    case 'X': return ".HDR";
    default: return nullptr;
  }
}

std::vector<std::string> MVRemote_RequestNames(const std::string& source) {
  const MVRunState& run = MVRun();
  const std::string& field = run.unitFile;
  const bool kalmit5 = run.kalmit == "5";
  size_t count = 1;
  if (SelectedFiles() || AllFiles()) {
    count = field.size();
    // The earlier build knows only the "GT" with "RH" case.
    const bool earlier = MVInit_IsEarlierBuild();
    if (!earlier && field == "999" && !kalmit5) count = 1;
    if (field.find("GT") != std::string::npos && field.find("RH") != std::string::npos)
      count = count >= 2 ? count - 2 : 0;
    if (!earlier && kalmit5 && field == "GT") count = 1;
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string name = source;
    if (SelectedFiles() || (AllFiles() && kalmit5)) {
      const char* extension = i < field.size() ? MVRemote_LetterExtension(field[i]) : nullptr;
      if (!extension) {
        names.push_back({});
        return names;
      }
      name = *extension ? Stem(source) + extension : source;
    }
    if (ZippedSet()) name = Stem(name) + ".ZIP";
    names.push_back(name);
  }
  return names;
}

int MVUnit_TransferFiles(const MVEntry* entry) {
  MVRunState& run = MVRun();
  if (run.stationType != 1) return DolvTransfer(entry);
  std::string source;
  if (SelectedFiles()) {
    source = tqv::fs::FileNameOf(run.unitPath);
    run.kalmit.clear();
    if (!MVUnit_ReadTmlFile() && run.version >= 2.3) return 0;
  } else if (entry) {
    source = entry->fileName;
  }
  // Names go into lines the station computer executes: plain names only.
  if (!MVRemote_IsPlainFileName(source)) {
    MVLog_EventNumber(215);
    return 0;
  }
  // The earlier build sends each request once and reads up to 50 lines for
  // its "$+"; it takes the file over in one attempt, without message 214.
  const bool earlier = MVInit_IsEarlierBuild();
  auto request = [earlier](const std::string& line) {
    return earlier ? MVRemote_CommandUntilAccepted(line, 50) == 1 : Command3(line, 10);
  };
  if (!request("$&" + MVRemote_Directory())) {
    MVLog_EventNumber(215);
    return 0;
  }
  for (const std::string& name : MVRemote_RequestNames(source)) {
    if (name.empty()) return 0;
    // The unit's own lists and settings are never fetched over.
    if (MVRemote_IsOwnFileName(name)) {
      MVLog_EventText("MVUnit_TransferFiles: Refused file name " + name);
      return 0;
    }
    if (!request("$#" + name)) {
      MVLog_EventNumber(215);
      return 0;
    }
    MVLog_SetStatusText(name);
    MVLog_WriteTransferLog(run.currentPath + "\\" + name);
    MVLog_WriteStatus("      Disturbance File Transfer:  " + tqv::text::UpperAscii(name), 1);
    if (earlier) {
      if (MVLink_ReceiveFile(name) != 1) return 0;
    } else if (!Receive3(name)) {
      MVLog_EventNumber(214);
      return 0;
    }
    if (ZippedSet() && !MVZip_RunBundlex(name)) return 0;
  }
  return 1;
}

int MVUnit_DeleteRemoteFiles() {
  MVRunState& run = MVRun();
  auto fail = [](std::initializer_list<int> messages) {
    for (int m : messages) MVLog_EventNumber(m);
    MVLog_WriteStatus("      Communication Error", 1);
    MVLog_WriteResult("3");
    return 0;
  };
  // The earlier build deletes four files (no ".HDR", ".ZIP"), and names
  // them only at file stations: elsewhere the four requests go without one.
  const bool earlier = MVInit_IsEarlierBuild();
  const bool nameless = earlier && run.stationType != 1;
  const std::string name = nameless ? std::string() : tqv::fs::FileNameOf(run.unitPath);
  if ((!nameless && !MVRemote_IsPlainFileName(name)) || !MVPath_Set(tqv::fs::ParentOf(run.unitPath)))
    return fail({215, 203});
  bool dirSet = false;
  for (int i = 0; i < 3 && !dirSet; ++i) dirSet = MVLink_SetRemoteDir() != 0;
  if (!dirSet) return fail({215, 221, 203});
  const std::string stem = Stem(name);
  std::vector<std::string> names = {name, stem + ".ZTX", stem + ".KLF", stem + ".DAT"};
  if (nameless) names.assign(4, std::string());
  if (!earlier) names.insert(names.end(), {stem + ".HDR", stem + ".ZIP"});
  for (const std::string& n : names) {
    int answer = -1;
    for (int i = 0; i < 3 && answer < 0; ++i) answer = MVRemote_Command("$!DEL " + n, 10);
    if (answer != 1) return fail({215, 203});
  }
  return 1;
}

namespace {
// DOLV recordings of terminal stations come over the bus; not reached yet.
int DolvTransfer(const MVEntry*) { return 0; }
}  // namespace
