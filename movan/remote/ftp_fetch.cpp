// MVFtp_TransferUnitFiles: a zipped recording fetched by FTP, through the
// bridge at a directly connected station, through the station computer
// ("$_FTP") otherwise.
#include "movan/remote/ftp_fetch.h"

#include <string>

#include "movan/link/opc_bridge.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/remote/remote_commands.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "platform/text/letter_case.h"

namespace {

// The command up to three times: 1 "$+", 0 refused or unanswered.
bool Command3(const std::string& line, int polls, const std::string& logged = {}) {
  for (int i = 0; i < 3; ++i)
    if (MVRemote_Command(line, polls, logged) == 1) return true;
  return false;
}

}  // namespace

int MVFtp_TransferUnitFiles(const std::string& remoteFile, const std::string& listedName) {
  const MVRunState& run = MVRun();
  std::string server, user, lo;
  MVFile_ReadKeyValue("Tml.txt", "ServerName=", server);
  MVFile_ReadKeyValue("Tml.txt", "UserName=", user);
  MVFile_ReadKeyValue("Tml.txt", "Lo=", lo);
  const std::string listed = listedName.substr(0, listedName.find('.')) + ".ZIP";
  MVLog_SetStatusText(listed);
  if (run.lineKind == 1) {
    // The bridge refuses a fetch that did not give the whole file; only a
    // whole file is reported uploaded.
    const int ok = MVOpc_Request(server + ";" + user + ";" + lo + ";" + run.currentPath + "\\" + remoteFile, 1, "FTP");
    if (ok) {
      MVLog_WriteStatus("      Uploaded Disturbance File:  " + tqv::text::UpperAscii(listed), 1);
    } else {
      // The cause where a person looks: the bridge's word, when it gave one.
      const std::string& why = MVOpc_GetFailure();
      MVLog_EventText("MVFtp_TransferUnitFiles: " + remoteFile + " not fetched from " + server +
                      (why.empty() ? "" : ": " + why));
    }
    return ok;
  }
  if (!MVRemote_IsPlainFileName(remoteFile)) {
    MVLog_EventNumber(215);
    return 0;
  }
  // The earlier build asks at once and takes the file over in one attempt.
  const bool earlier = MVInit_IsEarlierBuild();
  if (!earlier) MVApp_PumpMessages(5);
  // The password goes on the wire but not into COMPORT.LOG.
  const std::string fetch = "$_FTP" + server + ";" + user + ";";
  if (!Command3(fetch + lo + ";" + remoteFile, 5, fetch + "***;" + remoteFile)) {
    MVLog_EventNumber(216);
    return 0;
  }
  if (!Command3("$#" + remoteFile, 5)) {
    MVLog_EventNumber(215);
    return 0;
  }
  MVLog_WriteTransferLog(run.currentPath + "\\" + remoteFile);
  MVLog_WriteStatus("      Disturbance File Transfer:  " + tqv::text::UpperAscii(remoteFile), 1);
  bool received = false;
  for (int i = 0; i < (earlier ? 1 : 3) && !received; ++i) received = MVLink_ReceiveFile() == 1;
  if (!received) {
    MVLog_EventNumber(214);
    return 0;
  }
  if (!Command3("$!DEL " + remoteFile, 5)) {
    MVLog_EventNumber(215);
    return 0;
  }
  return 1;
}
