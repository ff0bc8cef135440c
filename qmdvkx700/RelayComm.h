#pragma once
// CRelayComm: the module's connection to the communication manager Linkhub
// and to the Messenger on the caller's computer. It is made once per module
// object and keeps, once connected, the manager, its data object, the event
// sink and its advise cookie until ReleaseConnection (or destruction).
//
// Every manager operation (Connect, Read, Write, DisConnect) is started with
// the sink marked busy and ends with the manager's CommReady; the next
// operation waits for that first (bounded, see CSink).
#include <functional>
#include <string>

#include "outside/linkhub/linkhub.h"
#include "outside/messenger/messenger.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch.h"
#include "qmdvkx700/RelaySink.h"

class CDebug;

namespace qmd {

// Reports a failure: log entry, error information, and returns code.
using RelayReporter = std::function<HRESULT(const std::string& text, REFIID iid, HRESULT code)>;

// What the module hands to the manager when it connects.
struct RelayConnectSettings {
  std::u16string callerAddress;
  std::u16string navigationEnvironment;
  std::u16string opcPath;
};

// The longest wait for one CommReady, in milliseconds: the DWORD value
// "CommReadyTimeout" of the QmtBase key when it is there and not 0, else
// two minutes.
DWORD RelayWaitTimeoutSetting();

// The clipboard format of every storage exchanged with the manager.
FORMATETC RelayStorageFormat();

class CRelayComm {
 public:
  explicit CRelayComm(CDebug* log);
  ~CRelayComm();
  CRelayComm(const CRelayComm&) = delete;
  CRelayComm& operator=(const CRelayComm&) = delete;

  void SetLog(CDebug* log);
  void SetReporter(RelayReporter reporter) { m_report = std::move(reporter); }
  // Upper bound of every wait for CommReady (milliseconds).
  void SetWaitTimeout(DWORD ms);
  DWORD WaitTimeout() const { return m_waitTimeoutMs; }

  // Creates the manager once, hands it the settings and advises the sink.
  // S_OK at once when connected to a manager that still answers; a manager
  // whose process or object has gone is dropped and created again. On
  // failure nothing is kept.
  HRESULT ConnectToCommComp(const RelayConnectSettings& settings);
  bool IsConnected() const { return static_cast<bool>(m_pCommObj); }
  ILinkhub* CommObject() const { return m_pCommObj.Get(); }
  CSink* Sink() const { return m_pSink.Get(); }
  // Unadvises the sink and releases the manager ("Failed to release
  // connection points." when the unadvise fails; the rest is released anyway).
  HRESULT ReleaseConnection();
  // Forgets the manager without reporting anything: one that has gone, or
  // one still busy with an operation whose end was given up on (it would
  // refuse every further operation); the next exchange creates a new one.
  void DropConnection();

  // Marks the sink busy and runs op (a call that starts a manager
  // operation); when the call itself fails no operation runs and the busy
  // mark is taken back.
  HRESULT StartOperation(const std::function<HRESULT(ILinkhub*)>& op);
  // Waits for the end of the running operation; an expired wait or WM_QUIT
  // is reported as "Communication aborted.".
  HRESULT WaitForCommReady();
  // The last wait gave up while the operation still ran.
  bool WaitGaveUp() const { return m_waitGaveUp; }
  // The outcome of the operation that ended last (get_Hresult): the call's
  // failure, else the outcome.
  HRESULT LastOutcome();

  // Waits, checks the last outcome, hands the storage over and starts Read
  // (read) or Write.
  HRESULT SendCommData(IStorage* storage, bool read);
  // Waits, checks the last outcome and copies the manager's answer into a
  // new storage.
  HRESULT RetrieveCommData(tqv::com::ComPtr<IStorage>& out);

  // The Messenger (box and progress), made on first need on the caller's
  // computer (this one when the address is empty) and kept.
  HRESULT CreateMessengerInstance(const std::u16string& callerAddress);
  // A message box on the caller's computer; button gets the pressed button.
  HRESULT ShowMessage(const std::u16string& text, const std::u16string& caption, long type, long& button);
  IMessengerProgress* MessengerProgress() const { return m_pProgress.Get(); }

 private:
  HRESULT Fail(const char* method, const std::string& message, HRESULT hr);
  void Trace(const char* text);

  CDebug* m_log = nullptr;
  RelayReporter m_report;
  DWORD m_waitTimeoutMs;
  tqv::com::ComPtr<ILinkhub> m_pCommObj;
  tqv::com::ComPtr<IDataObject> m_pCommData;
  tqv::com::ComPtr<CSink> m_pSink;
  DWORD m_adviseCookie = 0;
  bool m_waitGaveUp = false;
  tqv::com::ComPtr<IMessengerBox> m_pBox;
  tqv::com::ComPtr<IMessengerProgress> m_pProgress;
};

// A progress window of the Messenger for a long job: shown only when the
// navigation environment is neither "TQV710" nor "WEB" and the job has more
// than 1000 items. Steps every `every` items; ends when destroyed.
class CRelayProgress {
 public:
  CRelayProgress(CRelayComm& comm, const std::u16string& environment, const std::u16string& callerAddress,
                 long items, const std::u16string& text, long range, long every);
  ~CRelayProgress();
  void Item();
  void End();

 private:
  IMessengerProgress* m_progress = nullptr;
  long m_every = 1;
  long m_count = 0;
};

// Text of the resource text server by number (late bound); false when none.
bool RelayLanguageText(IUnknown* languageServer, long number, std::u16string& text);

}  // namespace qmd
