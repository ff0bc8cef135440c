/*
 * Keeps the developer log in step with a registry switch. Both the constructor and SetStatus end
 * in ReadStatus, which looks up DeveloperStatus under QmtBase and then calls OpenLog or CloseLog.
 * Those two do nothing when the file is already in the wanted state, so ReadStatus can be repeated
 * without doubling the banners. The destructor goes through CloseLog, so a log still open at the
 * end gets its closing banner.
 */
#include "common/Debug.h"

#include "common/Reg.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"

namespace {
constexpr char kBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
constexpr char kStatusValue[] = "DeveloperStatus";
constexpr char kOpenedBanner[] = "-+-+-+-+- Log file opened -+-+-+-+-";
constexpr char kClosesBanner[] = "-+-+-+-+- Log file closes -+-+-+-+-";
}  // namespace

CDebug::CDebug(std::string fileName) : m_fileName(std::move(fileName)) { ReadStatus(); }

CDebug::~CDebug() { CloseLog(); }

std::string CDebug::LogFilePath(std::string_view fileName) {
  char temp[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns 0 on failure, or a count at least the buffer size when the path does not
  // fit; both cases fall back.
  std::string folder = (n == 0 || n >= sizeof temp) ? std::string("c:\\") : std::string(temp, n);
  folder += "QMT\\";
  // The result is not checked, so a folder that already exists does not stop the path being
  // returned.
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + std::string(fileName);
}

void CDebug::ReadStatus() {
  int on = 0;
  {
    // The key lives in an inner scope, so it is closed before the log file is opened or closed.
    CReg reg;
    if (reg.Open(kBaseKey) == 0) {
      std::string status;
      // The text is compared without letter case, so the "Yes" that SetStatus writes switches the
      // log on.
      if (reg.QueryString(status, kStatusValue) == 0 && tqv::text::EqualsNoCase(status, "YES")) on = 1;
    }
  }
  m_logOn = on;
  if (m_logOn) {
    OpenLog();
  } else {
    CloseLog();
  }
}

void CDebug::OpenLog() {
  if (m_stream.IsOpen()) return;
  if (!m_stream.Open(m_fileName, tqv::log::LogFile::Mode::Truncate)) return;
  m_stream.WriteLine(kOpenedBanner);
}

void CDebug::CloseLog() {
  if (!m_stream.IsOpen()) return;
  m_stream.WriteLine(kClosesBanner);
  m_stream.Close();
}

long CDebug::SetStatus(bool on) {
  CReg reg;
  long r = reg.Open(kBaseKey);
  if (r == 0) r = reg.SetString(on ? "Yes" : "No", kStatusValue);
  ReadStatus();
  return r;
}

void CDebug::WriteEntry(std::string_view text) {
  m_stream.WriteLine(text.substr(0, kMaxEntry));
}
