// The error reporting shared by every operation of the module object.
#include "qmdvkx700/server/QmdVkx700Obj.h"

namespace qmd {

HRESULT CQmdVkx700Obj::ReportError(const std::string& text, REFIID iid, HRESULT code) {
  if (m_pLog) m_pLog->Log("\nERROR --> %s, HR=%i\n", text, static_cast<int>(code));
  return tqv::com::RaiseErrorAnsi(code, kProgId, text, iid);
}

void CQmdVkx700Obj::LogFailure(const char* method, const std::string& message) {
  if (m_pLog) m_pLog->Log("FAILED -->\n Method:\t%s\n Message:\t%s", method, message);
}

HRESULT CQmdVkx700Obj::RequireOpen() {
  if (m_bOpen) return S_OK;
  return ReportError("Server is not open.", IID_IQmdRun, kOpenState);
}

}  // namespace qmd
