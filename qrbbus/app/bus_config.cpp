#include "qrbbus/app/bus_config.h"

#include <cstdlib>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/log/checked_format.h"
#include "platform/profile/profile.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"
#include "platform/text/codepage.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

constexpr size_t kMaxCommandLinePath = 143;

std::string ReadString(const char* section, const char* key, const char* def, const std::string& file,
                       size_t size = kConfigValueLength + 1) {
  std::string buf(size, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  buf.resize(n);
  return buf;
}

long ReadNumber(const char* section, const char* key, long def, const std::string& file) {
  return static_cast<LONG>(GetPrivateProfileIntA(section, key, static_cast<INT>(def), file.c_str()));
}

bool WriteString(const char* section, const char* key, const std::string& value, const std::string& file) {
  return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != FALSE;
}

bool WriteNumber(const char* section, const char* key, long value, const std::string& file) {
  return WriteString(section, key, FormatChecked("%ld", static_cast<long long>(value)), file);
}

const char* Key(const QrbText& t) { return t.text; }

}  // namespace

std::string LongConfigurationPath(std::string_view path) {
  char full[MAX_PATH * 2];
  std::string given(path);
  if (GetFullPathNameA(given.c_str(), sizeof full, full, nullptr) != 0) given = full;
  char sep = given.find('\\') != std::string::npos || (given.size() > 1 && given[1] == ':') ? '\\' : '/';
  std::vector<std::string> parts;
  std::string current;
  for (char c : given) {
    if (tqv::fs::IsSeparator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  if (parts.empty()) return given;
  std::string result;
  size_t i = 0;
  if (parts[0].size() == 2 && parts[0][1] == ':') {
    result = parts[0];
    i = 1;
  }
  for (; i < parts.size(); ++i) {
    std::string candidate = result + sep + parts[i];
    bool last = i + 1 == parts.size();
    bool exists = last ? tqv::fs::Exists(candidate) : tqv::fs::IsFolder(candidate);
    if (!exists) {
      if (last) return candidate;
      return result + sep + "QRBBUS.ini";
    }
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(candidate.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      candidate = result + sep + found.cFileName;
    }
    result = candidate;
  }
  return result;
}

void BusConfig::Load(std::string_view commandLine) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  pointerFile_ = windows;
  if (pointerFile_.empty() || !tqv::fs::IsSeparator(pointerFile_.back())) pointerFile_ += '\\';
  pointerFile_ += std::string(txt::kServerSection.text) + ".ini";

  std::string path;
  bool writeBack = false;
  if (commandLine.size() >= 3 && tqv::text::EqualsNoCase(commandLine.substr(0, 3), "/D:")) {
    path = tqv::text::UpperAnsi(commandLine.substr(3, kMaxCommandLinePath));
  } else {
    path = ReadString(txt::kServerSection.text, Key(txt::kKeyConfigurationFile), "", pointerFile_);
    if (path.empty()) {
      char cwd[MAX_PATH];
      GetCurrentDirectoryA(sizeof cwd, cwd);
      path = tqv::fs::Join(cwd, std::string(txt::kServerSection.text) + ".ini");
      writeBack = true;
    }
  }
  configurationFile_ = LongConfigurationPath(path);
  if (writeBack)
    WriteString(txt::kServerSection.text, Key(txt::kKeyConfigurationFile), configurationFile_, pointerFile_);

  defaults_ = InterfaceSettings{};
  ReadInterface("TAPI", defaults_);
  defaults_.port.clear();
  defaults_.slave = 0;
  ParseInterfaceString(commandLine, defaults_);
}

bool BusConfig::SetConfigurationFile(std::string_view path) {
  configurationFile_ = LongConfigurationPath(path);
  return WriteString(txt::kServerSection.text, Key(txt::kKeyConfigurationFile), configurationFile_, pointerFile_);
}

std::string BusConfig::InterfaceSection(std::string_view name) {
  std::string interface = IsComName(name) ? std::string(name) : std::string("TAPI");
  return FormatChecked(txt::kInterfaceSection.text, interface);
}

bool BusConfig::ReadInterface(std::string_view name, InterfaceSettings& s) const {
  std::string section = InterfaceSection(name);
  const char* sec = section.c_str();
  const std::string& file = configurationFile_;
  long rate = ReadNumber(sec, Key(txt::kKeyBaudRate), 0, file);
  s.configured = rate != 0;
  s.bitRate = rate != 0 ? static_cast<DWORD>(rate) : static_cast<DWORD>(std::atol(txt::kDefBaudRate.text));
  s.dataBits = static_cast<BYTE>(ReadNumber(sec, Key(txt::kKeyDataBits), std::atol(txt::kDefDataBits.text), file));
  s.stopBits = static_cast<BYTE>(ReadNumber(sec, Key(txt::kKeyStopBits), std::atol(txt::kDefStopBits.text), file));
  std::string parity = ReadString(sec, Key(txt::kKeyParity), txt::kDefParity.text, file);
  s.parity = ParityFromLetter(parity.empty() ? 'E' : parity[0]);
  s.rtsMode = static_cast<DWORD>(ReadNumber(sec, Key(txt::kKeyControlRts), std::atol(txt::kDefControlRts.text), file));
  s.checksum = static_cast<int>(ReadNumber(sec, Key(txt::kKeyChecksum), std::atol(txt::kDefChecksum.text), file));
  s.replyTimeout =
      static_cast<DWORD>(ReadNumber(sec, Key(txt::kKeyReplyTimeout), std::atol(txt::kDefReplyTimeout.text), file));
  s.retries = static_cast<int>(ReadNumber(sec, Key(txt::kKeyRetries), std::atol(txt::kDefRetries.text), file));
  s.timeSyncRate =
      static_cast<int>(ReadNumber(sec, Key(txt::kKeyTimeSyncRate), std::atol(txt::kDefTimeSyncRate.text), file));
  s.syncOnTimechange = static_cast<int>(
      ReadNumber(sec, Key(txt::kKeySyncOnTimechange), std::atol(txt::kDefSyncOnTimechange.text), file));
  s.alwaysReadEvents = static_cast<int>(
      ReadNumber(sec, Key(txt::kKeyAlwaysReadEvents), std::atol(txt::kDefAlwaysReadEvents.text), file));
  s.eventFile = ReadString(sec, Key(txt::kKeyEventFile), txt::kDefEventFile.text, file);
  s.eventUpdateRate = static_cast<int>(
      ReadNumber(sec, Key(txt::kKeyEventUpdateRate), std::atol(txt::kDefEventUpdateRate.text), file));
  return s.configured;
}

bool BusConfig::WriteInterface(std::string_view name, const InterfaceSettings& s) const {
  std::string section = InterfaceSection(name);
  const char* sec = section.c_str();
  const std::string& file = configurationFile_;
  bool ok = WriteNumber(sec, Key(txt::kKeyBaudRate), static_cast<long>(s.bitRate), file);
  ok = WriteNumber(sec, Key(txt::kKeyDataBits), s.dataBits, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyStopBits), s.stopBits, file) && ok;
  ok = WriteString(sec, Key(txt::kKeyParity), ParityName(s.parity), file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyControlRts), static_cast<long>(s.rtsMode), file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyChecksum), s.checksum, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyReplyTimeout), static_cast<long>(s.replyTimeout), file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyRetries), s.retries, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyTimeSyncRate), s.timeSyncRate, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeySyncOnTimechange), s.syncOnTimechange, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyAlwaysReadEvents), s.alwaysReadEvents, file) && ok;
  ok = WriteString(sec, Key(txt::kKeyEventFile), s.eventFile, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyEventUpdateRate), s.eventUpdateRate, file) && ok;
  return ok;
}

