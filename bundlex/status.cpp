#include "bundlex/status.h"

namespace bundlex {

std::string FunctionFailure(int procedure, std::string_view description) {
  return kFunction + std::to_string(procedure) + ": " + std::string(description);
}

}  // namespace bundlex
