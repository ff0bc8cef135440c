#include "bundlex/status.h"

namespace bundlex {

std::string FunctionFailure(int procedure, std::string_view description) {
  return kFunction + std::to_string(procedure) + ": " + std::string(description);
}

std::string FileTooLarge(std::string_view file, const tqv::fs::ReadRefusal& why) {
  return std::string(kFileTooLarge) + ": " + std::string(file) + " " + why.Text();
}

}  // namespace bundlex