TopicSettings BusConfig::ReadTopic(std::string_view name) const {
  std::string section = FormatChecked(txt::kTopicSection.text, std::string(name));
  const char* sec = section.c_str();
  const std::string& file = configurationFile_;
  TopicSettings t;
  t.interface = ReadString(sec, Key(txt::kKeyInterface), txt::kDefInterface.text, file);
  if (t.interface.size() <= 3) t.interface = FormatChecked(txt::kComPortFormat.text, std::atoi(t.interface.c_str()));
  t.telephoneNo = ReadString(sec, Key(txt::kKeyTelephoneNo), txt::kDefTelephoneNo.text, file);
  t.slave = static_cast<int>(ReadNumber(sec, Key(txt::kKeySlave), std::atol(txt::kDefSlave.text), file));
  if (t.slave == 0) t.slave = static_cast<int>(ReadNumber(sec, Key(txt::kKeyNode), 0, file));
  t.updateInterval = ReadNumber(sec, Key(txt::kKeyUpdateInterval), 0, file);
  return t;
}

bool BusConfig::WriteTopic(std::string_view name, const TopicSettings& t) const {
  std::string section = FormatChecked(txt::kTopicSection.text, std::string(name));
  const char* sec = section.c_str();
  const std::string& file = configurationFile_;
  bool ok = WriteString(sec, Key(txt::kKeyInterface), t.interface, file);
  ok = WriteString(sec, Key(txt::kKeyTelephoneNo), t.telephoneNo, file) && ok;
  ok = WriteString(sec, Key(txt::kKeySlave), FormatChecked("%d", t.slave), file) && ok;
  ok = WriteString(sec, Key(txt::kKeyUpdateInterval),
                   FormatChecked("%lu", static_cast<unsigned long long>(t.updateInterval)), file) &&
       ok;
  return ok;
}

