/*
 * Reports failures by setting COM error information under the server's ProgID and returning the
 * code. Printer failures take their code from the last Win32 error.
 */
#include "inkwell/PrintErrors.h"

#include "platform/base/win_errors.h"
#include "platform/com/error_info.h"

namespace inkwell {

HRESULT ReportError(HRESULT hr, std::string_view description, REFIID iid) {
  return tqv::com::RaiseErrorAnsi(hr, kProgId, description, iid);
}

HRESULT PrinterError(const char* text) {
  const DWORD code = GetLastError();
  return ReportError(code ? SystemError(code) : E_FAIL, text);
}

}  // namespace inkwell
