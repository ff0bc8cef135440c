#pragma once
// The request slot of a port: at most one request is on the line at a time.
// It collects points that can share one message (up to 8 consecutive data
// numbers of one channel and category of one slave), is sent, waits for the
// reply with a time-out, is repeated up to the port's tries and completes.
#include <string>

#include "platform/base/win_types.h"

namespace qrbbus {

enum class RequestState { kFree = 0, kQueued = 1, kSent = 2, kResting = 3 };
// kAnswered: the kind of a slot freed after an answer.
enum class RequestKind { kNone = 0, kAnswered = 1, kRead = 2, kWrite = 3, kPassthrough = 4 };

inline constexpr int kMaxRequestPoints = 8;

struct Request {
  std::string portName;  // station key
  int slave = 0;
  int target = 0;  // passthrough: the address in its text
  RequestState state = RequestState::kFree;
  RequestKind kind = RequestKind::kNone;
  int count = 0;
  int length = 0;
  int bytesPending = 0;
  WORD symbols[kMaxRequestPoints] = {};
  int answered[kMaxRequestPoints] = {};
  int timer = 0;
  DWORD timerLoaded = 0;  // tick count when the timer was last loaded
  WORD tries = 0;
  // Transmissions of this request and replies taken for it. A reply names
  // its slave but not the request it answers: while fewer replies came than
  // transmissions went out, one may still come (Port::AnswerWait).
  int sends = 0;
  int replies = 0;

  // Sets the timer to ms from now (the tick count).
  void LoadTimer(int ms, DWORD now) {
    timer = ms;
    timerLoaded = now;
  }
};

}  // namespace qrbbus
