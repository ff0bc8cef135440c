#include "platform/eventlog/eventlog.h"

#include <syslog.h>

#include <mutex>
#include <set>

#include "platform/base/win_errors.h"
#include "platform/fs/native_files.h"
#include "platform/log/log_file.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"

namespace tqv::eventlog {

namespace {

struct Source {
  std::string name;
};

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::set<Source*>& Sources() {
  static std::set<Source*> s;
  return s;
}

const char* TypeName(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS: return "Success";
    case EVENTLOG_ERROR_TYPE: return "Error";
    case EVENTLOG_WARNING_TYPE: return "Warning";
    case EVENTLOG_INFORMATION_TYPE: return "Information";
    case EVENTLOG_AUDIT_SUCCESS: return "Audit Success";
    case EVENTLOG_AUDIT_FAILURE: return "Audit Failure";
    default: return nullptr;
  }
}

int Priority(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    case EVENTLOG_AUDIT_FAILURE: return LOG_NOTICE;
    default: return LOG_INFO;
  }
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string LogFile() { return fs::JoinNative(machine::Root(), "log/eventlog.log"); }

}  // namespace tqv::eventlog

using namespace tqv::eventlog;

HANDLE RegisterEventSourceA(const char* serverName, const char* sourceName) {
  if (serverName && !tqv::process::IsThisComputer(serverName)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  std::string source = sourceName ? sourceName : "";
  if (source.empty() || source.size() > 256 || source.find_first_of("\\/\t\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* s = new Source{source};
  std::lock_guard<std::mutex> lock(Mutex());
  Sources().insert(s);
  return s;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto* s = static_cast<Source*>(eventLog);
  if (!Sources().erase(s)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete s;
  return TRUE;
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, void*, WORD numStrings, DWORD,
                  const char** strings, void*) {
  std::string source;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    auto* s = static_cast<Source*>(eventLog);
    if (!Sources().count(s)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    source = s->name;
  }
  const char* typeName = TypeName(type);
  if (!typeName || (numStrings > 0 && !strings)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text;
  for (WORD i = 0; i < numStrings; ++i) {
    if (i) text += ' ';
    text += strings[i] ? strings[i] : "";
  }
  text = OneLine(text);
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(eventId));
  std::string line = tqv::log::Timestamp(tqv::log::LocalNow()) + "\t" + typeName + "\t" + source + "\t" +
                     std::to_string(category) + "\t" + id + "\t" + text;
  // The system's log: the text with its type and category; never a format.
  ::syslog(LOG_USER | Priority(type), "%s: [%s %u] %s", source.c_str(), typeName, unsigned(category), text.c_str());
  tqv::log::LogFile file;
  if (!file.Open(LogFile(), tqv::log::LogFile::Mode::Append) || !file.WriteLine(line)) return FALSE;
  return TRUE;
}
