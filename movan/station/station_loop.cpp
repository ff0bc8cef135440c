// The station loop and the station end.
#include <chrono>
#include <string>

#include "movan/link/bus_link.h"
#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/remote/file_station.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "movan/unit/unit.h"
#include "movan/unit/unit_list.h"
#include "platform/fs/path.h"
#include "platform/text/letter_case.h"
#include "platform/text/numbers.h"

namespace {

// The station's line as the units use it: the port and the connection of
// the run state, through the station loop's own functions.
struct StationLine final : MVLine {
  // Both calls go back to the station loop's functions, so a unit sees the same connected flag and
  // port settings as the loop.
  int IsConnected() override { return MVStn_IsConnected(); }
  int OpenPort(int plain) override { return MVStn_OpenPort(plain); }
};

bool AllDistH() { return MVInit_UnitActionIs("AllDistH", "AllDistH"); }

void Disconnected() {
  if (!AllDistH()) MVLog_WriteStatus("Disconnected", 1);
}

// Unit and object of a path: the unit is its last part, the object the
// part before it; false (with the failure's text) when a part is missing.
bool SplitUnitPath(const std::string& unitPath, std::string& objectPath, std::string& objectName) {
  // "C:\Project\S001\O001\U001" gives the object path "C:\Project\S001\O001", the name "O001" and
  // the run state's unit name "U001"; both the path and its parent need a separator.
  if (tqv::fs::LastSeparator(unitPath) == std::string::npos) {
    MVLog_EventText("MVStn_New: Invalid Unit Path");
    return false;
  }
  objectPath = tqv::fs::ParentOf(unitPath);
  if (tqv::fs::LastSeparator(objectPath) == std::string::npos) {
    MVLog_EventText("MVStn_New: Invalid Bay Path");
    return false;
  }
  objectName = tqv::fs::FileNameOf(objectPath);
  MVRun().unitName = tqv::text::UpperAscii(tqv::fs::FileNameOf(unitPath));
  return true;
}

int SelectedFileTransfer() {
  MVRunState& run = MVRun();
  const std::string& file = run.unitPath;
  if (tqv::fs::LastSeparator(file) == std::string::npos) {
    MVLog_EventText("MVStn_New: Invalid Disturbance File Path");
    return 0;
  }
  // Here the unit path names a file: "...\U001\24063011.ZTX" gives the unit folder "...\U001",
  // which is then split into object and unit.
  const std::string unitPath = tqv::fs::ParentOf(file);
  if (!MVPath_Set(unitPath)) {
    MVLog_EventText("MVStn_New: MVPath_Set(UnitPath) failed");
    return 0;
  }
  std::string objectPath, objectName;
  if (!SplitUnitPath(unitPath, objectPath, objectName)) return 0;
  MVObject_ReadChoicesFile(objectPath, objectName);
  MVLog_WriteStatus("  Bay:  " + run.objectName, 1);
  MVLog_WriteStatus("    Terminal:  " + run.unitName, 1);
  if (!MVStn_OpenPort(0)) return 0;
  // A failed transfer is reported as "Communication Error" with result "3", yet the function still
  // ends with "Disconnected" and gives 1.
  if (!MVUnit_TransferFiles(nullptr)) {
    MVLog_WriteStatus("      Communication Error", 1);
    MVLog_WriteResult("3");
  }
  MVLog_WriteStatus("Disconnected", 1);
  return 1;
}

int OneUnit() {
  MVRunState& run = MVRun();
  if (!MVPath_Set(run.unitPath)) {
    MVLog_EventText("MVStn_New: MVPath_Set(UnitPath) failed");
    return 0;
  }
  std::string objectPath, objectName;
  if (!SplitUnitPath(run.unitPath, objectPath, objectName)) return 0;
  // When the object's choices cannot be read, the bay line is still written but no unit is
  // started, and the result is still 1.
  const bool named = MVObject_ReadChoicesFile(objectPath, objectName) != 0;
  if (!named) MVLog_EventText("MVStn_New: MVObject_ReadChoicesFile(ObjPath, ObjName) failed");
  if (!AllDistH()) MVLog_WriteStatus("  Bay:  " + run.objectName, 1);
  if (named) {
    MVUnit_New(MVStn_Line());
    MVUnit_Close();
  }
  run.objectName.clear();
  Disconnected();
  return 1;
}

void WalkObjects() {
  // Moves on until there is no next object or polling one gives 0; messages are pumped without
  // waiting between objects.
  while (MVStn_NextObject()) {
    const int result = MVObject_PollUnits(MVStn_Line());
    MVApp_PumpMessages(0);
    MVRun().objectName.clear();
    if (result == 0) break;
  }
}

}  // namespace

