#pragma once
// Errors inside the view control and its rows, in the form the control
// reports them to its host through the Exception event: a number, a source,
// a description, a help file and a help context (as text). Code of the
// control throws ControlFailure; the method or handler that catches it
// raises Exception and returns normally to the host.
#include <exception>
#include <string>

namespace qmtview {

struct ControlError {
  long number = 0;
  std::string source;
  std::string description;
  std::string helpFile;
  std::string helpContext;
};

class ControlFailure : public std::exception {
 public:
  explicit ControlFailure(ControlError e) : error_(std::move(e)) {}
  const ControlError& Error() const { return error_; }
  const char* what() const noexcept override { return error_.description.c_str(); }

 private:
  ControlError error_;
};

// The source named in the control's own errors.
inline constexpr const char* kErrorSource = "QmtView";

// Error numbers the control raises, with their standard descriptions.
inline constexpr long kErrInvalidCall = 5;             // "Invalid procedure call or argument"
inline constexpr long kErrSubscript = 9;               // "Subscript out of range"
inline constexpr long kErrTypeMismatch = 13;           // "Type mismatch"
inline constexpr long kErrNoArrayElement = 340;        // "Control array element 'n' doesn't exist"
inline constexpr long kErrInvalidPropertyValue = 380;  // "Invalid property value"
inline constexpr long kErrIndexOutOfBounds = 35600;    // "Index out of bounds"
inline constexpr long kErrElementNotFound = 35601;     // "Element not found"
inline constexpr long kErrKeyNotUnique = 35602;        // "Key is not unique in collection"

// The standard description of a number above ("" for others).
std::string StandardDescription(long number);
// Throws ControlFailure with the number, its standard description (or the
// given one) and the control's source.
[[noreturn]] void Raise(long number, const std::string& description = std::string());

}  // namespace qmtview