ServerParameters BusConfig::ReadServerParameters() const {
  const char* sec = txt::kServerSection.text;
  const std::string& file = configurationFile_;
  ServerParameters p;
  p.protocolTimer = static_cast<int>(ReadNumber(sec, Key(txt::kKeyProtocolTimer), std::atol(txt::kDefProtocolTimer.text), file));
  p.validDataTimeout = static_cast<int>(ReadNumber(sec, Key(txt::kKeyValidDataTimeout), 0, file));
  if (p.validDataTimeout == 0) p.validDataTimeout = std::atoi(txt::kDefValidDataTimeout.text);
  p.requestTimer = static_cast<int>(ReadNumber(sec, Key(txt::kKeyRequestTimer), std::atol(txt::kDefRequestTimer.text), file));
  p.ddeBlockSize = static_cast<int>(ReadNumber(sec, Key(txt::kKeyDdeBlockSize), std::atol(txt::kDefDdeBlockSize.text), file));
  p.writeRetryIndefinately = static_cast<int>(
      ReadNumber(sec, Key(txt::kKeyWriteRetryIndefinately), std::atol(txt::kDefWriteRetryIndefinately.text), file));
  p.screenDumpRate =
      static_cast<int>(ReadNumber(sec, Key(txt::kKeyScreenDumpRate), std::atol(txt::kDefScreenDumpRate.text), file));
  return p;
}

std::uint64_t BusConfig::ReadLogLimit() const {
  long kb = ReadNumber(txt::kServerSection.text, Key(txt::kKeyMaxLogSizeKb), 0, configurationFile_);
  if (kb <= 0) kb = std::atol(txt::kDefMaxLogSizeKb.text);
  return static_cast<std::uint64_t>(kb) * 1024u;
}

bool BusConfig::WriteServerParameters(const ServerParameters& p) const {
  const char* sec = txt::kServerSection.text;
  const std::string& file = configurationFile_;
  bool ok = WriteNumber(sec, Key(txt::kKeyProtocolTimer), p.protocolTimer, file);
  ok = WriteNumber(sec, Key(txt::kKeyValidDataTimeout), p.validDataTimeout, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyRequestTimer), p.requestTimer, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyDdeBlockSize), p.ddeBlockSize, file) && ok;
  ok = WriteString(sec, Key(txt::kKeyWriteRetryIndefinately), p.writeRetryIndefinately ? "1" : "0", file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyScreenDumpRate), p.screenDumpRate, file) && ok;
  return ok;
}

std::string BusConfig::DriverName() const {
  return ReadString(txt::kServerSection.text, Key(txt::kKeyDriverName), txt::kDefDriverName.text, configurationFile_);
}