int MVStn_GetLineState() { return MVRun().lineState; }

MVLine& MVStn_Line() {
  static StationLine line;
  return line;
}

int MVStn_ConnectionType(int kind) {
  if (kind != 0) MVRun().lineKind = kind;
  return MVRun().lineKind;
}

int MVStn_IsConnected() {
  MVRunState& run = MVRun();
  // A CONNECTION line of kind 1 sets the flag, and the flag then stays set in the run state.
  if (run.connectionLine && run.lineKind == 1) run.connected = true;
  return run.connected ? 1 : 0;
}

int MVStn_OpenPort(int plain) {
  const MVRunState& run = MVRun();
  const int opened = plain ? MVLink_OpenPort(run.port, run.baud, 'N', 8, 1, 0)
                           : MVLink_OpenPort(run.port, run.baud, run.parity, run.dataBits, run.stopBits, 0);
  if (opened) return 1;
  const std::optional<std::string> text = MVMsg_Text(991);
  // Without a catalog text the event begins with the number itself; for port 7 it ends in " 7".
  MVLog_EventText((text ? *text : std::string("991")) + " " + std::to_string(run.port));
  MVLog_WriteStatus(tqv::text::Format("      Error Opening Port: COM%d", run.port), 1);
  MVLog_WriteResult("3");
  return 0;
}

