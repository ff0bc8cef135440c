#pragma once
// Points and topics. A point is one DDE item of a topic (the toolkit's
// HPROT); a write entry is a point too, queued on its station until the
// write is confirmed. A topic is a logical device: one slave on one line,
// polled at its update interval; topics hang below their station.
#include <memory>
#include <vector>

#include "platform/base/win_types.h"
#include "qrbbus/app/qrb_value.h"
#include "qrbbus/app/toolkit.h"

namespace qrbbus {

struct Station;
struct Topic;

// Point flags.
inline constexpr BYTE kPtActive = 0x01;  // for a write entry: sent
inline constexpr BYTE kPtWriteEntry = 0x02;
inline constexpr BYTE kPtPolled = 0x04;
inline constexpr BYTE kPtWritable = 0x18;
inline constexpr BYTE kPtActivationChanged = 0x20;

struct Point {
  Topic* topic = nullptr;
  IDLD idLogDev = 0;
  HDB hDb = 0;
  WORD symbol = 0xFFFF;
  BYTE flags = 0;
  BYTE bitNumber = 1;
  LONG delivered = 0;  // values delivered
  SHORT channel = 0;
  LONG category = 0;
  SHORT dataNumber = 0;
  LONG dataType = 0;  // 'D', 'I', 'R', 'M'
  LONG valueCount = 1;
  QrbValue value;  // for a write entry: the value to write
};

// Interval of event-related data.
inline constexpr LONG kEventInterval = 60000;

struct Topic {
  Station* station = nullptr;
  std::vector<std::unique_ptr<Point>> points;
  LONG updateInterval = 1000;
  LONG eventInterval = kEventInterval;
  IDLD idLogDev = 0;
  HDB statusHdb = 0;
  bool hasStatus = false;  // a STATUS item exists (statusHdb)
  int statusActive = 0;
  int statusChanged = 0;
  int dialUp = 0;
};

}  // namespace qrbbus