WindowPlacement BusConfig::ReadWindowPlacement(int screenWidth, int screenHeight) const {
  const char* sec = txt::kServerSection.text;
  const std::string& file = configurationFile_;
  WindowPlacement w;
  w.iconic = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinIconic), 0, file));
  w.fullScreen = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinFullScreen), 0, file));
  w.top = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinTop), screenHeight / 4, file));
  w.left = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinLeft), screenWidth / 4, file));
  w.right = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinRight), screenWidth / 2 + w.left, file));
  w.bottom = static_cast<int>(ReadNumber(sec, Key(txt::kKeyWinBottom), screenHeight / 2 + w.top, file));
  return w;
}

bool BusConfig::WriteWindowPlacement(const WindowPlacement& w) const {
  const char* sec = txt::kServerSection.text;
  const std::string& file = configurationFile_;
  bool ok = WriteNumber(sec, Key(txt::kKeyWinIconic), w.iconic, file);
  ok = WriteNumber(sec, Key(txt::kKeyWinFullScreen), w.fullScreen, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyWinTop), w.top, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyWinLeft), w.left, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyWinRight), w.right, file) && ok;
  ok = WriteNumber(sec, Key(txt::kKeyWinBottom), w.bottom, file) && ok;
  return ok;
}

DisplaySwitches BusConfig::ReadDebugSwitches() const {
  const char* sec = txt::kSectionDebug.text;
  const std::string& file = configurationFile_;
  auto flag = [&](const QrbText& key, const char* def) {
    return std::atoi(ReadString(sec, Key(key), def, file).c_str()) != 0;
  };
  DisplaySwitches d;
  d.debugMenu = flag(txt::kKeyDebugMenu, "0");
  d.showEvents = flag(txt::kKeyShowEvents, "0");
  d.showErrors = flag(txt::kKeyShowErrors, "1");
  d.showSend = flag(txt::kKeyShowSend, "0");
  d.showReceive = flag(txt::kKeyShowReceive, "0");
  return d;
}

bool BusConfig::WriteDebugSwitches(const DisplaySwitches& d) const {
  const char* sec = txt::kSectionDebug.text;
  const std::string& file = configurationFile_;
  auto put = [&](const QrbText& key, bool on) { return WriteString(sec, Key(key), on ? "1" : "0", file); };
  bool ok = put(txt::kKeyDebugMenu, d.debugMenu);
  ok = put(txt::kKeyShowEvents, d.showEvents) && ok;
  ok = put(txt::kKeyShowErrors, d.showErrors) && ok;
  ok = put(txt::kKeyShowSend, d.showSend) && ok;
  ok = put(txt::kKeyShowReceive, d.showReceive) && ok;
  return ok;
}

int BusConfig::ParseInterfaceString(std::string_view text, InterfaceSettings& settings) const {
  int found = ApplyInterfaceString(text, settings);
  if (found < 0) log_.Log<txt::kInvalidParameters>(Display::kAlways, std::string(text));
  return found;
}

std::vector<std::string> BusConfig::SectionsWithPrefix(std::string_view file, std::string_view prefix) {
  std::vector<std::string> names;
  std::string text;
  if (!tqv::fs::ReadFileBytes(file, text)) return names;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] != '[') continue;
    size_t close = line.find(']');
    if (close == std::string_view::npos) continue;
    std::string_view name = line.substr(1, close - 1);
    if (name.size() >= prefix.size() && tqv::text::EqualsNoCase(name.substr(0, prefix.size()), prefix))
      names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> BusConfig::InterfaceList() {
  std::vector<std::string> list;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, tqv::serial::kPortMapKey, 0, KEY_READ, &key) == 0) {
    std::vector<tqv::registry::NamedValue> values;
    tqv::registry::EnumValues(key, values);
    RegCloseKey(key);
    for (auto& v : values) {
      if (v.type != REG_SZ) break;
      std::string data = v.data;
      while (!data.empty() && data.back() == '\0') data.pop_back();
      list.push_back(data);
    }
  }
  list.push_back("TAPI");
  return list;
}

}  // namespace qrbbus
