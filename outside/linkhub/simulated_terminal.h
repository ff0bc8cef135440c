#pragma once
// The simulated relay terminal behind the communication manager: one per
// instance, with its parameter values per setting group and its options in
// the terminal's folder (terminal_files.h), so that it keeps its settings
// between runs. It answers request storages the way the module's transfers
// expect:
// - an item stream holds lines: address, type code, group values;
// - reading answers one stream per item with the value of the current
//   setting group (options by their address "O..."); "Update" selects the
//   setting group named by its group code, "Check" answers the served group,
//   "Release" (unlock code) ends the handshake;
// - writing stores each item's field of the current setting group (field 0
//   when the text has fewer fields); "Update"/"Check" must carry the write
//   lock and send write lock codes; "Save" is the store command.
// Handshake codes are those of the sample module: setting groups
// "G001".."G004", check "G010", write lock "L001", send write lock "L002",
// unlock "L000". Codes are never written to the transcript, only that one
// was received.
#include <map>
#include <optional>
#include <string>

#include "outside/linkhub/code_requests.h"
#include "outside/linkhub/terminal_control.h"
#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::linkhub {

// The end of one operation. noAnswer: the terminal stays silent; the manager
// reports a timeout after control().timeoutMs.
struct Outcome {
  HRESULT hr = S_OK;
  std::string description;
  bool noAnswer = false;
};

HRESULT TimeoutResult();
HRESULT LineLostResult();
Outcome TimeoutOutcome();

// What the manager was told before Connect (only whether each came).
struct ConnectionCodes {
  bool versionCode = false;
  bool serialNumberCode = false;
  bool lockUpCode = false;
};

class SimulatedTerminal {
 public:
  explicit SimulatedTerminal(std::string instanceId);

  const std::string& InstanceId() const { return id_; }
  const TerminalControl& Control() const { return control_; }
  bool Connected() const { return connected_; }

  Outcome Connect(const ConnectionCodes& codes);
  // One Read or Write of a request storage in the given setting group; a read
  // fills answer with the answer storage.
  Outcome Transfer(bool read, long group, IStorage* request, com::ComPtr<IStorage>* answer);
  void Disconnect();
  // Writes a line to the transcript.
  void Note(const std::string& line);

  // The number of packets the manager was told for the coming transfers
  // (shown with the transfers of code requests, code_requests.h).
  void SetAnnouncedPackets(long packets) { packets_ = packets; }

  // The stored value of an item in a setting group (tests).
  bool StoredValue(const std::string& item, long group, std::u16string* value) const;

 private:
  void Reload();
  bool SaveValues();
  bool SaveOptions();
  // A request in the configuration tool's code form (code_requests.cpp).
  Outcome TransferCodes(bool read, const std::vector<RequestItem>& items, com::ComPtr<IStorage>* answer);
  std::u16string ValueFor(const std::string& item, long group, const std::u16string& type) const;
  // A stored option, else the module database's value for a new instance,
  // else "1" (fitted) when the database cannot be found.
  std::u16string OptionFor(const std::string& address);

  std::string id_;
  TerminalControl control_;
  bool connected_ = false;
  int transfers_ = 0;
  long selectedGroup_ = -1;
  long packets_ = 0;
  std::map<std::pair<std::string, long>, std::u16string> values_;
  std::map<std::string, std::u16string> options_;
  // The module database's values of the options, read when first needed.
  std::optional<std::map<std::string, std::string>> optionDefaults_;
};

}  // namespace tqv::linkhub
