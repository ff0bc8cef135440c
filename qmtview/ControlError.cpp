#include "qmtview/ControlError.h"

namespace qmtview {

std::string StandardDescription(long number) {
  switch (number) {
    case kErrInvalidCall:
      return "Invalid procedure call or argument";
    case kErrSubscript:
      return "Subscript out of range";
    case kErrTypeMismatch:
      return "Type mismatch";
    case kErrNoArrayElement:
      return "Control array element doesn't exist";
    case kErrInvalidPropertyValue:
      return "Invalid property value";
    case kErrIndexOutOfBounds:
      return "Index out of bounds";
    case kErrElementNotFound:
      return "Element not found";
    case kErrKeyNotUnique:
      return "Key is not unique in collection";
    default:
      return std::string();
  }
}

void Raise(long number, const std::string& description) {
  ControlError e;
  e.number = number;
  e.source = kErrorSource;
  e.description = description.empty() ? StandardDescription(number) : description;
  throw ControlFailure(std::move(e));
}

}  // namespace qmtview