int MVStn_New() {
  MVRunState& run = MVRun();
  const bool remoteList = MVInit_IsRemoteList();
  int ok = 1;
  int attempts = 0;
  // Setup runs only from a finished line or on a CONNECTION line; any other state goes straight to
  // the dial wait with no attempt counted.
  if (run.lineState == kMVLineFinished || run.connectionLine) {
    run.objectInfHdl = 0;
    run.objectComAcc = -1;
    run.objectSetUse = 0;
    // ok records whether the station files were read; a failure does not skip the poll-record
    // check, but it prevents dialling.
    ok = MVStn_ReadStationFiles(MVUnitList_CreateFiles);
    if (!remoteList) {
      MVLog_WriteProgress();
      if (run.connectionLine) run.lineState = kMVLineConnected;
      // A direct line is already connected, so its counter advances here and again after the
      // connection below; with POL-INT 3 it goes 2, 3, 2. A modem line only reads the record here.
      MVStn_UpdatePollRecord(run.lineState);
      // Not due. For a modem station with POL-INT 3, a counter of 0 or 1 is dialled and becomes 1
      // or 2; a 2 is skipped and advanced to 3, and a 3 is skipped and wrapped to 1.
      if (MVStn_PollCounter() > 1) {
        // A modem station's counter moves only when it was connected; a
        // skipped one advances it here, so that it is dialled again.
        if (!run.connectionLine) MVStn_AdvanceSkippedCounter();
        return 1;
      }
      if (run.runMode == 2 && run.infHdl == 0) return 1;
    }
    // A dial is started only when the station files were read; if the dialer cannot be started,
    // the line state stays as it was.
    if (MVStn_IsConnected() || run.connectionLine) {
      run.lineState = kMVLineConnected;
    } else if (ok && MVModem_Dial()) {
      run.lineState = kMVLineDialing;
    }
    attempts = 1;
  }

  if (run.lineState == kMVLineDialing) {
    MVLog_WriteStatus("Dialing to Station:  " + run.stationName, 2);
  } else if (run.connected == run.connectionLine && !AllDistH()) {
    MVLog_WriteStatus("Connected to Station:  " + run.stationName, 2);
  }

  bool stopped = false;
  // Each pass reads the dialer's result; without one, messages are pumped with a one-second wait,
  // and a pump giving 0 stops the station. Because the first dial counts, a dialRetry of 0 or 1
  // gives one dial and 3 gives three.
  while (run.lineState == kMVLineDialing) {
    if (MVModem_ReadResult()) {
      if (run.connected) {
        run.lineState = kMVLineConnected;
        ok = MVStn_OpenPort(0);
        MVLog_WriteStatus("Connected", 1);
      } else if (attempts >= run.dialRetry) {
        MVLog_EventNumber(4);
        MVLog_EventText(run.stationName);
        MVLog_WriteStatus("No Carrier", 1);
        // No carrier gives 1 with the line finished before any poll-record write, so a modem
        // station that never connected gets no MVN.DAT.
        run.lineState = kMVLineFinished;
        return 1;
      } else {
        ++attempts;
        // Cleared so that a retry ending without a connection gives 0; a later connection sets it
        // again from the port opening.
        ok = 0;
        if (!MVModem_Dial()) {
          run.lineState = kMVLineFinished;
          break;
        }
      }
    } else if (!MVApp_PumpMessages(1)) {
      stopped = true;
      break;
    }
  }
  if (stopped || !ok) {
    Disconnected();
    return ok;
  }
  // A station computer serving a remote list keeps its poll record as it is.
  if (!remoteList) MVStn_UpdatePollRecord(run.lineState);

  // Units are reached only at start level 4, when connected in run mode 2 or for a remote list; at
  // start level 2 a remote list polls once.
  if (run.startLevel == 4 && ((run.runMode == 2 && run.lineState == kMVLineConnected) || remoteList)) {
    if (run.unitMode == 7 && run.unitAction == "Del_S") {
      // The earlier build deletes without opening the port first, and the
      // station's result is 1 whatever the deletion gives.
      if (run.earlierBuild) {
        MVUnit_DeleteRemoteFiles();
        return 1;
      }
      // A port that cannot be opened gives 0, with message 991.
      if (!MVStn_OpenPort(0)) return 0;
      return MVUnit_DeleteRemoteFiles();
    }
    // SelMFT on a station of any other type falls through to the single-unit path.
    if (run.unitMode == 7 && run.unitAction == "SelMFT" && run.stationType == 1) return SelectedFileTransfer();
    if (run.unitMode == 7) return OneUnit();
    WalkObjects();
  } else if (remoteList && run.startLevel == 2) {
    MVObject_PollUnits(MVStn_Line());
    MVApp_PumpMessages(0);
  }
  Disconnected();
  return ok;
}

void MVStn_End() {
  MVRunState& run = MVRun();
  MVUnitList_Close();
  run.objectName.clear();
  // A CONNECTION line is marked finished first, so only a connected modem line reaches the hang-up
  // below.
  if (run.connectionLine) run.lineState = kMVLineFinished;
  MVLink_ClosePort(run.port);
  MVPath_UpWhile(2, 3);
  // The hang-up is waited on for at most 7 seconds, reading the dialer's result after each
  // one-second pump until the connected flag clears; a stop ends the wait early.
  if (run.lineState == kMVLineConnected && run.lineKind != 1 && MVModem_HangUp()) {
    run.lineState = kMVLineHangingUp;
    const auto start = std::chrono::steady_clock::now();
    MVModem_ReadResult();
    while (MVStn_IsConnected() && std::chrono::steady_clock::now() - start < std::chrono::seconds(7)) {
      if (!MVApp_PumpMessages(1)) break;
      MVModem_ReadResult();
    }
  }
  // Whatever the hang-up gave, the station is done: the main loop moves on
  // only from a finished line.
  run.lineState = kMVLineFinished;
}
