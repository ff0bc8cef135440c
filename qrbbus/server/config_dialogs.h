#pragma once
// The configuration dialogs of the bus server: the commands Interfaces and
// Topics, the interface definition dialog INTERFACE_DEF, and the 18
// selection callbacks the toolkit's selection list calls for interfaces,
// topics and slave types. One ConfigDialogs is active at a time (the
// server's); the callbacks work on it. The configuration-allowed flag is
// its state: the commands set it from the count of topics in use, the
// definition dialogs enable OK only while it is set.
#include <string>
#include <vector>

#include "outside/ddeserverkit/wwselect.h"
#include "qrbbus/app/bus_config.h"

namespace qrbbus {

// Template numbers and control ids of the interface definition dialog.
inline constexpr int kInterfaceDialog = 13001;
inline constexpr int kIfBitRate = 101;
inline constexpr int kIfData7 = 102;
inline constexpr int kIfData8 = 103;
inline constexpr int kIfStop1 = 104;
inline constexpr int kIfStop2 = 105;
inline constexpr int kIfParity = 106;
inline constexpr int kIfChecksum = 107;
inline constexpr int kIfReplyTimeout = 108;
inline constexpr int kIfRetries = 109;
inline constexpr int kIfTimeSync = 110;
inline constexpr int kIfSyncOnTimechange = 111;
inline constexpr int kIfEventUpdateRate = 112;
inline constexpr int kIfEventFile = 113;
inline constexpr int kIfAlwaysReadEvents = 114;
inline constexpr int kIfRts = 115;
inline constexpr int kIfHelp = 3;
inline constexpr int kIfBrowse = 4;

class ConfigDialogs {
 public:
  // config and the driver name (box captions) outlive this.
  ConfigDialogs(BusConfig& config, std::string driverName);
  ~ConfigDialogs();
  ConfigDialogs(const ConfigDialogs&) = delete;
  ConfigDialogs& operator=(const ConfigDialogs&) = delete;

  bool allowed() const { return allowed_; }
  void SetAllowed(bool on) { allowed_ = on; }

  // The menu commands; each returns whether configuration was allowed (the
  // caller then runs the start-up pass).
  bool Interfaces(HWND owner, int topicsInUse);
  bool Topics(HWND owner, int topicsInUse);

  // The interface definition dialog for an interface name ("COM1", "TAPI").
  void InterfaceDialog(HWND owner, const std::string& name);

  // The selection callbacks' work.
  ddekit::WWHANDLE HeadInterface();
  ddekit::WWHANDLE NextInterface(ddekit::WWHANDLE h) const;
  const char* InterfaceName(ddekit::WWHANDLE h);
  void ModifyInterface(HWND owner, ddekit::WWHANDLE h);
  ddekit::WWHANDLE HeadSection(bool slaves);
  ddekit::WWHANDLE NextSection(bool slaves, ddekit::WWHANDLE h) const;
  // The name after the section's prefix; false when it cannot be read.
  bool SectionName(bool slaves, ddekit::WWHANDLE h, std::string& name) const;
  const char* SectionNameText(bool slaves, ddekit::WWHANDLE h);
  void DeleteSection(HWND owner, bool slaves, ddekit::WWHANDLE h);
  void ModifySection(HWND owner, bool slaves, ddekit::WWHANDLE h, BOOL flag);

  BusConfig& config() { return config_; }
  const std::string& driverName() const { return driverName_; }

 private:
  void SetAllowedFor(HWND owner, int topicsInUse);

  BusConfig& config_;
  std::string driverName_;
  bool allowed_ = true;
  std::vector<std::string> interfaces_;
  std::vector<std::string> sections_[2];  // topics, slave types of the file being listed
  std::string nameText_;
};

ConfigDialogs* ActiveConfigDialogs();

// The 18 selection callbacks.
ddekit::WWHANDLE GetHeadInterface();
ddekit::WWHANDLE GetNextInterface(ddekit::WWHANDLE h);
const char* GetInterfaceName(ddekit::WWHANDLE h);
void AddInterface(HWND owner);
void ModifyInterface(HWND owner, ddekit::WWHANDLE h, BOOL flag);
void DeleteInterface(HWND owner, ddekit::WWHANDLE h);
ddekit::WWHANDLE GetHeadTopic();
ddekit::WWHANDLE GetNextTopic(ddekit::WWHANDLE h);
const char* GetTopicName(ddekit::WWHANDLE h);
void AddTopic(HWND owner);
void ModifyTopic(HWND owner, ddekit::WWHANDLE h, BOOL flag);
void DeleteTopic(HWND owner, ddekit::WWHANDLE h);
ddekit::WWHANDLE GetHeadSlave();
ddekit::WWHANDLE GetNextSlave(ddekit::WWHANDLE h);
const char* GetSlaveName(ddekit::WWHANDLE h);
void AddSlave(HWND owner);
void ModifySlave(HWND owner, ddekit::WWHANDLE h, BOOL flag);
void DeleteSlave(HWND owner, ddekit::WWHANDLE h);

// The selection list records of the three kinds.
ddekit::WWSelectRecord InterfaceSelection(HWND owner);
ddekit::WWSelectRecord TopicSelection(HWND owner, BOOL allowed);
ddekit::WWSelectRecord SlaveSelection(HWND owner, BOOL allowed);

// Registers INTERFACE_DEF, TOPIC_DEF, SLAVE_DEF and WININI.
void RegisterConfigDialogs();

}  // namespace qrbbus
