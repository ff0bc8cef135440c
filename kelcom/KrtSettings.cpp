#include "kelcom/KrtSettings.h"

#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/text/codepage.h"

namespace kelcom {

bool KrtSettings::DebugBoxes() const { return tqv::text::EqualsNoCase(debug, "YES2"); }
bool KrtSettings::Developer() const { return tqv::text::EqualsNoCase(debug, "YES"); }

KrtSettings ReadKrtSettings() {
  KrtSettings s;
  CReg key;
  if (key.Open(kKrtKey) != ERROR_SUCCESS) return s;
  key.QueryString(s.debug, "Debug");
  key.QueryString(s.remote, "Remote");
  key.QueryString(s.language, "Language");
  key.QueryDWORD(s.commReadyTimeoutMs, "CommReadyTimeout");
  return s;
}

}  // namespace kelcom
