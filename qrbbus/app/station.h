#pragma once
// A station: the server's view of one slave on one line (port name and
// slave address). It owns the slave's symbol table, its topics and its
// queue of writes; the port's Ready step drives it.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "qrbbus/app/point.h"
#include "qrbbus/app/symbol.h"

namespace qrbbus {

struct Port;
struct SlaveType;

inline constexpr int kStationConnected = 0;
inline constexpr int kStationLost = 1;
inline constexpr int kStationRetryTime = 30000;

struct Station {
  Port* port = nullptr;
  std::unique_ptr<Topic> internalTopic;  // topic of the writes the server makes itself
  std::list<std::unique_ptr<Topic>> topics;  // newest first
  std::list<std::unique_ptr<Point>> writeQueue;  // oldest first
  std::string portName;
  int slave = 0;
  SlaveType* slaveType = nullptr;
  int replies = 0;   // requests completed with a reply since the last check
  int requests = 0;  // requests made or sent since the last poll
  int writesInFlight = 0;
  int watchdogTime = 0;
  int retryTime = kStationRetryTime;
  DWORD lastTick = 0;
  int countdown = 0;
  std::vector<Symbol> symbols;
  WORD freeHead = kNoSymbol;
  WORD capacity = 0;
  WORD count = 0;
  WORD sortedHead = kNoSymbol;
  WORD pollCursor = kNoSymbol;
  WORD fSymbol = kNoSymbol;
  WORD cSymbol = kNoSymbol;
  WORD lSymbol = kNoSymbol;
  int state = kStationConnected;
  int statusChanged = 0;
  int noMergeReads = 0;
  int consecutiveReads = 0;
  int noMergeWrites = 0;
  int points = 0;
  int activeSymbols = 0;
  int errorCount = 0;
  int typeSearch = 0;
  int eventInterval = 0;
  int eventSkip = 0;
  int eventSkipReload = 2;
};

}  // namespace qrbbus
