// The exchange every "$" command follows, and the fetch of a prepared file.
#include "movan/remote/remote_commands.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "movan/link/bus_link.h"
#include "movan/link/zmodem_link.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "platform/fs/path.h"
#include "platform/text/letter_case.h"

namespace {

constexpr int kOneMessageMs = 200;
constexpr int kInputCheckMs = 2;

// The pause between two polls: `wait` seconds of window messages (0: one
// message, then the timer's period for the line to answer). It ends as
// soon as the station's next line has begun to arrive, so that an answer
// is read when it comes and not a second later. False when the program
// stops.
bool PauseBetweenPolls(int wait) {
  const int port = MVRun().port;
  if (wait <= 0) {
    if (!MVApp_PumpMessages(0)) return false;
  }
  const auto end = std::chrono::steady_clock::now() +
                   (wait > 0 ? std::chrono::milliseconds(1000L * wait) : std::chrono::milliseconds(kOneMessageMs));
  while (!MVLink_InputWaiting(port) && std::chrono::steady_clock::now() < end) {
    if (wait > 0 && !MVApp_PumpMessages(0)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kInputCheckMs));
  }
  return true;
}

// Reads up to `polls` lines with a pause between two. 1 "$+", 0 "$-", -1
// nothing answered or the program stops. Without `refusals` a "$-" is read
// past like any other line.
int AwaitAnswer(int polls, int wait, bool refusals = true) {
  const MVRunState& run = MVRun();
  for (int i = 0; i < polls; ++i) {
    const int answer = MVRemote_Answer(MVLink_ReceiveLine(run.port, 1));
    if (answer == 1 || (answer == 0 && refusals)) return answer;
    if (!PauseBetweenPolls(wait)) return -1;
  }
  return -1;
}

// Sends the line; false when it could not be sent.
bool Send(const std::string& line, const std::string& logged = {}) {
  if (logged.empty()) return MVLink_SendLine(MVRun().port, line + "\r", "QRB", 1) != 0;
  if (!MVLink_SendLine(MVRun().port, line + "\r", "QRB", 0)) return false;
  MVLog_ComPort("Send:      " + logged);
  return true;
}

}  // namespace

int MVRemote_Answer(const std::string& line) {
  if (line.compare(0, 2, "$+") == 0) return 1;
  if (line.compare(0, 2, "$-") == 0) return 0;
  return -1;
}

std::string MVRemote_Directory() {
  const MVRunState& run = MVRun();
  const std::string& current = run.currentPath;
  const std::string& project = run.projectDir;
  if (current.size() >= project.size() && tqv::text::UpperAscii(current.substr(0, project.size())) == tqv::text::UpperAscii(project))
    return current.substr(project.size());
  return current;
}

int MVRemote_Command(const std::string& line, int polls, const std::string& logged) {
  if (!Send(line, logged)) return 1;
  const int answer = AwaitAnswer(polls, 1);
  if (answer < 0) MVLog_EventNumber(222);
  return answer;
}

int MVLink_SendCommand(const std::string& line, int polls) { return MVRemote_Command(line, polls) == 1; }

int MVRemote_CommandUntilAccepted(const std::string& line, int polls) {
  if (!Send(line)) return 1;
  return AwaitAnswer(polls, 0, false) == 1 ? 1 : 0;
}

bool MVRemote_IsPlainFileName(const std::string& name) {
  if (!MVChoices_IsPlainName(name)) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return name.find("..") == std::string::npos;
}

int MVLink_SetRemoteDir() {
  if (!Send("$&" + MVRemote_Directory())) return 1;
  // The earlier build knows no refusal here: only "$+" ends the wait.
  return AwaitAnswer(6, 1, !MVInit_IsEarlierBuild()) == 1;
}

bool MVRemote_IsOwnFileName(const std::string& name) {
  const MVRunState& run = MVRun();
  const std::string upper = tqv::text::UpperAscii(name);
  for (const std::string& own : {std::string("CHOICES.DSC"), std::string("TML.TXT"), std::string("SLAVE.DAT"),
                                 std::string("KLF_TML.TXT"), std::string("SYSTEM.XML"), std::string("MVN-DATA.TMP"),
                                 std::string("MVN-DATA.OLD"), std::string("MVN-REF.TMP"), std::string("MVN.DAT"),
                                 std::string("PHN-STN.DAT"), std::string("SPIN.CNF"), std::string("MDM-RES.TMP"),
                                 run.objectMarker, run.stationMarker}) {
    if (!own.empty() && upper == tqv::text::UpperAscii(own)) return true;
  }
  return false;
}

int MVLink_ReceiveFile(const std::string& asked) {
  const MVRunState& run = MVRun();
  if (!Send("$>")) return 1;
  const int offered = AwaitAnswer(50, 0);
  if (offered == 0) return 2;
  if (offered < 0) {
    MVLog_EventNumber(215);
    return 0;
  }
  // The station computer names the file it sends: only the name asked for
  // is taken, and never one of the unit's own files unless asked for.
  std::string refused;
  CMovanTransferStatus& status = MVLink_TransferStatus();
  const std::string want = tqv::text::UpperAscii(tqv::fs::FileNameOf(asked));
  status.m_acceptsName = [&](const std::string& name) {
    const bool ok = want.empty() ? !MVRemote_IsOwnFileName(name) : tqv::text::UpperAscii(name) == want;
    if (!ok) refused = name;
    return ok;
  };
  // A failed reception is no received file: the callers' retries and their
  // message act on it.
  const bool received = MVLink_RunZmodem(run.port, nullptr, "r", "") == 0;
  status.m_acceptsName = nullptr;
  if (!refused.empty()) MVLog_EventText("MVLink_ReceiveFile: Refused file name " + refused);
  if (!received) MVLog_EventNumber(217);
  bool confirmed = false;
  for (int i = 0; i < 3 && !confirmed; ++i) {
    if (!Send("$F")) {
      confirmed = true;
      break;
    }
    confirmed = AwaitAnswer(6, 1) == 1;
  }
  if (!confirmed) MVLog_EventNumber(218);
  return received ? 1 : 0;
}
