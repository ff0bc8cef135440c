#pragma once
// SETUP: asks Linkhub to show its communication set-up for the unit. It
// neither connects to the unit nor listens for Linkhub's events.
#include "kelcom/CommandBase.h"

namespace kelcom {

class CSetupCommand : public CCommandBase {
 public:
  explicit CSetupCommand(const Arguments& args);
  void Run();
};

}  // namespace kelcom
