#pragma once
// CRelayTransfer: one exchange with the terminal through the communication
// manager (SendData) and the transfers that run inside it: the options
// question and the options read, the whole terminal setting group by setting
// group, one element, the setting group handshake, the release after a read,
// the save commands after a write, and the writing of answers into the value
// and option files.
//
// The module object owns one CRelayTransfer for its life (it keeps the
// connection, the handshake codes and the save types) and hands it a
// RelayContext with every call: the open instance's objects, the data
// selection and the module routines that build parameter items. The
// context goes down the transfers as an argument; the object keeps none of
// it between calls.
//
// Whatever way an exchange ends, an opened connection is ended (DisConnect),
// a read whose setting group handshake was answered is released first, and
// the failure's error information is kept for the caller. A failed read
// leaves the terminal value file as it was (it is only saved whole at the
// end of a transfer) and reloads the in-memory terminal values from it.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "outside/paramdb/param_database.h"
#include "platform/com/com_ptr.h"
#include "qmdvkx700/RelayComm.h"
#include "qmdvkx700/RelayErrors.h"

class CDebug;

namespace qmd {

class CInstanceData;
class CValueFile;
class CVirtualFlags;

// Data types of UpdateValues.
inline constexpr long kRelayValues = 6;
inline constexpr long kRelayFlags = 8;

struct RelayContext {
  IParamDatabase* database = nullptr;
  CInstanceData* instance = nullptr;
  CVirtualFlags* flags = nullptr;
  CValueFile* terminalValues = nullptr;  // ".plc"
  CValueFile* toolValues = nullptr;      // ".dat"
  IUnknown* languageServer = nullptr;    // may be none
  RelayConnectSettings connect;          // caller address, navigation environment, OPC path
  // The data selection: its type bits (the options question may add the
  // flags bit or clear them all) and amount (101: the whole terminal).
  DWORD* selectionType = nullptr;
  long amount = 0;
  // The module's transfer mode: 1 while reading, 2 while writing, else 0.
  long* transferMode = nullptr;
  // The module's root storage: the request, and after a read the answer.
  tqv::com::ComPtr<IStorage>* rootStorage = nullptr;

  // Adds an item stream for each row (parameter id, flag id) of a database
  // list to storage, and "Contains"; adds the number of items to packets.
  std::function<HRESULT(IStorage* storage, const VARIANT& rows, long& packets)> attachParameters;
  // Builds the selected element's tree with its parameters into
  // *rootStorage (a fresh storage); packets = the number of parameter items.
  std::function<HRESULT(long& packets)> writeElementData;
  // Called when an exchange starts (the module forgets its list of
  // transferred parameter ids).
  std::function<void()> startTransfer;
  // Logs and raises error information; returns code.
  RelayReporter reportError;
};

class CRelayTransfer {
 public:
  explicit CRelayTransfer(CDebug* log);
  ~CRelayTransfer();
  CRelayTransfer(const CRelayTransfer&) = delete;
  CRelayTransfer& operator=(const CRelayTransfer&) = delete;

  void SetLog(CDebug* log);
  // The connection (ShowDialog connects through it; FinalRelease releases it).
  CRelayComm& Comm() { return m_comm; }

  // Loads the ten handshake codes (every load of an instance).
  HRESULT GetSettingGroupCodes(const RelayContext& context);
  // One exchange (read or write of the selection); a negative code, 0, or
  // kOptionsRead when the options were read on the user's OK. A call made
  // while an exchange waits for the manager is refused as an occupied
  // terminal.
  HRESULT SendData(const RelayContext& context, bool read);
  // Writes an answer (retrieve: taken from the manager into the root
  // storage first; else the root storage as it is) into the terminal or
  // tool values (kRelayValues) or the option flags (kRelayFlags).
  HRESULT UpdateValues(const RelayContext& context, long group, bool retrieve, long dataType);

  // What the transfers loaded (tests and the developer).
  const std::map<std::u16string, std::pair<std::u16string, std::u16string>>& SaveTypes() const { return m_saveTypes; }

 private:
  struct Codes {
    std::u16string group[4];
    std::u16string checkRead, writeLock, sendWriteLock, unlock, version, serialNumber;
  };

  HRESULT Exchange(const RelayContext& ctx, bool read);
  HRESULT Transfers(const RelayContext& ctx, bool read, HRESULT& remembered);
  HRESULT AskOptions(const RelayContext& ctx, HRESULT& remembered);
  // Ends an exchange that failed after the connection was opened.
  void EndAfterFailure(const RelayContext& ctx, bool read);
  HRESULT Disconnect(const RelayContext& ctx);

  HRESULT DbGetInfo(const RelayContext& ctx, long kind, tqv::com::Variant& answer);
  // A table answer of the database: its row count in rows, -1 (and the
  // failure, reported with wrongForm for an answer that is no table) when
  // there is none.
  HRESULT InfoTable(const RelayContext& ctx, long kind, const char* method, const char* wrongForm,
                    tqv::com::Variant& answer, long& rows);
  HRESULT LoadFlags(const RelayContext& ctx);
  HRESULT RequestAndGetFlags(const RelayContext& ctx);
  HRESULT GetSaveType(const RelayContext& ctx);
  HRESULT RequestTerminal(const RelayContext& ctx, bool read);
  HRESULT RequestAndGetTerminal(const RelayContext& ctx, bool read);
  HRESULT RequestAndGetElement(const RelayContext& ctx, IStorage* element, bool read);
  HRESULT SelectSettingGroup(const RelayContext& ctx, long group, bool read);
  HRESULT ReleaseTerminal(const RelayContext& ctx);
  HRESULT WriteToFlash(const RelayContext& ctx, const std::u16string& saveTypes, long group);
  HRESULT SaveTerminalValues(const RelayContext& ctx, const char* method, const std::string& logText,
                             const std::string& reportText);

  HRESULT Report(const RelayContext& ctx, const std::string& text, HRESULT code);
  HRESULT Fail(const RelayContext& ctx, const char* method, const std::string& message, HRESULT code);
  void Trace(const char* text);
  std::u16string InstanceKey(const RelayContext& ctx) const;
  bool ShowsProgress(const RelayContext& ctx, long items) const;

  CDebug* m_log = nullptr;
  CRelayComm m_comm;
  Codes m_codes;
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> m_saveTypes;
  long m_packets = 0;
  long m_groups = 0;
  tqv::com::ComPtr<IStorage> m_groupStorage;
  tqv::com::ComPtr<IStorage> m_globalStorage;
  // The line is open (Connect was accepted) and not yet ended.
  bool m_connected = false;
  // A read handshake was answered and not yet released.
  bool m_handshakeOpen = false;
  // An exchange runs (calls served inside its waits do not start another).
  bool m_exchanging = false;
};

}  // namespace qmd
