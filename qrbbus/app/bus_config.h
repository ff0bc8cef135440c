#pragma once
// The bus server's configuration: the pointer file "QRBBUS.ini" in the
// Windows folder (where the configuration file is; the slave types) and the
// configuration file QRBBUS.INI (section [QRBBUS] with the server
// parameters and window placement, [Debug], one section "COMn:" or "TAPI:"
// per interface and one "Topic <name>" per topic), read and written through
// the profile functions. Key names and defaults come from the string table.
//
// The configuration file is found by "/D:<path>" on the command line, else
// the pointer file's ConfigurationFile, else QRBBUS.ini in the current
// folder (then written to the pointer file). Paths are kept in their long
// form, each folder with the name the file system reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qrbbus/app/interface_settings.h"
#include "qrbbus/app/qrb_log.h"

namespace qrbbus {

// The characters of a text value the configuration's reader takes back.
inline constexpr std::size_t kConfigValueLength = 259;

struct TopicSettings {
  std::string interface = "COM1";
  std::string telephoneNo = " ";
  int slave = 0;
  long updateInterval = 0;  // 0: missing, the topic is unknown
};

struct ServerParameters {
  int protocolTimer = 50;
  int validDataTimeout = 60000;
  int requestTimer = 1000;
  int ddeBlockSize = 4096;
  int writeRetryIndefinately = 0;
  int screenDumpRate = 2000;
};

struct WindowPlacement {
  int iconic = 0;
  int fullScreen = 0;
  int top = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;
};

class BusConfig {
 public:
  explicit BusConfig(QrbLog& log) : log_(log) {}

  // Finds the configuration file (see above) and makes the default line
  // settings: the "TAPI:" interface section with the tokens of the command
  // line over it.
  void Load(std::string_view commandLine);

  const std::string& pointerFile() const { return pointerFile_; }
  const std::string& configurationFile() const { return configurationFile_; }
  // A new configuration file, written to the pointer file.
  bool SetConfigurationFile(std::string_view path);

  // The interface section of name ("COMn:", or "TAPI:" for any name that
  // does not begin with COM); returns whether it is configured (BaudRate
  // present and not 0).
  bool ReadInterface(std::string_view name, InterfaceSettings& settings) const;
  // Writes every key of the section; false when a write failed.
  bool WriteInterface(std::string_view name, const InterfaceSettings& settings) const;
  static std::string InterfaceSection(std::string_view name);

  TopicSettings ReadTopic(std::string_view name) const;
  bool WriteTopic(std::string_view name, const TopicSettings& topic) const;

  ServerParameters ReadServerParameters() const;
  // The bound of the server's log file in bytes ([QRBBUS] MaxLogSizeKB).
  std::uint64_t ReadLogLimit() const;
  bool WriteServerParameters(const ServerParameters& parameters) const;
  std::string DriverName() const;

  // Defaults from the full screen's size.
  WindowPlacement ReadWindowPlacement(int screenWidth, int screenHeight) const;
  bool WriteWindowPlacement(const WindowPlacement& placement) const;

  DisplaySwitches ReadDebugSwitches() const;
  bool WriteDebugSwitches(const DisplaySwitches& switches) const;

  // The default line settings (Load) and the parse of an interface string
  // over them: the count of tokens, negated (and text 10920 logged) when a
  // value was invalid.
  const InterfaceSettings& defaults() const { return defaults_; }
  int ParseInterfaceString(std::string_view text, InterfaceSettings& settings) const;

  // Section names of a file that begin with prefix (without regard to case),
  // in file order: "Topic " for topics, "Slave " for slave types.
  static std::vector<std::string> SectionsWithPrefix(std::string_view file, std::string_view prefix);
  // The serial ports of the port map in its order, then "TAPI".
  static std::vector<std::string> InterfaceList();

 private:
  QrbLog& log_;
  std::string pointerFile_;
  std::string configurationFile_;
  InterfaceSettings defaults_;
};

// The long form of a path: every existing folder with the name the file
// system reports; when a folder along it is missing, "QRBBUS.ini" after the
// last one that exists.
std::string LongConfigurationPath(std::string_view path);

}  // namespace qrbbus
