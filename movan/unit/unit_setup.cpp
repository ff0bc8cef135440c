// The unit set-up: status lines, Tml.txt (tml_file.cpp), the IEC 61850 bridge, the port,
// the unit's name and display name, and its slave number from SLAVE.DAT.
#include <cstdio>
#include <string>
#include <vector>

#include "movan/link/bus_link.h"
#include "movan/link/opc_bridge.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "movan/unit/unit.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/text/letter_case.h"
#include "platform/text/numbers.h"

namespace {

// The slave number: the first line of SLAVE.DAT whose value is a number
// other than 0.
bool ReadSlaveNumber() {
  std::vector<MVListLine> own;
  std::string folder;
  if (MVFile_ReadLines("CHOICES.DSC", own) && own.size() > 1) folder = MVChoices_Field(own[1].text, 0);
  const std::string path = folder.empty() ? std::string("SLAVE.DAT") : tqv::fs::Join(folder, "SLAVE.DAT");
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(path, lines)) {
    MVLog_FileError(path.c_str());
    return false;
  }
  MVRun().slave = 0;
  for (const MVListLine& l : lines) {
    const int value = tqv::text::AtoI(l.text);
    if (value != 0) {
      MVRun().slave = value;
      break;
    }
  }
  return true;
}

}  // namespace

int MVUnit_Init(MVLine& line) {
  MVRunState& run = MVRun();
  run.unitDisplayName.clear();
  const std::string dirName = tqv::fs::FileNameOf(run.currentPath);
  if (!MVInit_UnitActionIs("AllDistH", "AllDistH")) MVLog_WriteStatus("    Terminal:  " + dirName, 1);
  if (MVInit_UnitActionIs("UnitList", "UnitList")) {
    MVLog_WriteStatus(run.stationType == 0 ? "      Terminal Disturbance List" : "      Terminal Disturbance File List",
                      1);
  }
  run.protocol = "QRB";
  run.ftp = "0";
  run.kalmit.clear();
  // A unit without Tml.txt keeps the defaults; one whose Tml.txt cannot be
  // read is not taken for one without: how it is polled is unknown.
  tqv::fs::ReadRefusal why;
  if (!MVUnit_ReadTmlFile(&why) && why.kind != tqv::fs::ReadRefusal::Kind::kMissing) {
    MVLog_EventText("MVUnit_Init: " + run.currentPath + "\\Tml.txt " + why.Text() +
                    "; the unit is not polled until it can be read");
    return kMVUnitFileUnread;
  }
  const bool plainBus = run.protocol == "QRB" && run.ftp == "0";
  if (run.version >= 2.3) {
    if (!MVOpc_CreateBridge() && !plainBus) {
      MVLog_EventText("MVUnit_Init: CreateInstance failed");
      return 0;
    }
    if (run.protocol == "QRB" && run.lineKind == 2) {
      if (!line.OpenPort(0)) return 0;
    } else if (run.protocol == "IEC 61850") {
      if (!MVOpc_Initiate()) {
        MVLog_EventText("MVUnit_Init: OPCServerInitiate failed");
        return 0;
      }
    }
  }
  if (run.protocol == "QRB") {
    if (run.stationType == 0) {
      if (line.IsConnected()) {
        if (!line.OpenPort(0)) return 0;
        if (run.handshake.rfind("RTS-IDLE", 0) == 0) MVLink_SendLine(run.port, std::string("^") + "RTS" + "-", "QRB", 1);
      }
    } else if (!line.OpenPort(0)) {
      return 0;
    }
  }
  if (run.level != 2) {
    MVLog_EventText("MVUnit_Init: Invalid Unit Directory");
    return 0;
  }
  if (tqv::fs::LastSeparator(run.currentPath) == std::string::npos) {
    MVLog_EventText("MVUnit_Init: Top of the PATH reached");
    return 0;
  }
  run.unitName = tqv::text::UpperAscii(dirName);
  std::vector<MVListLine> lines;
  if (MVFile_ReadLines("..\\CHOICES.DSC", lines)) {
    const int at = MVChoices_FindLine(lines, run.unitName);
    if (at >= 0) run.unitDisplayName = MVChoices_Name(lines[at].text, 1, 55);
  }
  return ReadSlaveNumber() ? 1 : 0;
}
