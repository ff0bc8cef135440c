// One unit from set-up to close, and the walk over an object's units.
#include <string>
#include <vector>

#include "movan/link/opc_bridge.h"
#include "movan/logs/status_logs.h"
#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "movan/tree/tree.h"
#include "movan/unit/unit.h"
#include "movan/unit/unit_list.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"

// Takes each unit of an object through set-up, the local file list, the upload driver and, in the
// list modes, the unit list file. MVObject_PollUnits calls MVUnit_New and then MVUnit_Close for
// each unit, and stops when MVUnit_New returns 0. The name and both lists sit in shared run state,
// which MVUnit_Close clears before the next unit.
const std::string& MVUnit_GetName() { return MVRun().unitName; }
void MVUnit_SetName(const std::string& name) { MVRun().unitName = name; }

int MVUnit_New(MVLine& line) {
  MVRunState& run = MVRun();
  const int setUp = MVUnit_Init(line);
  if (setUp != 1) {
    // With unitMode 7 a failed set-up ends the whole walk, and with unitMode 8 it skips only this
    // unit.
    if (run.unitMode == 7) {
      MVLog_EventText("MVUnit_New: General Error");
      return 0;
    }
    if (run.unitMode == 8) return 1;
    // A unit whose Tml.txt cannot be read is not polled (nothing is
    // fetched, no recording charged); the walk goes on to the next unit.
    if (setUp == kMVUnitFileUnread && !MVInit_IsRemoteList()) return 1;
  }
  MVApp_PumpOne();
  MVUnit_LocalList() = MVUnit_ListLocalFiles();
  MVUnit_RemoteList().clear();
  MVApp_PumpOne();
  const bool remoteList = MVInit_IsRemoteList();
  if (remoteList) {
    // With a remote list, any MVN-DATA.TMP is parked as MVN-DATA.OLD and moved back at the end.
    if (tqv::fs::Exists("MVN-DATA.TMP")) MoveFileA("MVN-DATA.TMP", "MVN-DATA.OLD");
  } else {
    DeleteFileA("MVN-DATA.TMP");
  }
  DeleteFileA("MVN-REF.TMP");

  bool unitList = false;
  if (run.unitMode == 7) {
    if (!MVUnit_UploadDriver(line)) return 0;
    // In mode 7 only the UnitList and AllMFT actions go on to write the unit list.
    if (run.unitAction != "UnitList" && run.unitAction != "AllMFT") return 1;
    unitList = true;
  } else if (run.unitMode == 8) {
    MVUnit_UploadDriver(line);
    unitList = true;
  } else if (!remoteList) {
    // Outside modes 7 and 8, without a remote list, the driver's result is the unit's result and
    // no list is written.
    return MVUnit_UploadDriver(line);
  }

  if (remoteList && run.startLevel == 4) {
    MVUnitList_WriteOverview(MVUnit_LocalList(), MVUnit_RemoteList());
  } else if (run.startLevel == 2 || unitList) {
    // The local list is sorted already: without remote entries it is the
    // joined list itself.
    const std::vector<MVEntry>& remote = MVUnit_RemoteList();
    if (remote.empty()) {
      MVUnitList_WriteUnit(MVUnit_LocalList(), unitList);
    } else {
      std::vector<MVEntry> joined = MVUnit_LocalList();
      joined.insert(joined.end(), remote.begin(), remote.end());
      MVUnit_SortList(joined);
      MVUnitList_WriteUnit(joined, unitList);
    }
  }
  if (remoteList) MoveFileA("MVN-DATA.OLD", "MVN-DATA.TMP");
  return 1;
}

int MVUnit_Close() {
  MVLog_SetStatusText(std::string(56, ' '));
  MVUnit_LocalList().clear();
  MVUnit_RemoteList().clear();
  MVRun().unitDisplayName.clear();
  MVOpc_Disconnect(MVRun().protocol);
  MVOpc_Release();
  return 1;
}

int MVObject_PollUnits(MVLine& line) {
  const int files = MVObject_ReadObjectFiles();
  // Any result other than 1 is passed back before any unit is polled.
  if (files != 1) return files;
  if (!MVInit_IsRemoteList()) MVLog_WriteProgress();
  // A remote list at start level 2 polls one unit, without the walk.
  if (MVInit_IsRemoteList() && MVRun().startLevel == 2) {
    const int result = MVUnit_New(line);
    MVUnit_Close();
    return result;
  }
  while (MVObject_NextUnit()) {
    MVApp_PumpOne();
    const int result = MVUnit_New(line);
    MVUnit_Close();
    if (!result) return 0;
  }
  return 1;
}
