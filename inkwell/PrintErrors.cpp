#include "inkwell/PrintErrors.h"

#include "platform/com/error_info.h"

namespace inkwell {

HRESULT ReportError(HRESULT hr, std::string_view description, REFIID iid) {
  return tqv::com::RaiseErrorAnsi(hr, kProgId, description, iid);
}

}  // namespace inkwell
