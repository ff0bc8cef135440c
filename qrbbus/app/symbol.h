#pragma once
// A symbol: the per-slave record of one channel, category and data number
// that every point of that data shares. Symbols live in a table per station
// (entries grow 64 at a time, at most 65 472) linked into a list sorted by
// channel, category and data number, which the station's poll walks; unused
// entries form a free list. A symbol is named by its index in the table.
#include <list>
#include <vector>

#include "platform/base/win_types.h"
#include "qrbbus/app/qrb_value.h"

namespace qrbbus {

struct Point;

inline constexpr WORD kNoSymbol = 0xFFFF;
inline constexpr size_t kSymbolGrowth = 64;
inline constexpr size_t kMaxSymbols = 65472;

// The category code of the DIRECT (passthrough) item.
inline constexpr int kCategoryDirect = 100;
// Interval of a symbol without active points.
inline constexpr LONG kNoInterval = 0xfffffff;

// Symbol flags.
inline constexpr WORD kSymInError = 0x001;
inline constexpr WORD kSymPolled = 0x002;
inline constexpr WORD kSymReadPending = 0x004;
inline constexpr WORD kSymWritable = 0x008;
inline constexpr WORD kSymNewValue = 0x010;
inline constexpr WORD kSymWritePending = 0x020;
inline constexpr WORD kSymActivationChanged = 0x040;
inline constexpr WORD kSymEventRelated = 0x080 | 0x100;

struct Symbol {
  WORD next = kNoSymbol;
  WORD previous = kNoSymbol;
  SHORT activePoints = 0;
  SHORT pendingWrites = 0;
  WORD flags = 0;
  DWORD lastUpdate = 0;     // tick count of the last delivered value
  DWORD lastCountdown = 0;  // tick count when the countdown was last reduced
  LONG countdown = 0;       // ms until the next read is due
  LONG interval = kNoInterval;
  DWORD updates = 0;  // values delivered since activation
  DWORD writes = 0;   // writes confirmed
  SHORT decimals = 4;
  std::vector<Point*> points;        // the points on this symbol
  std::list<Point*> writesQueued;    // its write entries, oldest first
  SHORT channel = 0;
  LONG category = 0;
  SHORT dataNumber = 0;
  WORD valueCount = 1;
  QrbValue value;
  bool inUse = false;

  bool eventRelated() const { return (flags & kSymEventRelated) != 0; }
};

}  // namespace qrbbus
