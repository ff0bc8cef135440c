#include "QmtStart/starterlib/StarterDebugLog.h"

#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"

namespace starter {

bool StarterDebugOn() {
  CReg key;
  std::string setting = "No";
  if (key.Open(krt::kKrtKey) == ERROR_SUCCESS) key.QueryString(setting, "Debug");
  return tqv::text::EqualsNoCase(setting, "Yes");
}

CStarterDebugLog::CStarterDebugLog(std::string_view fileName) {
  m_on = StarterDebugOn();
  char folder[1025] = {};
  DWORD n = GetTempPathA(sizeof folder, folder);
  if (n > 0 && n < sizeof folder) m_folder.assign(folder, n);
  if (!m_folder.empty()) SetCurrentDirectoryA(m_folder.c_str());
  // A file that can be neither opened nor created leaves the log silent.
  if (m_on && !m_file.Open(m_folder + std::string(fileName), tqv::log::LogFile::Mode::Append)) m_on = false;
}

void CStarterDebugLog::Write(std::string_view text) {
  if (!m_folder.empty()) SetCurrentDirectoryA(m_folder.c_str());
  if (m_on) m_file.Write(text);
}

}  // namespace starter
