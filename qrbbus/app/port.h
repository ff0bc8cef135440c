#pragma once
// A port: one bus line, a serial port by name ("COM1".."COM32") or a dial-up
// line (any other name: the telephone number). It owns its stations, its one
// request slot, its receive buffer, its event file and, on a dial-up line,
// its dial-up record.
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/serial/serial.h"
#include "platform/telephony/telephony.h"
#include "qrbbus/app/reply_scanner.h"
#include "qrbbus/app/request.h"
#include "qrbbus/app/station.h"

namespace qrbbus {

enum class PortState { kClosed = 0, kConnecting = 1, kReady = 2, kBusy = 3, kWaiting = 4, kError = 5, kDisconnecting = 6 };

// The state's name in the status window ("!?" for an unknown one).
const char* PortStateName(PortState state);

inline constexpr int kMinTransmitRoom = 257;

struct Port;

// The telephony state of a dial-up line.
struct DialUp {
  tqv::telephony::HLINE line = 0;
  tqv::telephony::HCALL call = 0;  // 0: none (or forgotten)
  int dialling = 0;                // 1 while the reply to the make-call request is awaited
  DWORD device = 0;                // line device index
  LONG requestId = 0;              // of the last asynchronous request
  DWORD callState = 0;             // the last LINE_CALLSTATE
  Port* port = nullptr;
  tqv::telephony::DataModem* modem = nullptr;  // the call's data-modem handle while held
};

// An answer that may still come from one address of the line: a request
// whose answer comes from there (a passthrough's from the address in its
// text) ended without a reply, or was answered while one of its
// transmissions went unanswered, at since. A reply names only its address,
// so until twice the reply time-out has passed the only request whose
// answer comes from there is a read of the same first point (sameRead, of
// the address's station; none after an answered request or a passthrough),
// whose values a late answer gives to the right points; a late answer
// meanwhile is unexpected and dropped. Such a read answered starts the wait
// again: its own answer may be the one still to come.
struct AnswerWait {
  int address = 0;
  DWORD since = 0;
  WORD sameRead = kNoSymbol;
};

struct Port {
  std::list<std::unique_ptr<Station>> stations;  // newest first
  Station* currentStation = nullptr;  // round-robin cursor of the station poll
  int stationCount = 0;
  std::string name;
  WORD rxQueueSize = 512;
  WORD txQueueSize = 384;
  // The open device (null when closed): a serial port's own, or the data-modem
  // handle's port of a dial-up call.
  tqv::serial::Port* line = nullptr;
  std::unique_ptr<tqv::serial::Port> serialLine;
  tqv::serial::LineStatus status;  // from the last error check; outQueue = bytes waiting
  DWORD holds = 0;  // hold flags of this line at the last check
  DWORD bitRate = 9600;
  BYTE dataBits = 7;
  BYTE stopBits = 0;
  BYTE parity = 2;
  DWORD rtsMode = 1;
  int checksum = 1;
  DWORD replyTimeout = 500;
  WORD tries = 3;
  // Time broadcast: a periodic rate (seconds) or none; a countdown, or never.
  bool periodicSync = false;
  DWORD timeSyncRate = 0;
  int syncOnTimechange = 0;
  bool broadcastNever = false;
  LONG timeSyncCountdown = 0;
  WORD broadcastCounter = 9;
  int eventUpdateRate = 1000;
  int alwaysReadEvents = 0;
  DWORD lastTick = 0;
  int bytesTransmitted = 0;
  int stateTimer = 0;
  PortState state = PortState::kClosed;
  int eventFileInUse = 0;
  std::string eventFileName;
  FILE* eventFile = nullptr;
  std::unique_ptr<DialUp> dialUp;
  int maxOutstanding = 1;
  int outstanding = 0;
  int freeSlots = 1;
  Request request;
  std::vector<AnswerWait> answerWaits;  // one per address at most
  int received = 0;
  char rxBuffer[kReceiveBufferSize] = {};
  // Totals for the status display and for tests.
  unsigned long long bytesWritten = 0;
  unsigned long long bytesRead = 0;
};

}  // namespace qrbbus
