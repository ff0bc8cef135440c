#pragma once
// Slave types: per kind of slave, which events change which points. Loaded
// from the section "Slave <name>" of the pointer file: Events=n (missing or
// below 0: not a slave type) and Event1..Eventn, each
//   <channel or *><E or Q><event number>[,<channel or *><I|M|O|S|V><data number>=<? or value>]...
// with 1 to 5 assignments ("*" = any channel for the event, the event's
// channel for an assignment; "?" = read the point at once). Loaded types
// are kept until the server ends.
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace qrbbus {

struct EventAssignment {
  SHORT channel = -1;  // -1: the channel of the event
  int category = 0;
  SHORT dataNumber = 0;
  int up = 0;  // read the point at once instead of setting a value
  int value = 0;
};

struct EventDefinition {
  SHORT channel = -1;  // -1: any channel
  char letter = 'E';
  SHORT number = 0;
  int count = 0;
  EventAssignment assignments[5];
};

struct SlaveType {
  std::string name;  // at most 10 characters
  std::vector<EventDefinition> events;
};

// One "Event%d" value; nothing when it is not valid.
std::optional<EventDefinition> ParseEventDefinition(std::string_view text);

class SlaveTypes {
 public:
  // The loaded type of that name (without regard to case), or the type
  // loaded now from pointerFile; null when there is none.
  SlaveType* Find(std::string_view name, const std::string& pointerFile);
  // The first definition for an event, or null.
  static const EventDefinition* Match(const SlaveType& type, int channel, char letter, int number);
  // Whether an assignment of any definition names the point.
  static bool IsEventRelated(const SlaveType& type, int channel, int category, int dataNumber);

 private:
  SlaveType* Load(std::string_view name, const std::string& pointerFile);

  std::list<std::unique_ptr<SlaveType>> types_;  // the latest first
};

}  // namespace qrbbus
