#pragma once
// How the synchronizer's run fails: a run-time error with its HRESULT and a
// description for people (naming the file and line where there is one).
// Run turns it into a failing HRESULT with error information.
#include <stdexcept>
#include <string>

#include "platform/base/win_errors.h"

namespace synchronizer {

class RunError : public std::runtime_error {
 public:
  RunError(HRESULT hr, const std::string& description) : std::runtime_error(description), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

// The HRESULT of a form run time's error number (facility control, 0x800A....).
constexpr HRESULT RunTimeError(int number) {
  return static_cast<HRESULT>(0x800A0000u | static_cast<unsigned>(number & 0xFFFF));
}
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrInputPastEnd = 62;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrDatabaseFileNotFound = 3024;
inline constexpr int kErrDatabaseCannotOpen = 3051;

}  // namespace synchronizer
