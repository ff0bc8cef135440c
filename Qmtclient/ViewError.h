#pragma once
// A failed call of the hosted view control, as the window's code meets it:
// the control's dispatch reports the failure with a code and leaves its
// description and interface identifier, and the call throws this. The
// handlers that the window's events and commands run catch it at their
// edge and show it in the client's error box (ShowError), so it never
// leaves the window's own code.
#include <string>

#include "platform/com/guid.h"
#include "qmtview/ViewCalls.h"

namespace qmt {

struct ViewCallError {
  HRESULT code = E_FAIL;
  std::string description;
  IID iid{};
};

}  // namespace qmt
