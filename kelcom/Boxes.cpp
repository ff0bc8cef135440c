#include "kelcom/Boxes.h"

namespace kelcom {

int ShowBox(const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
}

std::string SignedDecimal(HRESULT hr) { return std::to_string(static_cast<long>(hr)); }

std::string WithHresult(const std::string& text, HRESULT hr) { return text + "\nHRESULT = " + SignedDecimal(hr); }

}  // namespace kelcom
